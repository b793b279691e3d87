// Presenting: the changed part of a window's backing store goes to the server, through shared
// memory where the server can read ours, as a plain image transfer otherwise. The image keeps
// what was presented, so exposed parts are put again without asking the window system.
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/display/x11_backend.h"

namespace display {
namespace {

constexpr int kMaxSide = 16384;

int NativeByteOrder() {
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;
}

// One pixel as the window shows it: opaque windows ignore the alpha they were drawn with;
// a constant alpha scales the premultiplied pixel as a whole.
uint32_t ShownPixel(uint32_t p, bool perPixelAlpha, BYTE constantAlpha) {
    if (!perPixelAlpha) p |= 0xFF000000u;
    if (constantAlpha == 255) return p;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t c = (p >> shift) & 0xFF;
        out |= ((c * constantAlpha + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

// Image memory is ours to free even when the server is gone (XDestroyImage is client-side).
void X11Backend::ReleaseImageLocked(Image& img) {
    if (!img.image) return;
    if (img.shared) {
        if (!lost_) {
            XShmDetach(dpy_, &img.shm);
            XSync(dpy_, False);
        }
        shmdt(img.shm.shmaddr);
        img.image->data = nullptr;  // not Xlib's to free
    }
    XDestroyImage(img.image);
    img = Image{};
}

bool X11Backend::EnsureImageLocked(TopWindow& t, int width, int height) {
    width = std::clamp(width, 0, kMaxSide);
    height = std::clamp(height, 0, kMaxSide);
    Image& img = t.image;
    if (img.image && img.width == width && img.height == height) return true;
    ReleaseImageLocked(img);
    if (width == 0 || height == 0) return false;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;

    if (shmAvailable_) {
        XImage* image =
            XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                            &img.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
        int id = image && image->bits_per_pixel == 32 && image->bytes_per_line == width * 4
                     ? shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600)
                     : -1;
        void* addr = id >= 0 ? shmat(id, nullptr, 0) : reinterpret_cast<void*>(-1);
        bool attached = false;
        if (addr != reinterpret_cast<void*>(-1)) {
            img.shm.shmid = id;
            img.shm.shmaddr = image->data = static_cast<char*>(addr);
            img.shm.readOnly = False;
            unsigned long serial = NextRequest(dpy_);
            attached = XShmAttach(dpy_, &img.shm) && (XSync(dpy_, False), true) &&
                       !X11ErrorSince(dpy_, serial);
        }
        // Once both sides are attached the segment goes when the last one lets go of it.
        if (id >= 0) shmctl(id, IPC_RMID, nullptr);
        if (attached) {
            image->byte_order = NativeByteOrder();
            img.image = image;
            img.shared = true;
            img.width = width;
            img.height = height;
            return true;
        }
        // A server that cannot reach our memory (another machine, another IPC namespace).
        shmAvailable_ = false;
        if (addr != reinterpret_cast<void*>(-1)) shmdt(addr);
        if (image) {
            image->data = nullptr;
            XDestroyImage(image);
        }
        img = Image{};
    }

    char* data = static_cast<char*>(std::calloc(bytes, 1));
    if (!data) return false;
    XImage* image =
        XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data,
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    if (!image || image->bits_per_pixel != 32) {
        if (image) {
            XDestroyImage(image);  // frees data as well
        } else {
            std::free(data);
        }
        return false;
    }
    image->byte_order = NativeByteOrder();
    img.image = image;
    img.width = width;
    img.height = height;
    return true;
}

void X11Backend::PutLocked(TopWindow& t, const RECT& area) {
    Image& img = t.image;
    if (!img.image || !t.wantMapped || lost_)
        return;  // mapping exposes the window, which puts it then
    RECT r{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0),
           std::min<LONG>(area.right, img.width), std::min<LONG>(area.bottom, img.height)};
    if (r.right <= r.left || r.bottom <= r.top) return;
    unsigned cx = static_cast<unsigned>(r.right - r.left);
    unsigned cy = static_cast<unsigned>(r.bottom - r.top);
    if (img.shared) {
        XShmPutImage(dpy_, t.xid, gc_, img.image, r.left, r.top, r.left, r.top, cx, cy, False);
        // The segment is written again by the next present: the server must be done with it.
        XSync(dpy_, False);
    } else {
        XPutImage(dpy_, t.xid, gc_, img.image, r.left, r.top, r.left, r.top, cx, cy);
    }
    FlushLocked();
}

void X11Backend::Present(HWND hwnd, cairo_surface_t* backing, const RECT& dirty, bool perPixelAlpha,
                         BYTE constantAlpha) {
    if (!backing || cairo_surface_get_type(backing) != CAIRO_SURFACE_TYPE_IMAGE) return;
    std::lock_guard<std::mutex> l(mutex_);
    TopWindow* t = FindLocked(hwnd);
    if (!t || lost_) return;
    const int sw = cairo_image_surface_get_width(backing);
    const int sh = cairo_image_surface_get_height(backing);
    if (!EnsureImageLocked(*t, sw, sh)) return;
    Image& img = t->image;
    RECT r{std::max<LONG>(dirty.left, 0), std::max<LONG>(dirty.top, 0),
           std::min<LONG>(dirty.right, img.width), std::min<LONG>(dirty.bottom, img.height)};
    if (r.right <= r.left || r.bottom <= r.top) return;
    const unsigned char* src = cairo_image_surface_get_data(backing);
    const int stride = cairo_image_surface_get_stride(backing);
    if (!src) return;
    for (LONG y = r.top; y < r.bottom; ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
        auto* to = reinterpret_cast<uint32_t*>(img.image->data +
                                               static_cast<size_t>(y) * img.image->bytes_per_line);
        for (LONG x = r.left; x < r.right; ++x) {
            to[x] = ShownPixel(from[x], perPixelAlpha, constantAlpha);
        }
    }
    PutLocked(*t, r);
}

}  // namespace display
