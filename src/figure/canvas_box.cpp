// The canvas that draws nothing and measures the box of what would be drawn
// (the tight bounding box of a figure).

#include "canvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessera::figure::detail {

// A pushed clip is the intersection with the clip below it, so nested clips can only shrink and
// may become empty.
void BoxCanvas::push_clip(double x, double y, double w, double h) {
  Clip c{x, y, x + w, y + h};
  if (!clips_.empty()) {
    const Clip& o = clips_.back();
    c = {std::max(c.x0, o.x0), std::max(c.y0, o.y0), std::min(c.x1, o.x1), std::min(c.y1, o.y1)};
  }
  clips_.push_back(c);
}

void BoxCanvas::pop_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

// Trims the box to the innermost clip first and drops it if nothing remains, then widens the
// running union.
void BoxCanvas::add(double ax0, double ay0, double ax1, double ay1) {
  if (!clips_.empty()) {
    const Clip& c = clips_.back();
    ax0 = std::max(ax0, c.x0);
    ay0 = std::max(ay0, c.y0);
    ax1 = std::min(ax1, c.x1);
    ay1 = std::min(ay1, c.y1);
    if (ax0 > ax1 || ay0 > ay1) return;
  }
  x0_ = std::min(x0_, ax0);
  y0_ = std::min(y0_, ay0);
  x1_ = std::max(x1_, ax1);
  y1_ = std::max(y1_, ay1);
}

// Takes the bound of all finite vertices, padded by half the stroke width. Paths that are
// invisible or have no finite point leave the union unchanged.
void BoxCanvas::draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) {
  if (path.empty() || (!fill && !stroke)) return;
  if (fill && fill->a == 0.0 && (!stroke || stroke->color.a == 0.0)) return;
  const double w = stroke ? stroke->width / 2 : 0.0;
  double a0 = 1e300, b0 = 1e300, a1 = -1e300, b1 = -1e300;
  for (std::size_t i = 0; i + 1 < path.xy.size(); i += 2) {
    const double x = path.xy[i], y = path.xy[i + 1];
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    a0 = std::min(a0, x);
    a1 = std::max(a1, x);
    b0 = std::min(b0, y);
    b1 = std::max(b1, y);
  }
  if (a0 > a1) return;
  add(a0 - w, b0 - w, a1 + w, b1 + w);
}

// Bounds the four rotated corners of the ink rectangle. For example, at 180 degrees, c = −1 and s
// = 0, so rx = x − px and ry = y − py.
void BoxCanvas::draw_text(const TextLayout& layout, double x, double y, double degrees, const Color&) {
  if (layout.empty() || layout.ink_w <= 0) return;
  const double t = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  double a0 = 1e300, b0 = 1e300, a1 = -1e300, b1 = -1e300;
  const double xs[2] = {layout.ink_x, layout.ink_x + layout.ink_w};
  const double ys[2] = {layout.ink_y, layout.ink_y + layout.ink_h};
  for (double px : xs)
    for (double py : ys) {
      // Counter-clockwise on screen with y down.
      const double rx = x + px * c + py * s;
      const double ry = y - px * s + py * c;
      a0 = std::min(a0, rx);
      a1 = std::max(a1, rx);
      b0 = std::min(b0, ry);
      b1 = std::max(b1, ry);
    }
  // Text is not clipped to the axes.
  auto saved = std::move(clips_);
  // With the stack emptied, the text box is added unclipped. Restoring the stack afterwards keeps
  // pending pops matched.
  clips_.clear();
  add(a0, b0, a1, b1);
  clips_ = std::move(saved);
}

}  // namespace tessera::figure::detail
