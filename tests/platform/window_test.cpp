// Classes and windows: registration, creation and destruction sequences, window data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "support/message_recorder.h"

namespace {

using Names = std::vector<std::string>;

// Each test starts from a freshly registered recording class and an empty log; every window made
// through Make is destroyed in teardown if still alive.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        msgrec::RegisterClass(L"RecWindow");
        msgrec::Log::Get().Clear();
    }
    void TearDown() override {
        // Handlers go first, because they capture locals of the finished test by reference and
        // would otherwise run during the destroy messages sent below.
        msgrec::ClearHandlers();
        for (HWND h : made_) {
            // Tests destroy some windows themselves, and destroying a parent takes its children
            // with it, so only handles that are still windows are destroyed here.
            if (IsWindow(h)) DestroyWindow(h);
        }
        // Drains what destruction left queued so it cannot show up in the next test's log.
        msgrec::Pump();
    }
    // Defaults give a 200x100 window at (10, 20); the handle is kept even when creation fails,
    // which teardown's IsWindow check then skips.
    HWND Make(DWORD style, HWND parent = nullptr, int x = 10, int y = 20, int cx = 200,
              int cy = 100, LPVOID param = nullptr, DWORD ex = 0) {
        HWND h = CreateWindowExW(ex, L"RecWindow", L"title", style, x, y, cx, cy, parent, nullptr,
                                 nullptr, param);
        made_.push_back(h);
        return h;
    }
    std::vector<HWND> made_;
};

TEST_F(WindowTest, ClassRegistrationRefusesDuplicatesAndSuperclassingCopiesTheProcedure) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"DupClass";
    wc.style = CS_DBLCLKS;
    ASSERT_NE(RegisterClassW(&wc), 0);
    wc.lpszClassName = L"DUPCLASS";  // names compare without regard to case
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    WNDCLASSEXW ex{};
    ex.cbSize = 48;  // a 32-bit caller's size is accepted
    ASSERT_TRUE(GetClassInfoExW(nullptr, L"dupclass", &ex));
    // The class found under "dupclass" is the one first registered as "DupClass", with its
    // procedure and style unchanged.
    EXPECT_EQ(ex.lpfnWndProc, &DefWindowProcW);
    EXPECT_EQ(ex.style, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_FALSE(GetClassInfoExW(nullptr, L"NoSuchClass", &ex));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);

    // The system's tooltip class is there for superclassing too.
    EXPECT_TRUE(GetClassInfoExW(nullptr, L"tooltips_class32", &ex));

    // An unregistered class name yields no window at all.
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
}

// expected lists, in order, the creation messages the new window receives; parentHears lists what
// its parent receives meanwhile.
struct CreationCase {
    const char* name;
    DWORD style;
    DWORD exStyle;
    bool child;
    Names expected;
    Names parentHears;
};

TEST_F(WindowTest, CreationSendsTheDocumentedSequence) {
    const Names base = {"WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE", "WM_SIZE", "WM_MOVE"};
    Names overlapped = base;
    // Windows with a sizing frame, overlapped or a popup with WS_THICKFRAME, are asked for their
    // size limits before WM_NCCREATE.
    overlapped.insert(overlapped.begin(), "WM_GETMINMAXINFO");
    const Names told = {"WM_PARENTNOTIFY"};
    const CreationCase cases[] = {
        {"overlapped", WS_OVERLAPPEDWINDOW, 0, false, overlapped, {}},
        {"popup", WS_POPUP, 0, false, base, {}},
        {"resizable popup", WS_POPUP | WS_THICKFRAME, 0, false, overlapped, {}},
        {"child", WS_CHILD, 0, true, base, told},
        {"child that keeps quiet", WS_CHILD, WS_EX_NOPARENTNOTIFY, true, base, {}},
    };
    // One parent serves every case; the log is cleared per case, so it holds only the notice about
    // the child just made.
    HWND parent = Make(WS_POPUP);
    for (const auto& c : cases) {
        msgrec::Log::Get().Clear();
        // Only the child cases pass a parent, so the popup and overlapped cases leave the parent's
        // log empty.
        HWND h = Make(c.style, c.child ? parent : nullptr, 10, 20, 200, 100, nullptr, c.exStyle);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(msgrec::Log::Get().Names(h), c.expected) << c.name;
        const auto heard = msgrec::Log::Get().Of(parent);
        EXPECT_EQ(msgrec::Log::Get().Names(parent), c.parentHears) << c.name;
        if (!c.parentHears.empty()) {
            // The event and the child's id in wParam, the child itself in lParam.
            EXPECT_EQ(heard.front().wParam, MAKEWPARAM(WM_CREATE, 0)) << c.name;
            EXPECT_EQ(heard.front().lParam, reinterpret_cast<LPARAM>(h)) << c.name;
        }
    }
}

TEST_F(WindowTest, CreationParameterAndGeometryReachTheWindow) {
    int marker = 0;
    LPVOID seen = nullptr;
    RECT calc{};
    WPARAM sizeKind = 99;
    LPARAM sizeArg = 0, moveArg = 0;
    msgrec::RegisterClass(L"RecWindow",
                          [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
                              if (m == WM_NCCREATE)
                                  seen = reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams;
                              // With wParam zero, lParam points at a plain RECT holding the
                              // proposed window rectangle, here 30 to 30 + 120 = 150 across.
                              if (m == WM_NCCALCSIZE && !w) calc = *reinterpret_cast<RECT*>(l);
                              if (m == WM_SIZE) sizeKind = w, sizeArg = l;
                              if (m == WM_MOVE) moveArg = l;
                              return std::nullopt;
                          });
    HWND h = Make(WS_POPUP | WS_BORDER, nullptr, 30, 40, 120, 80, &marker);
    EXPECT_EQ(seen, &marker);
    EXPECT_EQ(calc.left, 30);
    EXPECT_EQ(calc.right, 150);
    // A one-pixel border around a 118x78 client area at (31, 41).
    EXPECT_EQ(sizeKind, SIZE_RESTORED);
    EXPECT_EQ(sizeArg, MAKELPARAM(118, 78));
    EXPECT_EQ(moveArg, MAKELPARAM(31, 41));
    RECT rc;
    GetClientRect(h, &rc);
    EXPECT_EQ(rc.right, 118);
    EXPECT_EQ(rc.bottom, 78);
    wchar_t text[16];
    // The count leaves out the terminator: "title" gives 5.
    EXPECT_EQ(GetWindowTextW(h, text, 16), 5);
    EXPECT_STREQ(text, L"title");
}

TEST_F(WindowTest, DefaultPlacementFitsTheWorkArea) {
    // CW_USEDEFAULT in all four places leaves position and size to the system, so the test only
    // bounds the result.
    HWND h =
        CreateWindowExW(0, L"RecWindow", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(h);
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_GT(r.bottom - r.top, 0);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 1920);
    EXPECT_LE(r.bottom, 1080);
}

TEST_F(WindowTest, CreationFailsWhenTheWindowRefuses) {
    for (UINT refuse : {WM_NCCREATE, WM_CREATE}) {
        msgrec::RegisterClass(L"RecWindow",
                              [refuse](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  // WM_NCCREATE refuses by returning 0 and WM_CREATE by returning
                                  // -1; either makes CreateWindowExW return null.
                                  if (m == refuse) return refuse == WM_NCCREATE ? 0 : -1;
                                  return std::nullopt;
                              });
        msgrec::Log::Get().Clear();
        EXPECT_EQ(Make(WS_POPUP), nullptr);
        auto recs = msgrec::Log::Get().Records();
        ASSERT_FALSE(recs.empty());
        // The handle is never returned on failure, so it is taken from the first recorded message.
        HWND h = recs.front().hwnd;
        EXPECT_FALSE(IsWindow(h));
        // Refusing WM_NCCREATE goes straight to WM_NCDESTROY; refusing WM_CREATE comes after the
        // frame is calculated and still brings WM_DESTROY first.
        Names expected = refuse == WM_NCCREATE ? Names{"WM_NCCREATE", "WM_NCDESTROY"}
                                               : Names{"WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE",
                                                       "WM_DESTROY", "WM_NCDESTROY"};
        EXPECT_EQ(msgrec::Log::Get().Names(h), expected);
    }
}

TEST_F(WindowTest, DestructionGoesParentFirstAndEndsWithNcDestroy) {
    HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND a = Make(WS_CHILD | WS_VISIBLE, top, 0, 0, 10, 10);
    HWND b = Make(WS_CHILD | WS_VISIBLE, top, 20, 0, 10, 10);
    HWND aa = Make(WS_CHILD | WS_VISIBLE, a, 0, 0, 5, 5);
    HWND owned = Make(WS_POPUP, top);
    // Visible windows queue messages on being shown; pumping and clearing keeps them out of the
    // destruction log.
    msgrec::Pump();
    msgrec::Log::Get().Clear();
    bool aliveDuringNcDestroy = false;
    msgrec::SetHandler(top, [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // True only if top is still a window while its child a is already gone when top gets its
        // last message.
        if (m == WM_NCDESTROY) aliveDuringNcDestroy = IsWindow(h) && !IsWindow(a);
        return std::nullopt;
    });
    ASSERT_TRUE(DestroyWindow(top));
    auto seq = msgrec::Log::Get().Sequence({WM_DESTROY, WM_NCDESTROY});
    // The owned popup is destroyed completely first; WM_DESTROY then runs down the tree parent
    // first and depth first (a, aa, then b), while WM_NCDESTROY comes back children first with top
    // last.
    std::vector<std::pair<HWND, std::string>> expected = {
        {owned, "WM_DESTROY"}, {owned, "WM_NCDESTROY"}, {top, "WM_DESTROY"},  {a, "WM_DESTROY"},
        {aa, "WM_DESTROY"},    {b, "WM_DESTROY"},       {aa, "WM_NCDESTROY"}, {a, "WM_NCDESTROY"},
        {b, "WM_NCDESTROY"},   {top, "WM_NCDESTROY"},
    };
    EXPECT_EQ(seq, expected);
    EXPECT_TRUE(aliveDuringNcDestroy);
    for (HWND h : {top, a, b, aa, owned}) EXPECT_FALSE(IsWindow(h));
    // A dead window answers nothing and takes no posts.
    EXPECT_EQ(SendMessageW(top, WM_USER, 1, 2), 0);
    // A null handle gets the same answer as a dead one.
    EXPECT_EQ(SendMessageW(nullptr, WM_USER, 1, 2), 0);
    EXPECT_FALSE(PostMessageW(top, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(top));
}

struct DestructionCase {
    const char* name;
    DWORD style;
    DWORD exStyle;
    bool child;
    bool parentHears;
    // parentHears means WM_PARENTNOTIFY reaches the parent.
    bool hidden;  // a visible window is hidden first, with the usual position messages
};

TEST_F(WindowTest, DestructionHidesVisibleWindowsAndTellsTheParent) {
    const DestructionCase cases[] = {
        {"visible child", WS_CHILD | WS_VISIBLE, 0, true, true, true},
        {"hidden child", WS_CHILD, 0, true, true, false},
        {"child that keeps quiet", WS_CHILD | WS_VISIBLE, WS_EX_NOPARENTNOTIFY, true, false, true},
        {"visible popup", WS_POPUP | WS_VISIBLE, 0, false, false, true},
        {"hidden popup", WS_POPUP, 0, false, false, false},
    };
    HWND parent = Make(WS_POPUP | WS_VISIBLE);
    for (const auto& c : cases) {
        HWND h = Make(c.style, c.child ? parent : nullptr, 0, 0, 30, 30, nullptr, c.exStyle);
        // Pumping and clearing after creation leaves only the messages that destruction itself
        // sends.
        msgrec::Pump();
        msgrec::Log::Get().Clear();
        UINT hideFlags = 0;
        msgrec::SetHandler(h, [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
            if (m == WM_WINDOWPOSCHANGED) hideFlags = reinterpret_cast<WINDOWPOS*>(l)->flags;
            return std::nullopt;
        });
        ASSERT_TRUE(DestroyWindow(h)) << c.name;
        std::vector<std::pair<HWND, std::string>> expected;
        // The parent is told before the window hides, and WM_DESTROY and WM_NCDESTROY come last
        // whatever the case.
        if (c.parentHears) expected.emplace_back(parent, "WM_PARENTNOTIFY");
        if (c.hidden) {
            expected.emplace_back(h, "WM_WINDOWPOSCHANGING");
            expected.emplace_back(h, "WM_WINDOWPOSCHANGED");
        }
        expected.emplace_back(h, "WM_DESTROY");
        expected.emplace_back(h, "WM_NCDESTROY");
        // Only these five messages are compared, so other traffic during destruction cannot upset
        // the order.
        EXPECT_EQ(msgrec::Log::Get().Sequence({WM_PARENTNOTIFY, WM_WINDOWPOSCHANGING,
                                               WM_WINDOWPOSCHANGED, WM_DESTROY, WM_NCDESTROY}),
                  expected)
            << c.name;
        if (c.hidden) {
            EXPECT_TRUE(hideFlags & SWP_HIDEWINDOW) << c.name;
        }
        if (c.parentHears) {
            const auto told = msgrec::Log::Get().Of(parent, {WM_PARENTNOTIFY});
            ASSERT_EQ(told.size(), 1u) << c.name;
            // For destruction the event in wParam is WM_DESTROY, with the child's handle again in
            // lParam.
            EXPECT_EQ(told[0].wParam, MAKEWPARAM(WM_DESTROY, 0)) << c.name;
            EXPECT_EQ(told[0].lParam, reinterpret_cast<LPARAM>(h)) << c.name;
        }
    }
}

TEST_F(WindowTest, CloseDestroysByDefaultAndSysCloseBecomesClose) {
    HWND h = Make(WS_OVERLAPPEDWINDOW);
    // The default procedure turns SC_CLOSE into WM_CLOSE, whose default handling destroys the
    // window, so one send leaves no window.
    SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(msgrec::Log::Get().Names(h, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (Names{"WM_SYSCOMMAND", "WM_CLOSE", "WM_DESTROY"}));
}

TEST_F(WindowTest, RelationsOwnerParentAndEnabling) {
    HWND top = Make(WS_OVERLAPPEDWINDOW);
    HWND child = Make(WS_CHILD, top);
    HWND popup = Make(WS_POPUP, child);  // owned by the child's top-level window
    // A WS_OVERLAPPED window given a parent handle becomes owned rather than a child, so GetParent
    // returns null for it.
    HWND overlapped = Make(WS_OVERLAPPED, top);
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
    EXPECT_EQ(GetParent(popup), top);  // a pop-up reports its owner
    EXPECT_EQ(GetParent(overlapped), nullptr);
    EXPECT_EQ(GetWindow(top, GW_CHILD), child);
    EXPECT_TRUE(IsChild(top, child));
    // The popup is owned, not a child, so IsChild looks only at the child chain and finds no popup
    // there.
    EXPECT_FALSE(IsChild(top, popup));
    EXPECT_EQ(GetAncestor(child, GA_ROOT), top);

    msgrec::Log::Get().Clear();
    // EnableWindow returns whether the window was disabled before the call, not whether the call
    // succeeded.
    EXPECT_FALSE(EnableWindow(child, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_DISABLED);
    EXPECT_TRUE(EnableWindow(child, FALSE));  // already disabled: no message
    EXPECT_TRUE(EnableWindow(child, TRUE));
    // One WM_ENABLE for disabling and one for enabling again; the repeated disable sends none.
    EXPECT_EQ(msgrec::Log::Get().Names(child, {WM_ENABLE}), (Names{"WM_ENABLE", "WM_ENABLE"}));
}

TEST_F(WindowTest, WindowLongsPropertiesAndSubclassing) {
    HWND h = Make(WS_POPUP);
    // SetWindowLongPtrW returns the previous value, which is 0 for fresh user data.
    EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);

    msgrec::Log::Get().Clear();
    LONG_PTR old = SetWindowLongPtrW(h, GWL_STYLE, WS_POPUP | WS_BORDER);
    EXPECT_EQ(static_cast<DWORD>(old), WS_POPUP | WS_CLIPSIBLINGS);  // top-level windows clip
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)), WS_POPUP | WS_BORDER);
    // Changing GWL_STYLE reaches the window only as this pair of messages.
    EXPECT_EQ(msgrec::Log::Get().Names(h), (Names{"WM_STYLECHANGING", "WM_STYLECHANGED"}));
    SetWindowLongPtrW(h, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_EQ(GetWindowLongPtrW(h, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_LAYERED));
    EXPECT_EQ(GetWindowLongPtrW(h, 12345), 0);
    // An index that names no window long returns 0 and sets ERROR_INVALID_INDEX.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);

    // Subclassing: the new procedure sees the message first and passes it on.
    static WNDPROC previous;
    // Both previous and seen are static because the procedure is a captureless lambda turned into
    // a plain function pointer by unary +, which can reach only static state.
    static std::vector<UINT> seen;
    seen.clear();
    // The old procedure comes back as the return value; it is kept both to pass messages on and to
    // restore it below.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            seen.push_back(m);
            if (m == WM_USER + 7) return LRESULT{77};
            return CallWindowProcW(previous, w, m, wp, lp);
        })));
    ASSERT_NE(previous, nullptr);
    // The subclass answers WM_USER + 7 itself, so the recording procedure never sees it.
    EXPECT_EQ(SendMessageW(h, WM_USER + 7, 0, 0), 77);
    msgrec::Log::Get().Clear();
    SendMessageW(h, WM_USER + 8, 0, 0);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 7, WM_USER + 8}));
    // WM_USER + 8 is passed on and reaches the recording procedure exactly once.
    EXPECT_EQ(msgrec::Log::Get().Count(h, WM_USER + 8), 1u);
    // Putting the old procedure back keeps the subclass, with its static state, out of teardown.
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));

    // Properties: names without regard to case, atoms as names.
    int a = 0, b = 0;
    EXPECT_TRUE(SetPropW(h, L"WndX", &a));
    EXPECT_EQ(GetPropW(h, L"WNDX"), &a);
    EXPECT_TRUE(SetPropW(h, MAKEINTATOM(0xC123), &b));
    EXPECT_EQ(GetPropW(h, MAKEINTATOM(0xC123)), &b);
    // Removal hands back the stored pointer under any case of the name; a second removal finds
    // nothing and returns null.
    EXPECT_EQ(RemovePropW(h, L"wndx"), &a);
    EXPECT_EQ(GetPropW(h, L"WndX"), nullptr);
    EXPECT_EQ(RemovePropW(h, L"WndX"), nullptr);
}

TEST_F(WindowTest, TextSetAndReadInBothWidths) {
    HWND h = Make(WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(SetWindowTextA(h, "IE\xe4\xb8\xbb\xe9\xa1\xb5"));  // UTF-8 is the ANSI code page
    wchar_t buf[8];
    // The eight UTF-8 bytes become four wide characters, two ASCII letters and two characters of
    // three bytes each.
    EXPECT_EQ(GetWindowTextW(h, buf, 8), 4);
    EXPECT_STREQ(buf, L"IE\u4E3B\u9875");
    EXPECT_EQ(GetWindowTextLengthW(h), 4);
    // A short buffer keeps what fits and stays terminated.
    EXPECT_EQ(GetWindowTextW(h, buf, 3), 2);
    EXPECT_STREQ(buf, L"IE");
    char narrow[16];
    // The ANSI form reports bytes, not characters: 2 + 3 + 3 = 8.
    EXPECT_EQ(SendMessageA(h, WM_GETTEXT, sizeof(narrow), reinterpret_cast<LPARAM>(narrow)), 8);
    EXPECT_STREQ(narrow, "IE\xe4\xb8\xbb\xe9\xa1\xb5");
    // WM_SETTEXT ignores wParam and returns TRUE on success; the width of the text follows
    // SendMessageA.
    EXPECT_TRUE(SendMessageA(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc")));
    EXPECT_EQ(GetWindowTextW(h, buf, 8), 3);
}

TEST_F(WindowTest, FindWindowByClassAndTitle) {
    msgrec::RegisterClass(L"FindMeClass");
    HWND h = CreateWindowExW(0, L"FindMeClass", L"Host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    made_.push_back(h);
    HWND child = CreateWindowExW(0, L"FindMeClass", L"Kid", WS_CHILD, 0, 0, 1, 1, h, nullptr,
                                 nullptr, nullptr);
    EXPECT_EQ(FindWindowW(L"findmeclass", nullptr), h);
    EXPECT_EQ(FindWindowW(L"FindMeClass", L"Host"), h);
    EXPECT_EQ(FindWindowW(nullptr, L"Host"), h);
    EXPECT_EQ(FindWindowW(L"FindMeClass", L"Kid"), nullptr);  // children are not searched
    // Titles compare with regard to case, unlike class names.
    EXPECT_EQ(FindWindowW(L"FindMeClass", L"host"), nullptr);
    EXPECT_EQ(FindWindowW(L"ZorvikToolsMainWnd", nullptr), nullptr);
    (void)child;
    // Destroying h also destroys its child, so no window of the class remains to be found.
    DestroyWindow(h);
    EXPECT_EQ(FindWindowW(L"FindMeClass", nullptr), nullptr);
}

TEST(Formatting, WsprintfFollowsTheSystemConventions) {
    wchar_t w[64];
    // The return value counts characters written without the terminator: "NotifyFinish(0);" is 16.
    EXPECT_EQ(wsprintfW(w, L"%s(0);", L"NotifyFinish"), 16);
    EXPECT_STREQ(w, L"NotifyFinish(0);");
    // %5d pads on the left, %-4d on the right, %04x pads with zeros in lowercase, %X writes
    // uppercase, %hs takes a narrow string into wide output and %c a wide character.
    wsprintfW(w, L"[%5d|%-4d|%04x|%X|%hs|%c]", -42, 7, 0xbe, 0xbeef, "n", L'\u4E2D');
    EXPECT_STREQ(w, L"[  -42|7   |00be|BEEF|n|\u4E2D]");
    char a[64];
    // %ls takes a wide string into narrow output, and %I64d reads a 64-bit value: 1 << 40 is
    // 1099511627776.
    wsprintfA(a, "%d %u %s %ls %I64d", -1, 3u, "x", L"y", static_cast<long long>(1) << 40);
    EXPECT_STREQ(a, "-1 3 x y 1099511627776");
    // Output stops at 1024 characters with the terminator.
    std::wstring big(3000, L'a');
    // Static keeps the 4 KB buffer off the stack; 2048 is room enough past the limit to catch any
    // overrun of it.
    static wchar_t out[2048];
    // 1023 characters plus the terminator fill the 1024 limit, and the return value counts only
    // the characters.
    EXPECT_EQ(wsprintfW(out, L"%s", big.c_str()), 1023);
    EXPECT_EQ(out[1023], L'\0');
}

}  // namespace
