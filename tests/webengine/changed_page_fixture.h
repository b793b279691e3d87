// A view whose page script changes, compared pixel for pixel with a fresh view of the page's
// markup as it is after the change.
#pragma once

#include <cairo.h>

#include <cstdlib>
#include <string>

#include "tests/webengine/view_fixture.h"
#include "webengine/text_util.h"
#include "webengine/web_view.h"

class ChangedPageTest : public ViewTest {
  protected:
    static constexpr unsigned kMouseMove = 0x0200;

    // The view's drawing as rows of pixels; written as a PNG under IEFIX_CAPTURE_DIR.
    static std::string Frame(wvWebView* of, const std::string& name) {
        cairo_surface_t* surface = static_cast<webengine::WebView*>(of)->surface();
        cairo_surface_flush(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        if (const char* capture = std::getenv("IEFIX_CAPTURE_DIR")) {
            cairo_surface_write_to_png(surface, (std::string(capture) + "/" + name).c_str());
        }
        std::string rows;
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
            rows.append(reinterpret_cast<const char*>(data + y * stride),
                        cairo_image_surface_get_width(surface) * 4);
        }
        return rows;
    }

    // What the engine did to bring the view up to date so far.
    webengine::PageRenderer::WorkDone Work() const {
        return static_cast<webengine::WebView*>(view)->renderWork();
    }

    struct FreshView {
        int width;
        int height;
        // Where the pointer rests; none when negative.
        int pointerX = -1;
        int pointerY = -1;
        // Run once the fresh page has its first frame.
        const wchar_t* setup = nullptr;
    };

    // The view draws what a fresh view draws from the page's markup as it is now.
    void ExpectLikeFreshLoad(const std::string& shot, const FreshView& how) {
        std::string changed = Frame(view, shot + "_changed.png");
        std::wstring result = Eval(L"document.documentElement.outerHTML");
        wvWebView* fresh = wvCreateWebView();
        ASSERT_NE(fresh, nullptr);
        std::string path = dir.File("fresh.html");
        TempDir::Write(path, "<!DOCTYPE html>" + webengine::WideToUtf8(result));
        std::wstring widePath(path.begin(), path.end());
        fresh->resize(how.width, how.height);
        fresh->loadFile(widePath.c_str());
        if (how.setup != nullptr) {
            fresh->tick();
            fresh->runJS(how.setup);
        }
        if (how.pointerX >= 0) fresh->mouseEvent(kMouseMove, how.pointerX, how.pointerY, 0);
        fresh->tick();
        std::string expected = Frame(fresh, shot + "_fresh.png");
        wvDestroyWebView(fresh);
        EXPECT_TRUE(changed == expected);
    }
};
