#pragma once
// Which points of a long polyline a drawing needs: NaN breaks, and on a
// raster the few points per pixel column that draw the same as all of them.

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "tessera/visibility/figure.hpp"

namespace tessera::figure::detail {

/// The pixel columns of a raster as a polyline meets them: the column of
/// a data x is floor(x * scale + offset); `count` columns from `first` are in view.
struct PixelColumns {
  double scale = 0.0;   ///< columns per data unit
  double offset = 0.0;  ///< column of x = 0
  double count = 0.0;   ///< columns in view
  double first = 0.0;   ///< first column in view
};

/// Marks a break of the line in the output of `line_points`.
inline constexpr std::size_t kPenUp = std::numeric_limits<std::size_t>::max();

/// A raster line is reduced when it has more points than this per column in view.
inline constexpr double kReducePointsPerColumn = 4.0;

/// The points of the polyline (x, y) to draw, as indices in order, into
/// `out` (cleared first), with `kPenUp` where the line breaks: at a point
/// whose x or y is NaN or infinite, which is left out. No break comes first,
/// last or twice in a row. Only the first min(x.size(), y.size()) points count.
///
/// Without `columns` (vector output) every finite point is kept. With
/// `columns`, a line of more than `kReducePointsPerColumn` points per column
/// whose x never decreases (NaN aside) keeps, of each run of points in one
/// column, only the first, the lowest, the highest and the last, in their
/// order: the strokes through them cover the pixels of the whole run, and
/// the joins between columns are kept. Other lines are kept whole.
///
/// Returns true when the line was reduced. Allocates nothing when `out` has
/// the room (about 4 per column reduced, one per point otherwise).
TESSERA_FIGURE_API bool line_points(std::span<const double> x, std::span<const double> y, const PixelColumns* columns,
                                    std::vector<std::size_t>& out);

}  // namespace tessera::figure::detail
