// Typing into a page's field on a real X server, as a user does: xdotool clicks the field and
// types ASCII and Chinese, copies with Ctrl+C to another X client and pastes what another
// client put on the clipboard.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

// After gtest: Xlib's None macro would break gtest's own None.
// clang-format off
#include "web_view_fixture.h"
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

#include "platform/display/backend.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"
#include "webengine/text_util.h"

namespace wvtest {
namespace {

const char* const kPage =
    "<!DOCTYPE html><html><body style='margin:0'>"
    "<input id=f style='position:absolute;left:10px;top:10px;width:300px;height:24px'>"
    "</body></html>";

// Handles this thread's windows until done() holds; false when it did not within the time.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class FieldTypingOnX : public WebViewWindowTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<Xvfb>();
        if (!server_->available()) GTEST_SKIP() << "no X server: " << server_->reason();
        backend_ = display::CreateX11(server_->display());
        ASSERT_NE(backend_, nullptr);
        display::Install(backend_);
        peer_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(peer_, nullptr);
        peerWindow_ = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(peer_, "CLIPBOARD", False);
        utf8_ = XInternAtom(peer_, "UTF8_STRING", False);
        WebViewWindowTest::SetUp();
    }

    void TearDown() override {
        if (!server_ || !server_->available()) return;
        WebViewWindowTest::TearDown();
        static display::Backend* headless = display::CreateHeadless();
        display::Install(headless);
        delete backend_;
        XCloseDisplay(peer_);
        server_.reset();
    }

    // Runs xdotool with the arguments while this thread goes on handling its windows.
    bool Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        SpawnedProcess tool({args, {"DISPLAY=" + server_->display()}, false, false, true});
        if (!tool.started()) return false;
        std::optional<int> status;
        PumpUntil([&] { return (status = tool.WaitFor(0)).has_value(); }, 20000);
        return status == 0;
    }

    // Puts the symbols on keys that have none, as a keyboard layout with them would: xdotool
    // then types them with those keys instead of remapping a key per character, which races
    // with every client's reading of the map.
    void MapSymbols(std::vector<KeySym> symbols) {
        int first = 0, last = 0, perKey = 0;
        XDisplayKeycodes(peer_, &first, &last);
        KeySym* map = XGetKeyboardMapping(peer_, first, last - first + 1, &perKey);
        for (int code = last; code >= first && !symbols.empty(); --code) {
            bool unused = true;
            for (int i = 0; i < perKey; ++i)
                unused = unused && map[(code - first) * perKey + i] == 0;
            if (!unused) continue;
            KeySym sym = symbols.back();
            symbols.pop_back();
            XChangeKeyboardMapping(peer_, code, 1, &sym, 1);
        }
        XFree(map);
        XSync(peer_, False);
        PumpFor(100);
    }

    std::wstring Value() { return web->RunJS(L"document.getElementById('f').value").GetData(); }

    bool WaitForValue(const std::wstring& expected) {
        return PumpUntil([&] { return Value() == expected; }, 15000);
    }

    // Answers another client's requests for the peer's clipboard text.
    void ServePeerClipboard(const std::string& text) {
        while (XPending(peer_) > 0) {
            XEvent ev;
            XNextEvent(peer_, &ev);
            if (ev.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = ev.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.target == utf8_) {
                XChangeProperty(peer_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
                reply.xselection.property = r.property;
                ++requestsServed_;
            }
            XSendEvent(peer_, r.requestor, False, 0, &reply);
            XFlush(peer_);
        }
    }

    // The clipboard's text as another client reads it; empty when there is none.
    std::string PeerReadsClipboard() {
        Atom property = XInternAtom(peer_, "FIELD_TEST_PASTE", False);
        XConvertSelection(peer_, clipboard_, utf8_, property, peerWindow_, CurrentTime);
        XFlush(peer_);
        std::string text;
        PumpUntil(
            [&] {
                XEvent ev;
                if (!XCheckTypedWindowEvent(peer_, peerWindow_, SelectionNotify, &ev)) return false;
                if (ev.xselection.property == None) return true;
                Atom type;
                int format;
                unsigned long items, remaining;
                unsigned char* data = nullptr;
                XGetWindowProperty(peer_, peerWindow_, property, 0, 1 << 16, True, AnyPropertyType,
                                   &type, &format, &items, &remaining, &data);
                if (data != nullptr) {
                    text.assign(reinterpret_cast<char*>(data), items);
                    XFree(data);
                }
                return true;
            },
            5000);
        return text;
    }

    std::unique_ptr<Xvfb> server_;
    display::Backend* backend_ = nullptr;
    Display* peer_ = nullptr;
    ::Window peerWindow_ = 0;
    Atom clipboard_ = 0;
    Atom utf8_ = 0;
    int requestsServed_ = 0;
    TempDir pages_;
};

TEST_F(FieldTypingOnX, TypesChineseAndAsciiAndSharesTheClipboardWithOtherClients) {
    TempDir::Write(pages_.File("field.html"), kPage);
    Open(kSharedLayout);
    ASSERT_FALSE(HasFatalFailure());
    web->LoadFile(webengine::Utf8ToWide(pages_.File("field.html")).c_str());
    PumpFor(300);

    MapSymbols({0x1004e2d, 0x1006587});  // 中, 文
    POINT field = ScreenPoint(40, 22);
    ASSERT_TRUE(
        Xdotool({"mousemove", std::to_string(field.x), std::to_string(field.y), "click", "1"}));
    ASSERT_TRUE(Xdotool({"type", "--delay", "40", "abc 中文"}));
    EXPECT_TRUE(WaitForValue(L"abc 中文")) << webengine::WideToUtf8(Value());

    // Copied here, read by another client through the X server.
    ASSERT_TRUE(Xdotool({"key", "ctrl+a", "ctrl+c"}));
    PumpFor(200);
    EXPECT_EQ(PeerReadsClipboard(), "abc 中文");

    // Put there by another client, pasted here.
    XSetSelectionOwner(peer_, clipboard_, peerWindow_, CurrentTime);
    XFlush(peer_);
    ASSERT_TRUE(PumpUntil(
        [&] {
            ServePeerClipboard("粘贴 paste");
            return requestsServed_ > 0;
        },
        5000))
        << "the tool fetches the text when another client takes the clipboard";
    PumpFor(200);
    ASSERT_TRUE(Xdotool({"key", "ctrl+a", "ctrl+v"}));
    EXPECT_TRUE(WaitForValue(L"粘贴 paste")) << webengine::WideToUtf8(Value());
}

}  // namespace
}  // namespace wvtest
