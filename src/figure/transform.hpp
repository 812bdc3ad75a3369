#pragma once
// Geometry of an axes on the canvas: where its box lies and how data,
// axes-fraction and figure-fraction positions map to canvas points (y down).

#include <utility>

#include "line_band.hpp"
#include "line_reduction.hpp"
#include "tessera/figure/axes.hpp"

namespace tessera::figure::detail {

/// The canvas placement of one axes in a figure of `W` x `H` points.
struct AxesTransform {
  double W = 0, H = 0;                    ///< figure size, points
  double bx = 0, by = 0, bw = 1, bh = 1;  ///< axes box: top-left corner and size, points
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;  ///< view limits, data units (never empty)

  /// The transform of `ax` with its current position and view limits.
  static AxesTransform of(const Axes& ax, double W, double H);

  /// Canvas x of data x, canvas y of data y.
  double px(double x) const { return bx + (x - x0) / (x1 - x0) * bw; }
  double py(double y) const { return by + bh - (y - y0) / (y1 - y0) * bh; }
  /// A position in `coords` on the canvas (an offset in points stays an offset, y flipped).
  std::pair<double, double> to_canvas(double x, double y, Coords coords) const;
  /// The raster's pixel columns for x in data units, or in axes fraction
  /// when `x_fraction`, at `scale` pixels per point.
  PixelColumns columns(double scale, bool x_fraction) const;
  /// The raster's pixel rows for y in data units at `scale` pixels per point.
  PixelRows rows(double scale) const;
};

}  // namespace tessera::figure::detail
