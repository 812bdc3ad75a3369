// The canvas that draws with Cairo: PNG pixels and the vector formats.

#include "canvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "marker_stamp.hpp"

namespace tessera::figure::detail {
namespace {

void set_color(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void build(cairo_t* cr, const Path& p) {
  cairo_new_path(cr);
  std::size_t k = 0;
  for (unsigned char op : p.ops) {
    if (op == 0) {
      cairo_move_to(cr, p.xy[k], p.xy[k + 1]);
      k += 2;
    } else if (op == 1) {
      cairo_line_to(cr, p.xy[k], p.xy[k + 1]);
      k += 2;
    } else {
      cairo_close_path(cr);
    }
  }
}

}  // namespace

void CairoCanvas::push_clip(double x, double y, double w, double h) {
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
}

void CairoCanvas::pop_clip() { cairo_restore(cr_); }

void CairoCanvas::draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) {
  if (path.empty()) return;
  build(cr_, path);
  if (fill) {
    set_color(cr_, *fill);
    if (stroke) cairo_fill_preserve(cr_);
    else
      cairo_fill(cr_);
  }
  if (stroke && !fill && path.ops.size() > kStrokeBatch) {
    stroke_in_batches(path, *stroke);
    return;
  }
  if (stroke) {
    set_color(cr_, stroke->color);
    cairo_set_line_width(cr_, stroke->width);
    cairo_set_line_cap(cr_, stroke->cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                            : stroke->cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, stroke->round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_dash(cr_, stroke->dashes.data(), static_cast<int>(stroke->dashes.size()), 0.0);
    cairo_stroke(cr_);
  }
  cairo_new_path(cr_);
}

void CairoCanvas::stroke_in_batches(const Path& path, const Stroke& stroke) {
  // Cairo's stroker slows down sharply on long self-overlapping polylines
  // (dense data); pieces of a few hundred vertices draw the same, each
  // piece starting where the last ended.
  set_color(cr_, stroke.color);
  cairo_set_line_width(cr_, stroke.width);
  cairo_set_line_cap(cr_, stroke.cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                          : stroke.cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, stroke.round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  cairo_set_dash(cr_, stroke.dashes.data(), static_cast<int>(stroke.dashes.size()), 0.0);
  cairo_new_path(cr_);
  // A dash pattern starts afresh on each sub-path, so a piece that carries
  // on a sub-path starts its dashes where the last piece left off, and a
  // piece holds no sub-path start after a carried-on one.
  const bool dashed = !stroke.dashes.empty();
  auto set_phase = [&](double along) {
    cairo_set_dash(cr_, stroke.dashes.data(), static_cast<int>(stroke.dashes.size()), along);
  };
  std::size_t k = 0, in_batch = 0;
  double lx = 0, ly = 0, along = 0;
  bool carried = false;
  for (unsigned char op : path.ops) {
    if (op == 2) {
      cairo_close_path(cr_);
      continue;
    }
    const double x = path.xy[k], y = path.xy[k + 1];
    k += 2;
    if (op == 0) {
      if (dashed && carried) {
        cairo_stroke(cr_);
        set_phase(0.0);
        carried = false;
        in_batch = 0;
      }
      cairo_move_to(cr_, x, y);
      along = 0;
    } else {
      cairo_line_to(cr_, x, y);
      along += std::hypot(x - lx, y - ly);
    }
    lx = x;
    ly = y;
    if (++in_batch >= kStrokeBatch) {
      cairo_stroke(cr_);
      in_batch = 0;
      if (dashed) {
        set_phase(along);
        carried = true;
      }
      cairo_move_to(cr_, lx, ly);
    }
  }
  cairo_stroke(cr_);
  cairo_new_path(cr_);
}

namespace {

/// The whole pixels inside the clip of `cr` (identity matrix) on an ARGB32
/// image without device offset, when the clip is one rectangle; pixels the
/// clip's edge cuts are left out.
std::optional<MarkerStamp::PixelBox> inner_pixels(cairo_t* cr) {
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
    return std::nullopt;
  }
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(target, &dx, &dy);
  if (dx != 0 || dy != 0) return std::nullopt;
  cairo_rectangle_list_t* rects = cairo_copy_clip_rectangle_list(cr);
  std::optional<MarkerStamp::PixelBox> box;
  if (rects->status == CAIRO_STATUS_SUCCESS && rects->num_rectangles == 1) {
    const cairo_rectangle_t& r = rects->rectangles[0];
    const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    box = MarkerStamp::PixelBox{std::max(0, static_cast<int>(std::ceil(r.x))),
                                std::max(0, static_cast<int>(std::ceil(r.y))),
                                std::min(w, static_cast<int>(std::floor(r.x + r.width))),
                                std::min(h, static_cast<int>(std::floor(r.y + r.height)))};
  }
  cairo_rectangle_list_destroy(rects);
  return box;
}

}  // namespace

void CairoCanvas::draw_markers(const Path& shape, std::span<const double> centres, const std::optional<Color>& fill,
                               const Stroke* stroke) {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Stamps need a raster whose pixels are squares of the user space, unturned.
  const bool square = m.xx > 0 && m.xx == m.yy && m.xy == 0 && m.yx == 0;
  if (scale_ <= 0 || !square || centres.size() / 2 < kStampFrom || (!fill && !stroke)) {
    Canvas::draw_markers(shape, centres, fill, stroke);
    return;
  }
  MarkerStamp stamp(shape, fill, stroke, m.xx);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  // A marker further out than its own size cannot touch the clip.
  const double reach = stamp.reach();
  const auto visible = [&](double x, double y) {
    return x >= x0 - reach && x <= x1 + reach && y >= y0 - reach && y <= y1 + reach;
  };
  const auto inner = inner_pixels(cr_);
  std::vector<std::pair<double, double>> at_edge;  // markers the clip's edge may cut: painted through Cairo
  if (inner) {
    // Markers wholly on whole pixels of the clip are composited straight into the image.
    cairo_surface_t* target = cairo_get_target(cr_);
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    for (std::size_t i = 0; i + 1 < centres.size(); i += 2) {
      const double x = m.xx * centres[i] + m.x0, y = m.yy * centres[i + 1] + m.y0;
      if (!visible(x, y)) continue;
      if (!stamp.blend(data, stride, *inner, x, y)) at_edge.emplace_back(x, y);
    }
    cairo_surface_mark_dirty(target);
  } else {
    for (std::size_t i = 0; i + 1 < centres.size(); i += 2) {
      const double x = m.xx * centres[i] + m.x0, y = m.yy * centres[i + 1] + m.y0;
      if (visible(x, y)) at_edge.emplace_back(x, y);
    }
  }
  for (const auto& [x, y] : at_edge) stamp.paint(cr_, x, y);
  cairo_restore(cr_);
}

void CairoCanvas::draw_text(const TextLayout& layout, double x, double y, double degrees, const Color& color) {
  if (layout.empty()) return;
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  cairo_rotate(cr_, -degrees * std::numbers::pi / 180.0);
  cairo_move_to(cr_, 0, 0);
  set_color(cr_, color);
  show_layout(cr_, layout);
  cairo_restore(cr_);
}

}  // namespace tessera::figure::detail
