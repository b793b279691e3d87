// Tests of the X11 display: a private Xvfb, the X11 backend installed for the test, and a
// connection of the test's own (`peer_`) that looks at the server and acts on it as another
// client would (a window manager, a user's input through XTest).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// After gtest: Xlib's None macro would break gtest's own None.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
// clang-format on

#include "platform/display/backend.h"
#include "support/message_recorder.h"
#include "support/xvfb.h"

class X11Test : public ::testing::Test {
  protected:
    virtual bool SharedMemory() const { return true; }

    void SetUp() override {
        server_ = std::make_unique<Xvfb>();
        if (!server_->available())
            GTEST_SKIP() << "no X server for the test: " << server_->reason();
        backend_ = display::CreateX11(server_->display(), SharedMemory());
        ASSERT_NE(backend_, nullptr);
        display::Install(backend_);
        peer_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(peer_, nullptr);
        root_ = DefaultRootWindow(peer_);
    }

    void TearDown() override {
        msgrec::ClearHandlers();
        for (HWND h : made_) {
            if (IsWindow(h)) DestroyWindow(h);
        }
        msgrec::Pump();
        msgrec::Log::Get().Clear();
        // The screen-less display takes over again for whatever runs next in this process.
        static display::Backend* headless = display::CreateHeadless();
        display::Install(headless);
        delete backend_;
        if (peer_ && server_->available()) {
            XCloseDisplay(peer_);
        } else if (peer_) {
            // The server was ended by the test: Xlib cannot close this connection any more.
            static auto* lost = new std::vector<Display*>;
            lost->push_back(peer_);
        }
        server_.reset();
    }

    HWND Make(const wchar_t* cls, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
              const wchar_t* title = L"") {
        HWND h = CreateWindowExW(exStyle, cls, title, style, x, y, cx, cy, nullptr, nullptr,
                                 nullptr, nullptr);
        made_.push_back(h);
        return h;
    }

    // The X window with the given WM_CLASS class, made by this process; waits for it a little
    // (our requests and the peer's reach the server on separate connections). 0: none.
    ::Window FindXWindow(const std::string& className, DWORD timeoutMs = 2000) {
        ::Window found = 0;
        msgrec::PumpUntil(
            [&] {
                found = FindXWindowNow(className);
                return found != 0;
            },
            timeoutMs);
        return found;
    }

    ::Window FindXWindowNow(const std::string& className) {
        ::Window rootRet, parent, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(peer_, root_, &rootRet, &parent, &children, &n)) return 0;
        ::Window found = 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            XClassHint hint{};
            if (XGetClassHint(peer_, children[i], &hint)) {
                if (hint.res_class && className == hint.res_class) found = children[i];
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        if (children) XFree(children);
        return found;
    }

    // Waits (pumping this thread's messages) until the X window can be seen on the screen.
    bool WaitViewable(::Window xid) {
        return msgrec::PumpUntil([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(peer_, xid, &a) && a.map_state == IsViewable;
        });
    }

    // The window's pixel as the server has it, as 0xRRGGBB.
    unsigned long PixelAt(::Window xid, int x, int y) {
        XImage* img = XGetImage(peer_, xid, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return 0xDEADBEEF;
        unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }

    std::unique_ptr<Xvfb> server_;
    display::Backend* backend_ = nullptr;
    Display* peer_ = nullptr;
    ::Window root_ = 0;
    std::vector<HWND> made_;
};
