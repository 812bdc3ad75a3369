#pragma once
// The finite range of data values, as the data limits and stem base lines use it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tessera::figure::detail {

/// (lowest, highest) of a range; (inf, -inf) when empty.
using Range = std::pair<double, double>;

/// The empty range, which `grow` widens.
inline constexpr Range kEmptyRange{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

/// Widens `r` to take in `add`.
inline void grow(Range& r, Range add) {
  r.first = std::min(r.first, add.first);
  r.second = std::max(r.second, add.second);
}

/// The range of the finite values of `v` (NaN and infinities left out).
inline Range finite_range(const std::vector<double>& v) {
  Range r = kEmptyRange;
  for (double d : v)
    if (std::isfinite(d)) grow(r, {d, d});
  return r;
}

}  // namespace tessera::figure::detail
