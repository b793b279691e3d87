/*
 * Lets the tests act as an ordinary X11 client: it finds top-level windows by their _NET_WM_NAME,
 * reports where they sit on the screen, injects pointer input through XTest and reads the root
 * window into Screenshot pixel arrays. Those arrays can be compared region by region or written as
 * PNG. An XScreen holds one Display connection, opened in the constructor and closed in the
 * destructor, and every XScreen method except connected uses it. The input methods sync and pause
 * after each fake event so the server and the clients have handled it before the next step.
 */
#include "e2e/x_screen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <cstring>
#include <thread>
#include <vector>

uint32_t Screenshot::At(int x, int y) const {
    // Points outside the shot read as 0 in both shots, so the part of a Differences rectangle that
    // lies off screen never counts as changed.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

bool Screenshot::WritePng(const std::string& path) const {
    if (width <= 0 || height <= 0) return false;
    // RGB24 keeps each pixel in 32 bits with the top byte unused, which matches the stored layout,
    // so each row is copied as width*4 bytes. Rows are copied one by one because the stride may be
    // larger than that.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(stride),
                    &pixels[static_cast<size_t>(y) * static_cast<size_t>(width)],
                    static_cast<size_t>(width) * 4);
    }
    cairo_surface_mark_dirty(surface);
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

int Screenshot::Differences(const Screenshot& a, const Screenshot& b, const ScreenRect& area) {
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            // The alpha byte is masked off, so only the colour decides.
            if ((a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF)) ++count;
        }
    }
    return count;
}

namespace {

// A window that went away between two requests is no reason to end the test.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

XScreen::XScreen(const std::string& display) {
    // The handler is process-wide and set before connecting, so X errors on vanished windows make
    // the request fail instead of reaching the default handler, which ends the process. display_
    // stays null when XOpenDisplay fails.
    XSetErrorHandler(IgnoreError);
    display_ = XOpenDisplay(display.c_str());
}

XScreen::~XScreen() {
    if (display_) XCloseDisplay(display_);
}

std::string XScreen::Title(unsigned long window) {
    Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // Reads at most 1024 32-bit units, so a title longer than 4096 bytes comes back cut. Any type
    // other than UTF8_STRING with 8-bit format gives an empty title.
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == utf8 && format == 8) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return title;
}

bool XScreen::IsMapped(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

unsigned long XScreen::WaitForWindow(const std::string& title, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned int count = 0;
        unsigned long found = 0;
        // Only direct children of the root are searched. The deadline is checked after each pass,
        // so even a zero wait searches once.
        if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                if (IsMapped(children[i]) && Title(children[i]) == title) found = children[i];
            }
            if (children) XFree(children);
        }
        if (found || std::chrono::steady_clock::now() >= deadline) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ScreenRect XScreen::Place(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, so the origin is translated to root
    // coordinates instead.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return ScreenRect{x, y, attributes.width, attributes.height};
}

void XScreen::MoveTo(int x, int y) {
    // Screen -1 means the pointer's current screen. XSync waits until the server has processed the
    // motion.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void XScreen::Click(int x, int y) {
    MoveTo(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void XScreen::Drag(int fromX, int fromY, int toX, int toY, int steps) {
    MoveTo(fromX, fromY);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    for (int i = 1; i <= steps; ++i) {
        // Integer steps: from 100 to 220 in 4 steps gives 130, 160, 190, 220, so the last step
        // lands exactly on the target.
        MoveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

Screenshot XScreen::Capture() {
    Screenshot shot;
    Window root = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, root, &attributes)) return shot;
    XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // On failure the shot stays 0 by 0, which WritePng refuses.
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            shot.pixels[static_cast<size_t>(y) * static_cast<size_t>(shot.width) +
                        static_cast<size_t>(x)] =
                0xFF000000u | static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return shot;
}
