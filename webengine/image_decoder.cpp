/*
 * Decodes image bytes into a cairo image surface, choosing the decoder from the leading bytes. PNG
 * goes through cairo and JPEG through libjpeg; bytes with "<svg" near the start go through
 * librsvg, and anything else through gdk-pixbuf. The two last libraries are opened on first use
 * and their functions resolved once into function-local statics; if either is missing, images of
 * that kind yield null. Every path refuses an image with a zero side or one over kMaxImageSide
 * before it allocates pixels, and returns null on failure. Only SVG surfaces carry a device scale,
 * which ImageCssSize divides back out.
 */
#include "webengine/image_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <jpeglib.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/late_library.h"

namespace webengine {

namespace {

// gdk-pixbuf and librsvg, opened the first time an image needs them: PNG and JPEG, which pages
// mostly use, never do.
struct PixbufLibrary {
    decltype(&gdk_pixbuf_get_width) getWidth;
    decltype(&gdk_pixbuf_get_height) getHeight;
    decltype(&gdk_pixbuf_get_n_channels) getChannels;
    decltype(&gdk_pixbuf_get_bits_per_sample) getBitsPerSample;
    decltype(&gdk_pixbuf_read_pixels) readPixels;
    decltype(&gdk_pixbuf_get_rowstride) getRowstride;
    decltype(&gdk_pixbuf_loader_new) loaderNew;
    decltype(&gdk_pixbuf_loader_set_size) loaderSetSize;
    decltype(&gdk_pixbuf_loader_write) loaderWrite;
    decltype(&gdk_pixbuf_loader_close) loaderClose;
    decltype(&gdk_pixbuf_loader_get_pixbuf) loaderGetPixbuf;
};

struct SvgLibrary {
    decltype(&rsvg_handle_new_from_data) handleNewFromData;
    decltype(&rsvg_handle_set_dpi) handleSetDpi;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handleGetIntrinsicSize;
    decltype(&rsvg_handle_render_document) handleRenderDocument;
};

const PixbufLibrary* Pixbuf() {
    // The lambda runs once, on the first call. A missing library, or any symbol that does not
    // resolve (the && chain stops at the first), makes the result null for the rest of the run.
    // loaded is static, so the returned pointer outlives the lambda.
    static const PixbufLibrary* const pixbuf = []() -> const PixbufLibrary* {
        void* library = OpenLateLibrary(IEFIX_PIXBUF_LIBRARY);
        if (library == nullptr) return nullptr;
        static PixbufLibrary loaded;
        bool complete =
            ResolveLateSymbol(library, "gdk_pixbuf_get_width", loaded.getWidth) &&
            ResolveLateSymbol(library, "gdk_pixbuf_get_height", loaded.getHeight) &&
            ResolveLateSymbol(library, "gdk_pixbuf_get_n_channels", loaded.getChannels) &&
            ResolveLateSymbol(library, "gdk_pixbuf_get_bits_per_sample", loaded.getBitsPerSample) &&
            ResolveLateSymbol(library, "gdk_pixbuf_read_pixels", loaded.readPixels) &&
            ResolveLateSymbol(library, "gdk_pixbuf_get_rowstride", loaded.getRowstride) &&
            ResolveLateSymbol(library, "gdk_pixbuf_loader_new", loaded.loaderNew) &&
            ResolveLateSymbol(library, "gdk_pixbuf_loader_set_size", loaded.loaderSetSize) &&
            ResolveLateSymbol(library, "gdk_pixbuf_loader_write", loaded.loaderWrite) &&
            ResolveLateSymbol(library, "gdk_pixbuf_loader_close", loaded.loaderClose) &&
            ResolveLateSymbol(library, "gdk_pixbuf_loader_get_pixbuf", loaded.loaderGetPixbuf);
        return complete ? &loaded : nullptr;
    }();
    return pixbuf;
}

const SvgLibrary* Svg() {
    // Resolved once in the same way as Pixbuf(), with the same null result when anything is
    // missing.
    static const SvgLibrary* const svg = []() -> const SvgLibrary* {
        void* library = OpenLateLibrary(IEFIX_RSVG_LIBRARY);
        if (library == nullptr) return nullptr;
        static SvgLibrary loaded;
        bool complete =
            ResolveLateSymbol(library, "rsvg_handle_new_from_data", loaded.handleNewFromData) &&
            ResolveLateSymbol(library, "rsvg_handle_set_dpi", loaded.handleSetDpi) &&
            ResolveLateSymbol(library, "rsvg_handle_get_intrinsic_size_in_pixels",
                              loaded.handleGetIntrinsicSize) &&
            ResolveLateSymbol(library, "rsvg_handle_render_document", loaded.handleRenderDocument);
        return complete ? &loaded : nullptr;
    }();
    return svg;
}

struct PngSource {
    const std::string* bytes;
    size_t pos;
};

// cairo's read callback asks for exactly length bytes. A request running past the end of the
// buffer fails the decode instead of reading beyond it.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* src = static_cast<PngSource*>(closure);
    if (src->pos + length > src->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, src->bytes->data() + src->pos, length);
    src->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Reads the four bytes starting at at as one big-endian number; the caller makes sure the string
// is long enough.
uint32_t BigEndian32(const std::string& b, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

cairo_surface_t* DecodePng(const std::string& bytes) {
    // The header chunk comes first; its size is checked before cairo allocates anything.
    if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return nullptr;
    // The 33 bytes are the 8-byte signature, then the first chunk's 4-byte length and 4-byte type,
    // its 13 data bytes and its 4-byte CRC. Width and height are the first two data fields, at
    // offsets 16 and 20.
    uint32_t width = BigEndian32(bytes, 16);
    uint32_t height = BigEndian32(bytes, 20);
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return nullptr;
    PngSource src{&bytes, 0};
    // On failure cairo returns an error surface rather than null, so the status is checked and
    // that surface destroyed.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadPng, &src);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// mgr comes first, so the jpeg_error_mgr pointer libjpeg passes back can be cast to the whole
// struct to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back into
// DecodeJpeg's setjmp.
void JpegFail(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings and messages from libjpeg are not printed.
void JpegQuiet(j_common_ptr) {}

// Only plain C objects live in this function: the error path leaves it through longjmp.
cairo_surface_t* DecodeJpeg(const unsigned char* data, unsigned long size) {
    jpeg_decompress_struct info;
    JpegError error;
    // These are volatile because they are set after setjmp and read after longjmp returns there; a
    // non-volatile local changed in between would have an indeterminate value.
    cairo_surface_t* volatile surface = nullptr;
    JSAMPLE* volatile row = nullptr;
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &JpegFail;
    error.mgr.output_message = &JpegQuiet;
    // Every libjpeg error and each explicit failure below lands here. The decompressor is
    // destroyed, any surface released, and the row buffer freed; free of a null row does nothing.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        if (surface != nullptr) cairo_surface_destroy(surface);
        free(row);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    // The header gives the size before any pixel memory exists, so an empty or oversized image is
    // refused here.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Each scanline is requested as three bytes per pixel, R, G, B; the component count is checked
    // again once decompression has started.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int width = static_cast<int>(info.output_width);
    int height = static_cast<int>(info.output_height);
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || info.output_components != 3) {
        longjmp(error.jump, 1);
    }
    // One scanline buffer, reused for every row.
    row = static_cast<JSAMPLE*>(malloc(static_cast<size_t>(width) * 3));
    if (row == nullptr) longjmp(error.jump, 1);
    // cairo needs a flush before its pixels are written directly, and mark_dirty afterwards, as
    // done before returning.
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) longjmp(error.jump, 1);
        auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            // Packs the three bytes into cairo's native 32-bit pixel: bytes 10, 20, 30 become
            // 0xFF0A141E. RGB24 ignores the top byte.
            out[x] = 0xFF000000u | (static_cast<uint32_t>(row[x * 3]) << 16) |
                     (static_cast<uint32_t>(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    free(row);
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Draws a pixbuf (straight alpha, RGB byte order) into a new premultiplied ARGB32 surface.
cairo_surface_t* SurfaceFromPixbuf(const PixbufLibrary& lib, GdkPixbuf* pixbuf) {
    int width = lib.getWidth(pixbuf);
    int height = lib.getHeight(pixbuf);
    int channels = lib.getChannels(pixbuf);
    // Only 8-bit RGB or RGBA pixbufs are copied; anything else yields null.
    if (lib.getBitsPerSample(pixbuf) != 8 || (channels != 3 && channels != 4)) {
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    const guchar* in = lib.readPixels(pixbuf);
    int inStride = lib.getRowstride(pixbuf);
    unsigned char* out = cairo_image_surface_get_data(surface);
    int outStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Each row is addressed by its own side's stride, since the pixbuf's row and the surface's
        // row may have different lengths.
        const guchar* src = in + static_cast<std::ptrdiff_t>(y) * inStride;
        auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outStride);
        for (int x = 0; x < width; ++x, src += channels) {
            // cairo stores premultiplied colour: red 200 at alpha 128 is stored as 200 * 128 / 255
            // = 100. A pixbuf without an alpha channel counts as opaque.
            uint32_t a = channels == 4 ? src[3] : 255;
            uint32_t r = src[0] * a / 255, g = src[1] * a / 255, b = src[2] * a / 255;
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Refuses an image whose announced size is too large before its pixels are decoded: the
// loader is told to decode it at one pixel, and the result is thrown away.
void CheckAnnouncedSize(GdkPixbufLoader* loader, int width, int height, gpointer tooLarge) {
    // Runs from the loader's size-prepared signal once the image header is read; tooLarge points
    // at DecodeWithPixbuf's local flag.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        *static_cast<bool*>(tooLarge) = true;
        Pixbuf()->loaderSetSize(loader, 1, 1);
    }
}

cairo_surface_t* DecodeWithPixbuf(const std::string& bytes) {
    const PixbufLibrary* found = Pixbuf();
    if (found == nullptr) return nullptr;
    const PixbufLibrary& lib = *found;
    GdkPixbufLoader* loader = lib.loaderNew();
    bool tooLarge = false;
    // The handler is connected before any bytes are written, so the announced size is checked
    // before pixels are decoded.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(CheckAnnouncedSize), &tooLarge);
    bool written = lib.loaderWrite(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                   bytes.size(), nullptr);
    // The loader is closed even when writing failed, so that it finishes before it is released.
    bool closed = lib.loaderClose(loader, nullptr);
    cairo_surface_t* surface = nullptr;
    // The pixbuf belongs to the loader, so its pixels are copied into a surface before the loader
    // is unreferenced.
    GdkPixbuf* pixbuf = lib.loaderGetPixbuf(loader);
    if (written && closed && !tooLarge && pixbuf != nullptr)
        surface = SurfaceFromPixbuf(lib, pixbuf);
    g_object_unref(loader);
    return surface;
}

bool LooksLikeSvg(const std::string& bytes) {
    // Only the first 1024 bytes are searched, and the match is case-sensitive. An SVG whose "<svg"
    // comes later, for example after a long prolog or comment, goes to gdk-pixbuf instead.
    std::string head = bytes.substr(0, 1024);
    return head.find("<svg") != std::string::npos;
}

cairo_surface_t* DecodeSvg(const std::string& bytes, double deviceScale) {
    const SvgLibrary* lib = Svg();
    if (lib == nullptr) return nullptr;
    // Without a base file librsvg loads nothing the document refers to.
    RsvgHandle* handle = lib->handleNewFromData(reinterpret_cast<const guint8*>(bytes.data()),
                                                bytes.size(), nullptr);
    if (handle == nullptr) return nullptr;
    // 96 dots per inch is CSS's ratio of pixels to inches, so physical units in the SVG map to CSS
    // pixels.
    lib->handleSetDpi(handle, 96.0);
    gdouble width = 0, height = 0;
    if (!lib->handleGetIntrinsicSize(handle, &width, &height)) {
        // No size of its own: the default size of a replaced element.
        width = 300;
        height = 150;
    }
    cairo_surface_t* surface = nullptr;
    // The side limit holds for the pixels drawn: a large image is drawn at a smaller scale.
    const double scale =
        std::max(1.0, std::min({deviceScale, kMaxImageSide / width, kMaxImageSide / height}));
    // Only a size of 1 to kMaxImageSide CSS pixels per side is drawn. The scale above never drops
    // below 1. At deviceScale 3, an image kMaxImageSide / 2 wide gets min(3, 2) = 2, so its
    // surface is exactly kMaxImageSide pixels wide; at deviceScale 0.5 the scale is 1.
    if (width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                             static_cast<int>(std::ceil(width * scale)),
                                             static_cast<int>(std::ceil(height * scale)));
        // The device scale lets librsvg draw in CSS pixels while the surface holds scaled pixels;
        // ImageCssSize divides it back out.
        cairo_surface_set_device_scale(surface, scale, scale);
        cairo_t* cr = cairo_create(surface);
        RsvgRectangle viewport{0, 0, width, height};
        // cairo_create on a failed surface still returns a context, so the surface status is
        // checked before rendering.
        bool drawn = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
                     lib->handleRenderDocument(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        if (!drawn) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
    }
    g_object_unref(handle);
    return surface;
}

}  // namespace

// Returns a new surface for the caller to release, or null when no decoder accepts the bytes.
cairo_surface_t* DecodeImage(const std::string& bytes, double deviceScale) {
    static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG is recognised by its full 8-byte signature.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return DecodePng(bytes);
    // JPEG is recognised by its start-of-image marker FF D8, with at least one more byte required.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8) {
        return DecodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned long>(bytes.size()));
    }
    // Empty input is refused before the SVG and gdk-pixbuf paths; the PNG and JPEG checks above
    // already need several bytes.
    if (bytes.empty()) return nullptr;
    if (LooksLikeSvg(bytes)) return DecodeSvg(bytes, deviceScale);
    return DecodeWithPixbuf(bytes);
}

void ImageCssSize(cairo_surface_t* image, int& width, int& height) {
    double scaleX = 1.0, scaleY = 1.0;
    cairo_surface_get_device_scale(image, &scaleX, &scaleY);
    // Pixel size divided by device scale, then rounded. An SVG of 300 by 150 drawn at scale 2 has
    // a 600 by 300 surface and reports 300 by 150. Surfaces from the other decoders have scale 1.
    width = static_cast<int>(std::lround(cairo_image_surface_get_width(image) / scaleX));
    height = static_cast<int>(std::lround(cairo_image_surface_get_height(image) / scaleY));
}

}  // namespace webengine
