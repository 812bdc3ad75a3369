#pragma once
// Centred rolling mean by position, the smoothing of the annual chart.

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace tessera::yearview::detail {

/// Writes to `out` (as long as `in`) the mean of the `window` values of `in`
/// at positions j − ⌊window/2⌋ .. j − ⌊window/2⌋ + window − 1 for each j, and
/// NaN where that window runs past either end or holds a value that is not
/// finite (NaN or an infinity, as the usual data-frame library's rolling mean
/// does). `window` 0 or a series shorter than it gives NaN everywhere.
///
/// One pass with a sliding sum kept in double with Neumaier's compensation,
/// so the error stays within a few units of the last place of the window's
/// magnitudes whatever the series length; values that are not finite are
/// counted apart and never enter the sum. No allocation.
inline void centered_rolling_mean(std::span<const double> in, std::size_t window, std::span<double> out) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = in.size();
  for (double& v : out.first(n)) v = kNaN;
  if (window == 0 || n < window) return;

  double sum = 0.0;
  double carry = 0.0;             // low-order bits lost by `sum`
  std::ptrdiff_t not_finite = 0;  // in the window
  auto add = [&](double v, int sign) {
    if (!std::isfinite(v)) {
      not_finite += sign;
    } else {
      const double x = sign > 0 ? v : -v;
      const double t = sum + x;
      carry += std::abs(sum) >= std::abs(x) ? (sum - t) + x : (x - t) + sum;
      sum = t;
    }
  };

  const std::size_t half = window / 2;
  const double w = static_cast<double>(window);
  for (std::size_t k = 0; k < n; ++k) {
    add(in[k], +1);
    if (k >= window) add(in[k - window], -1);
    if (k + 1 < window) continue;
    out[k + 1 - window + half] = not_finite > 0 ? kNaN : (sum + carry) / w;
  }
}

}  // namespace tessera::yearview::detail
