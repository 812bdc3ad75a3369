// Geometry of an axes on the canvas.

#include "transform.hpp"

#include <tuple>

namespace tessera::figure::detail {

AxesTransform AxesTransform::of(const Axes& ax, double W, double H) {
  AxesTransform t;
  t.W = W;
  t.H = H;
  const auto b = ax.position();
  t.bx = b.x0 * W;
  t.bw = b.w * W;
  t.bh = b.h * H;
  t.by = H - (b.y0 + b.h) * H;
  std::tie(t.x0, t.x1) = ax.get_xlim();
  std::tie(t.y0, t.y1) = ax.get_ylim();
  if (t.x1 == t.x0) t.x1 = t.x0 + 1;
  if (t.y1 == t.y0) t.y1 = t.y0 + 1;
  return t;
}

std::pair<double, double> AxesTransform::to_canvas(double x, double y, Coords coords) const {
  switch (coords) {
    case Coords::Data: return {px(x), py(y)};
    case Coords::AxesFraction: return {bx + x * bw, by + (1 - y) * bh};
    case Coords::FigureFraction: return {x * W, (1 - y) * H};
    case Coords::OffsetPoints: return {x, -y};
  }
  return {x, y};
}

PixelColumns AxesTransform::columns(double scale, bool x_fraction) const {
  // The column of x is px(x) * scale, folded into one multiply-add.
  const double unit = x_fraction ? bw : bw / (x1 - x0);
  return {unit * scale, (x_fraction ? bx : bx - x0 * unit) * scale, bw * scale, bx * scale};
}

PixelRows AxesTransform::rows(double scale) const {
  // The row of y is py(y) * scale.
  const double unit = bh / (y1 - y0);
  return {-unit * scale, (by + bh + y0 * unit) * scale};
}

}  // namespace tessera::figure::detail
