// Preparing one series before it is drawn: the drawing type of its panel, the
// optional day regrouping, the mid-range base value, centring and the grid.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plotter_steps.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/postprocessing.hpp"

namespace tessera::chartwork::detail {

namespace {

constexpr auto kKeyColumns = columns::kSeriesKey;

/// The series regrouped into calendar days from its first to its last day
/// (median or sum of each day), indexed by the day's start. The identifier
/// columns are kept; other columns are dropped, since nothing drawn reads them
/// (a sample-rate id would even be wrong for daily values).
Table regroup_by_day(const Table& ts, std::string_view agg) {
  Table in;
  in.set_column(std::string(columns::kStartDate), Column(ts.time_index()));
  in.set_column(std::string(columns::kObsValue), ts.column(columns::kObsValue));
  for (std::string_view key : kKeyColumns) {
    if (ts.has_column(key)) {
      in.set_column(std::string(key), ts.column(key));
    } else {  // one series whatever its keys: a constant key keeps every row
      StringColumn constant;
      constant.reserve(ts.num_rows(), 1);
      for (std::size_t r = 0; r < ts.num_rows(); ++r) constant.push_back(std::string_view());
      in.set_column(std::string(key), Column(std::move(constant)));
    }
  }
  Table days = postprocessing::resample_timeseries_data(in, "D", agg);
  days.set_index(columns::kStartDate);
  for (std::string_view key : kKeyColumns) {
    if (!ts.has_column(key)) days.remove_column(key);
  }
  return days;
}

double mid_range(const Column& values) {
  const auto [lo, hi] = value_range(values);
  return lo <= hi ? (hi + lo) / 2 : std::numeric_limits<double>::quiet_NaN();
}

template <class T>
void subtract(std::vector<T>& values, double base) {
  for (T& v : values) v = static_cast<T>(v - base);
}

}  // namespace

std::pair<double, double> value_range(const Column& values) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -lo;
  const auto scan = [&](const auto& v) {
    for (const auto x : v) {
      if (std::isnan(static_cast<double>(x))) continue;
      lo = std::min(lo, static_cast<double>(x));
      hi = std::max(hi, static_cast<double>(x));
    }
  };
  switch (values.dtype()) {
    case DType::float32: scan(values.f32()); break;
    case DType::float64: scan(values.f64()); break;
    default:
      for (std::size_t r = 0; r < values.size(); ++r) scan(std::array{values.number_at(r)});
  }
  return {lo, hi};
}

std::string _get_plot_type(std::size_t index, std::string_view plot_type,
                           const std::optional<std::vector<std::string>>& plot_types) {
  if (plot_types && index < plot_types->size()) return (*plot_types)[index];
  return std::string(plot_type);
}

Prepared _process_data(const Table& ts_tmp, bool set_zero, bool reindex, std::string_view resample) {
  return _process_data(Table(ts_tmp), set_zero, reindex, resample);
}

Prepared _process_data(Table&& ts_tmp, bool set_zero, bool reindex, std::string_view resample) {
  Prepared out{std::move(ts_tmp), 0.0};
  if (out.ts_processed.empty()) return out;
  Table& ts = out.ts_processed;
  if (resample == kDailyMedian || resample == kDailySum) {
    ts = regroup_by_day(ts, resample == kDailySum ? "sum" : "median");
  }
  Column& values = ts.column(columns::kObsValue);
  out.basevalue = mid_range(values);
  if (set_zero) {
    switch (values.dtype()) {
      case DType::float32: subtract(values.f32(), out.basevalue); break;
      case DType::float64: subtract(values.f64(), out.basevalue); break;
      default:  // whole numbers take a fractional base: make them real first
        values = values.to_float64();
        subtract(values.f64(), out.basevalue);
    }
  }
  if (reindex) ts = chartaid::reindex_df_by_interval(ts);
  return out;
}

}  // namespace tessera::chartwork::detail
