// Image bytes into cairo image surfaces: PNG and JPEG directly, SVG through librsvg, the
// other formats a desktop reads (GIF, BMP, ICO, WebP, ...) through gdk-pixbuf's loaders. Those
// two libraries are opened by the first image that needs them; where one cannot be opened, its
// images are not read.
#pragma once

#include <cairo.h>

#include <string>

namespace webengine {

// Images larger than this (either side) are refused before any pixel is decoded.
inline constexpr int kMaxImageSide = 8192;

// A new image surface (the first frame of an animation), or null for bytes that are no image
// this engine can read. Vector images are drawn with deviceScale pixels to each of their own,
// as a surface of that device scale, so they stay sharp where the page is drawn enlarged;
// bitmaps keep their pixels.
cairo_surface_t* DecodeImage(const std::string& bytes, double deviceScale = 1.0);

// An image's size in CSS pixels: its pixels over its device scale.
void ImageCssSize(cairo_surface_t* image, int& width, int& height);

}  // namespace webengine
