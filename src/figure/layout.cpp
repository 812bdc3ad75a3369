// Layout by measuring a draw: the tight bounding box of a figure and the
// tight layout that moves the panels so that their labels fit.

#include <algorithm>

#include "axes_impl.hpp"
#include "figure_impl.hpp"
#include "renderer.hpp"

namespace tessera::figure {

using detail::BoxCanvas;
using detail::impl;

namespace {

// Box of everything drawn for the axes (and its twins), in canvas points.
BoxCanvas axes_box(const Figure& fig, const detail::AxesImpl& ax) {
  detail::DrawScope scope(fig);
  BoxCanvas box;
  detail::Renderer r(fig, box);
  r.draw_axes(ax);
  for (const detail::AxesImpl* t : ax.twins_) r.draw_axes(*t);
  return box;
}

}  // namespace

BBox Figure::tight_bbox() const {
  detail::DrawScope scope(*this);
  BoxCanvas box;
  detail::Renderer r(*this, box);
  r.draw_figure(false);
  if (box.empty()) return {0, 0, width(), height()};
  // Canvas points (y down) to inches (y up).
  return {box.x0_ / 72, height() - box.y1_ / 72, box.x1_ / 72, height() - box.y0_ / 72};
}

void Figure::tight_layout(double pad) {
  detail::FigureImpl& f = impl(*this);
  const auto& column = f.column_;
  if (column.empty()) return;
  const double W = f.width_ * 72, H = f.height_ * 72;
  const double padpt = pad * f.style_.get_number("font.size");
  for (int iter = 0; iter < 2; ++iter) {
    // How far each panel's drawing reaches beyond its box on each side.
    const std::size_t n = column.size();
    std::vector<double> l(n), r(n), t(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
      BoxCanvas box = axes_box(*this, *column[i]);
      const auto pos = column[i]->position_;
      const double bx = pos.x0 * W, bw = pos.w * W, bh = pos.h * H, by = H - (pos.y0 + pos.h) * H;
      if (box.empty()) continue;
      l[i] = std::max(0.0, bx - box.x0_);
      r[i] = std::max(0.0, box.x1_ - (bx + bw));
      t[i] = std::max(0.0, by - box.y0_);
      b[i] = std::max(0.0, box.y1_ - (by + bh));
    }
    double top = t[0] + padpt;
    if (f.suptitle_) {
      detail::TextLayout L(f.suptitle_->text, f.suptitle_->props, f.style_);
      top += (1 - f.suptitle_->y) * H + L.height();  // room for the figure title above the first panel
    }
    const double left = *std::max_element(l.begin(), l.end()) + padpt;
    const double right = *std::max_element(r.begin(), r.end()) + padpt;
    const double bottom = b[n - 1] + padpt;
    double gap = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) gap = std::max(gap, b[i] + t[i + 1] + padpt);
    const double avail = H - top - bottom - static_cast<double>(n - 1) * gap;
    if (left + right >= W * 0.9 || avail <= H * 0.05) return;  // does not fit: keep the layout
    const double panel = avail / static_cast<double>(n);
    f.set_subplot_area(left / W, 1 - right / W, bottom / H, 1 - top / H, n > 1 ? gap / panel : f.hspace_);
  }
}

}  // namespace tessera::figure
