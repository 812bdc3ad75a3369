#pragma once
// PNG encoding of a finished raster surface.

#include <cairo.h>

#include <string>

namespace tessera::figure::detail {

/// The image surface (ARGB32, premultiplied) as PNG bytes: 8-bit RGBA
/// un-premultiplied (RGB when every pixel is opaque), with a pHYs chunk
/// carrying `dpi`. Rows use the "Up"
/// filter and fast deflate: figures are mostly flat colour, where this is
/// several times faster than the default encoder at a similar size.
/// Throws RuntimeError when compression fails.
std::string encode_png(cairo_surface_t* surface, double dpi);

}  // namespace tessera::figure::detail
