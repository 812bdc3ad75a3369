#pragma once
// Reading rendered PNG bytes back as pixels, through Cairo's own decoder.

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tessera::figure::test_support {

/// ARGB pixels (premultiplied, as Cairo holds them), row-major.
struct Pixels {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  /// Channel 0 blue, 1 green, 2 red, 3 alpha of the pixel at (x, y), 0 to 255.
  int channel(int x, int y, int c) const { return static_cast<int>((at(x, y) >> (8 * c)) & 0xFF); }
  bool dark(int x, int y) const { return channel(x, y, 2) < 128 && channel(x, y, 1) < 128 && channel(x, y, 0) < 128; }
};

/// The pixels of `png`; empty when it does not decode.
inline Pixels decode(const std::string& png) {
  struct Reader {
    const std::string* s;
    std::size_t at = 0;
  } reader{&png};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int len) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + len > r->s->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->s->data() + r->at, len);
        r->at += len;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Pixels p;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.w = cairo_image_surface_get_width(s);
    p.h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) p.px.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x]);
  }
  cairo_surface_destroy(s);
  return p;
}

}  // namespace tessera::figure::test_support
