#pragma once
// A long solid line on a raster, drawn as the filled outline of what its
// stroke covers, column by column: filling one polygon is far cheaper than
// stroking thousands of round joins, and paints each pixel once.

#include <cstddef>
#include <span>
#include <vector>

#include "line_reduction.hpp"
#include "path.hpp"
#include "tessera/visibility/figure.hpp"

namespace tessera::figure::detail {

/// The raster rows of a polyline: the row of a data y is y * scale + offset.
struct PixelRows {
  double scale = 0.0;   ///< rows per data unit (negative when y grows upwards)
  double offset = 0.0;  ///< row of y = 0
};

/// Working space of `line_band`, kept between calls so that drawing does not
/// allocate per line once it has grown.
struct BandScratch {
  std::vector<double> v, row;                   ///< the polyline of a piece: its points and column-edge crossings
  std::vector<double> side_v, side_row, slope;  ///< per segment: its stroke's side offset and its slope
  std::vector<double> top_at, top;              ///< the outline's top: vertex columns and rows
  std::vector<double> bottom_at, bottom;        ///< the outline's bottom: vertex columns and rows
};

/// Appends to `out` the outline of what a solid stroke of half width
/// `half_width` pixels along the polyline through the points `kept` of
/// (x, y) covers (`kept` as `line_points` gives it: indices in order with
/// `kPenUp` at breaks, x never decreasing). Over each column's edge, centre
/// and highest (lowest) point the outline passes above (below) the polyline
/// as far as the stroke reaches there: the round pen on each point nearby
/// and the sides of the segments between them; a piece ends `half_width`
/// past its first and last point, as a square cap does. A break narrower than the line
/// is closed, as the caps on both sides would close it. Each piece is one
/// closed polygon turning the same way, so overlapping pieces fill once.
///
/// Coordinates in `out` are pixels times `unit` (points per pixel). Allocates
/// only when `scratch` or `out` lack the room.
TESSERA_FIGURE_API void line_band(std::span<const double> x, std::span<const double> y,
                                  std::span<const std::size_t> kept, const PixelColumns& columns, const PixelRows& rows,
                                  double half_width, double unit, BandScratch& scratch, Path& out);

}  // namespace tessera::figure::detail
