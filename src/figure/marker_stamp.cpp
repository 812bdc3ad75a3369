// Markers stamped from a small image per eighth-pixel offset.

#include "marker_stamp.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessera::figure::detail {

MarkerStamp::MarkerStamp(const Path& shape, const std::optional<Color>& fill, const Stroke* stroke, double scale)
    : shape_(shape), fill_(fill), scale_(scale) {
  if (stroke) stroke_ = *stroke;
  // The box starts at (0, 0) so it always contains the marker's centre, even if every point lies
  // to one side; shape.xy holds x, y pairs, and an unpaired last value is skipped.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (std::size_t i = 0; i + 1 < shape.xy.size(); i += 2) {
    x0 = std::min(x0, shape.xy[i]);
    x1 = std::max(x1, shape.xy[i]);
    y0 = std::min(y0, shape.xy[i + 1]);
    y1 = std::max(y1, shape.xy[i + 1]);
  }
  // Room for the outline (half its width with round joins; Cairo's mitre
  // limit of 10 lets a mitred corner reach 5 widths), the antialiased
  // edge and a pixel of offset.
  const double outline = stroke_ ? stroke_->width * (stroke_->round_join ? 0.5 : 5.0) : 0.0;
  // With a stroke of width 1, round joins and scale 2: outline 0.5, pad 0.5 × 2 + 2 = 3 pixels.
  const double pad = outline * scale + 2.0;
  // ox_ is the centre's column in the image: x0 = -3, scale 2, pad 3 gives ceil(6 + 3) = 9.
  ox_ = static_cast<int>(std::ceil(-x0 * scale + pad));
  oy_ = static_cast<int>(std::ceil(-y0 * scale + pad));
  // With x1 = 3 the width is 9 + ceil(6 + 3) + 1 = 19 columns.
  w_ = ox_ + static_cast<int>(std::ceil(x1 * scale + pad)) + 1;
  h_ = oy_ + static_cast<int>(std::ceil(y1 * scale + pad)) + 1;
}

cairo_pattern_t* MarkerStamp::pattern(int px, int py) {
  // Phases run 0 to 7 each way, giving one slot in 0 to 63 per offset pair.
  PatternHandle& slot = patterns_[static_cast<std::size_t>(py * kPhases + px)];
  // An image is drawn at most once per phase and reused for every later marker at that phase.
  if (slot) return slot.get();
  SurfaceHandle image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w_, h_));
  {
    const ContextHandle cr(cairo_create(image.get()));
    // The phase shifts the drawing by eighths of a pixel: px = 3 moves it 3/8 pixel right of the
    // centre column.
    cairo_translate(cr.get(), ox_ + static_cast<double>(px) / kPhases, oy_ + static_cast<double>(py) / kPhases);
    cairo_scale(cr.get(), scale_, scale_);
    CairoCanvas canvas(cr.get(), 0.0);
    canvas.draw_path(shape_, fill_, stroke_ ? &*stroke_ : nullptr);
  }
  cairo_surface_flush(image.get());
  // The pattern holds its own reference to the surface, so releasing `image` at scope end leaves
  // the pixels alive.
  slot.reset(cairo_pattern_create_for_surface(image.get()));
  // Painted at whole pixels only: the nearest pixel is the exact one.
  cairo_pattern_set_filter(slot.get(), CAIRO_FILTER_NEAREST);
  return slot.get();
}

void MarkerStamp::split(double v, int& whole, int& phase) {
  const double f = std::floor(v);
  // 10.95 gives floor 10 and 0.95 × 8 = 7.6, rounded to 8, which carries to whole 11, phase 0;
  // -0.3 gives whole -1, phase 6.
  phase = static_cast<int>(std::lround((v - f) * kPhases));
  whole = static_cast<int>(f);
  if (phase == kPhases) {
    phase = 0;
    ++whole;
  }
}

void MarkerStamp::paint(cairo_t* cr, double x, double y) {
  int ix = 0, iy = 0, px = 0, py = 0;
  split(x, ix, px);
  split(y, iy, py);
  cairo_pattern_t* p = pattern(px, py);
  const int left = ix - ox_, top = iy - oy_;
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, -left, -top);
  // The cached pattern is shared by every marker at this phase, so its matrix is reset on each
  // call to place the image's top-left at (left, top).
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, left, top, w_, h_);
  cairo_fill(cr);
}

bool MarkerStamp::blend(unsigned char* target, int stride, const PixelBox& inside, double x, double y) {
  int ix = 0, iy = 0, px = 0, py = 0;
  split(x, ix, px);
  split(y, iy, py);
  const int left = ix - ox_, top = iy - oy_;
  // The image must fit wholly in `inside`, with x1 and y1 exclusive, so no pixel outside the box
  // is written.
  if (left < inside.x0 || top < inside.y0 || left + w_ > inside.x1 || top + h_ > inside.y1) return false;
  const int x0 = left, x1 = left + w_, y0 = top, y1 = top + h_;
  cairo_surface_t* image = nullptr;
  cairo_pattern_get_surface(pattern(px, py), &image);
  const unsigned char* src = cairo_image_surface_get_data(image);
  const int src_stride = cairo_image_surface_get_stride(image);
  for (int row = y0; row < y1; ++row) {
    const auto* s = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(row - top) * src_stride);
    auto* d = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(row) * stride);
    for (int col = x0; col < x1; ++col) {
      const std::uint32_t sp = s[col - left];
      // A source pixel with alpha 0 leaves the destination unchanged and is skipped.
      const std::uint32_t inverse = 255 - (sp >> 24);
      if (inverse == 255) continue;
      // dst × (1 − αs) on two channels at a time, rounded as Cairo's compositor rounds, plus src.
      const std::uint32_t dp = d[col];
      // Channel 200 with inverse 128: 200 × 128 + 128 = 25728, plus 25728 >> 8 = 100, gives 25828,
      // and >> 8 leaves 100.
      std::uint32_t rb = (dp & 0x00FF00FFu) * inverse + 0x00800080u;
      rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
      std::uint32_t ag = ((dp >> 8) & 0x00FF00FFu) * inverse + 0x00800080u;
      ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
      // Premultiplied source channels never exceed their alpha, so each sum stays within its byte.
      d[col] = (rb | ag) + sp;
    }
  }
  return true;
}

}  // namespace tessera::figure::detail
