// Statistics of one column for the mean and mean ± k·σ lines.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"

namespace tessera::chartaid {

namespace {

/// The values of a numeric column that are present, as doubles.
std::vector<double> present_values(const Column& column, std::string_view name) {
  std::vector<double> values;
  // The reservation counts non-null cells. NaN values are also dropped below, so the result can be
  // shorter.
  values.reserve(column.size() - column.null_count());
  const auto collect = [&values](const auto& v) {
    for (const auto x : v) {
      const auto d = static_cast<double>(x);
      if (!std::isnan(d)) values.push_back(d);
    }
  };
  // Only float64, float32, int64 and boolean columns are summarised. Any other kind throws a
  // TypeError that names the column.
  switch (column.dtype()) {
    case DType::float64: collect(column.f64()); break;
    case DType::float32: collect(column.f32()); break;
    case DType::int64: collect(column.i64()); break;
    case DType::boolean: collect(column.bools()); break;
    default:
      throw TypeError("cannot summarise column '" + std::string(name) + "' of kind " +
                      std::string(dtype_name(column.dtype())) + ": it is not numeric");
  }
  return values;
}

}  // namespace

double Stats::operator[](std::string_view key) const {
  // A linear search through items(). A key not found there throws KeyError.
  for (const auto& [name, value] : items()) {
    if (name == key) return value;
  }
  throw KeyError(std::string(key));
}

Stats calculate_stats(const Table& df, std::string_view column, double multiplier) {
  ensure_style();
  std::vector<double> values = present_values(df.column(column), column);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  Stats s{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  const std::size_t n = values.size();
  // An empty or all-NaN column returns every statistic as NaN.
  if (n == 0) return s;

  double sum = 0;
  s.min = values.front();
  s.max = values.front();
  for (double v : values) {
    sum += v;
    s.min = std::min(s.min, v);
    s.max = std::max(s.max, v);
  }
  s.mean = sum / static_cast<double>(n);
  // A single value leaves std as NaN, so both limits are NaN too. The divisor n-1 gives the sample
  // deviation: 1,2,3 gives mean 2, squares 2, std 1, and with multiplier 2 the limits are 0 and 4.
  if (n > 1) {
    // Two passes: squared deviations from the mean, not the difference of two large sums.
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    s.std = std::sqrt(squares / static_cast<double>(n - 1));
  }
  s.lower_limit = s.mean - multiplier * s.std;
  s.upper_limit = s.mean + multiplier * s.std;

  // nth_element puts the element of rank n/2 at middle, with smaller or equal ones before it. For
  // even n the other middle value is the largest of those. Example: 4,1,3,2 gives 3 at middle and
  // 2 before it, so the median is 2.5.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  s.median = *middle;
  if (n % 2 == 0) s.median = (s.median + *std::max_element(values.begin(), middle)) / 2;
  return s;
}

}  // namespace tessera::chartaid
