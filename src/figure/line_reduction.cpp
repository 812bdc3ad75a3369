// Points of a polyline to draw: breaks at NaN, and per-column reduction on rasters.

#include "line_reduction.hpp"

#include <algorithm>
#include <cmath>

namespace tessera::figure::detail {

namespace {

void pen_up(std::vector<std::size_t>& out) {
  if (!out.empty() && out.back() != kPenUp) out.push_back(kPenUp);
}

bool ascending(std::span<const double> x) {
  double last = std::numeric_limits<double>::lowest();  // an x of -inf is out of order
  for (const double v : x) {
    if (std::isnan(v)) continue;
    if (v < last) return false;
    last = v;
  }
  return true;
}

void keep_finite(std::span<const double> x, std::span<const double> y, std::vector<std::size_t>& out) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) out.push_back(i);
    else
      pen_up(out);
  }
}

void reduce_by_column(std::span<const double> x, std::span<const double> y, const PixelColumns& columns,
                      std::vector<std::size_t>& out) {
  // The run in the current column: its first, lowest, highest and last point.
  long col = 0;
  bool open = false;
  std::size_t first = 0, lo = 0, hi = 0, last = 0;
  auto flush = [&] {
    if (!open) return;
    std::size_t idx[4] = {first, std::min(lo, hi), std::max(lo, hi), last};
    out.push_back(idx[0]);
    for (int k = 1; k < 4; ++k)
      if (idx[k] != idx[k - 1]) out.push_back(idx[k]);
    open = false;
  };
  const double ka = columns.scale, kb = columns.offset;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double yi = y[i];
    if (!std::isfinite(x[i]) || !std::isfinite(yi)) {
      flush();
      pen_up(out);
      continue;
    }
    const double v = x[i] * ka + kb;
    long c = static_cast<long>(v);  // floor without a libm call: v is finite here
    if (v < static_cast<double>(c)) --c;
    if (!open || c != col) {
      flush();
      open = true;
      col = c;
      first = lo = hi = last = i;
      continue;
    }
    if (yi < y[lo]) lo = i;
    if (yi > y[hi]) hi = i;
    last = i;
  }
  flush();
}

}  // namespace

bool line_points(std::span<const double> x, std::span<const double> y, const PixelColumns* columns,
                 std::vector<std::size_t>& out) {
  out.clear();
  const std::size_t n = std::min(x.size(), y.size());
  x = x.first(n);
  y = y.first(n);
  const bool reduce = columns && static_cast<double>(n) > kReducePointsPerColumn * columns->count && ascending(x);
  if (reduce) reduce_by_column(x, y, *columns, out);
  else
    keep_finite(x, y, out);
  if (!out.empty() && out.back() == kPenUp) out.pop_back();
  return reduce;
}

}  // namespace tessera::figure::detail
