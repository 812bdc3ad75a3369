// Resampling of observation tables into regular time bins, series by series.
//
// Rows are read in their own order (series may be interleaved, as a fetch
// returns them): one pass numbers the series, one finds each series' first and
// last time, and one adds every sample into its bin's accumulator. The bin of a
// sample comes from a division only when its series leaves the bin of its
// previous sample, which for time-ordered data is once a bin. The median groups
// the values by bin first (a counting sort), then selects within each bin.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/postprocessing.hpp"

namespace tessera::postprocessing {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view kTimeColumn = columns::kStartDate;
constexpr std::string_view kValueColumn = columns::kObsValue;
constexpr std::array<std::string_view, 3> kKeyColumns = columns::kSeriesKey;
constexpr std::array<std::string_view, 5> kRequiredColumns = {kTimeColumn, kKeyColumns[0], kKeyColumns[1],
                                                              kKeyColumns[2], kValueColumn};
constexpr std::string_view kMissingColumnMessage = "缺少必要的列: ";
constexpr std::string_view kUnsupportedAggMessage = "不支持的聚合方法，请选择'mean', 'sum', 'median', 'max', 'min'之一";

enum class Agg { mean, sum, median, max, min };

/// Bin width in nanoseconds of an interval text.
std::int64_t parse_freq(std::string_view freq) {
  const std::optional<Duration> width = parse_interval(freq);
  if (!width) throw ValueError("Invalid frequency: " + std::string(freq));
  return width->ns;
}

Agg parse_agg(std::string_view agg_method) {
  if (agg_method == "mean") return Agg::mean;
  if (agg_method == "sum") return Agg::sum;
  if (agg_method == "median") return Agg::median;
  if (agg_method == "max") return Agg::max;
  if (agg_method == "min") return Agg::min;
  throw ValueError(std::string(kUnsupportedAggMessage));
}

/// The sample times of STARTDATE: the column itself, or its texts read as timestamps.
class SampleTimes {
public:
  explicit SampleTimes(const Column& column) {
    if (column.dtype() == DType::timestamp) {
      data_ = column.timestamps().data();
      return;
    }
    if (column.dtype() != DType::string) {
      throw TypeError("STARTDATE must hold timestamps or date texts, got " + std::string(dtype_name(column.dtype())));
    }
    // Each distinct text is read once; dictionary entries no row uses are never read.
    const StringColumn& texts = column.strings();
    std::vector<std::optional<Timestamp>> by_code(texts.dictionary().size());
    converted_.resize(texts.size());
    const auto codes = texts.codes();
    for (std::size_t r = 0; r < codes.size(); ++r) {
      const std::int32_t code = codes[r];
      if (code < 0) {
        converted_[r] = NaT;
        continue;
      }
      auto& cached = by_code[static_cast<std::size_t>(code)];
      if (!cached) cached = parse_timestamp(texts.dictionary()[static_cast<std::size_t>(code)]);
      converted_[r] = *cached;
    }
    data_ = converted_.data();
  }

  const Timestamp* data() const noexcept { return data_; }

private:
  std::vector<Timestamp> converted_;
  const Timestamp* data_ = nullptr;
};

/// Neumaier's compensated sum, so long bins of similar values lose no digits.
struct CompensatedSum {
  double sum = 0;
  double carry = 0;
  void add(double v) {
    const double t = sum + v;
    carry += std::abs(sum) >= std::abs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  // Once an infinity came in, the carry is meaningless (inf - inf): the sum alone is right.
  double value() const { return std::isfinite(sum) ? sum + carry : sum; }
};

/// Median of v[0, n) (n > 0), reordering it.
double median_in_place(double* v, std::size_t n) {
  const std::size_t mid = n / 2;
  std::nth_element(v, v + mid, v + n);
  if (n % 2) return v[mid];
  return (*std::max_element(v, v + mid) + v[mid]) / 2;
}

constexpr std::uint32_t kNoSeries = std::numeric_limits<std::uint32_t>::max();

/// The series of every row, numbered in ascending key order; kNoSeries for a
/// row with a missing key.
struct SeriesOfRows {
  std::vector<std::uint32_t> series;
  std::vector<std::size_t> first_row;  // per series: a row holding its key
};

/// Largest number of key combinations grouped through a direct table.
constexpr std::uint64_t kDirectTableMax = std::uint64_t{1} << 22;

/// Grouping of dictionary-encoded keys: each text's rank in code point order
/// makes one composite number per row, and a table indexed by it numbers the
/// series in key order. nullopt when the keys are not all texts or their
/// combinations too many for a table.
std::optional<SeriesOfRows> series_of_text_keys(const Table& df) {
  std::array<const StringColumn*, kKeyColumns.size()> columns{};
  std::array<std::vector<std::int32_t>, kKeyColumns.size()> ranks;
  std::uint64_t combinations = 1;
  for (std::size_t k = 0; k < kKeyColumns.size(); ++k) {
    const Column& column = df.column(kKeyColumns[k]);
    if (column.dtype() != DType::string) return std::nullopt;
    columns[k] = &column.strings();
    ranks[k] = columns[k]->dictionary_ranks();
    combinations *= std::max<std::uint64_t>(ranks[k].size(), 1);
    if (combinations > std::max<std::uint64_t>(kDirectTableMax, df.num_rows()) || combinations >= kNoSeries) {
      return std::nullopt;
    }
  }
  const std::size_t n = df.num_rows();
  const auto size1 = static_cast<std::uint32_t>(ranks[1].size());
  const auto size2 = static_cast<std::uint32_t>(ranks[2].size());
  const std::span<const std::int32_t> codes0 = columns[0]->codes();
  const std::span<const std::int32_t> codes1 = columns[1]->codes();
  const std::span<const std::int32_t> codes2 = columns[2]->codes();

  SeriesOfRows out;
  out.series.resize(n);
  std::vector<std::uint32_t> first_of(static_cast<std::size_t>(combinations), kNoSeries);
  for (std::size_t r = 0; r < n; ++r) {
    const std::int32_t c0 = codes0[r], c1 = codes1[r], c2 = codes2[r];
    if ((c0 | c1 | c2) < 0) {
      out.series[r] = kNoSeries;
      continue;
    }
    const std::uint32_t combined = (static_cast<std::uint32_t>(ranks[0][static_cast<std::size_t>(c0)]) * size1 +
                                    static_cast<std::uint32_t>(ranks[1][static_cast<std::size_t>(c1)])) *
                                       size2 +
                                   static_cast<std::uint32_t>(ranks[2][static_cast<std::size_t>(c2)]);
    out.series[r] = combined;
    if (first_of[combined] == kNoSeries) first_of[combined] = static_cast<std::uint32_t>(r);
  }
  // Number the combinations present, in ascending order: ascending keys.
  std::vector<std::uint32_t> number(first_of.size(), kNoSeries);
  for (std::size_t c = 0; c < first_of.size(); ++c) {
    if (first_of[c] == kNoSeries) continue;
    number[c] = static_cast<std::uint32_t>(out.first_row.size());
    out.first_row.push_back(first_of[c]);
  }
  for (std::uint32_t& s : out.series) {
    if (s != kNoSeries) s = number[s];
  }
  return out;
}

/// Any other keys: the table's own grouping.
SeriesOfRows series_of_keys(const Table& df) {
  if (auto text_keys = series_of_text_keys(df)) return std::move(*text_keys);
  const Groups groups = df.group_by(std::vector<std::string>(kKeyColumns.begin(), kKeyColumns.end()), /*sorted=*/true,
                                    /*drop_missing=*/true);
  SeriesOfRows out;
  out.series.assign(df.num_rows(), kNoSeries);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t r : groups.rows[g]) out.series[r] = static_cast<std::uint32_t>(g);
    out.first_row.push_back(groups.rows[g].front());
  }
  return out;
}

/// The bins of one series: the first of them in the output and the running bin of its last sample.
struct SeriesBins {
  std::int64_t min_time = std::numeric_limits<std::int64_t>::max();
  std::int64_t max_time = std::numeric_limits<std::int64_t>::min();
  std::int64_t origin = 0;  // start of the first bin, a whole number of widths past midnight
  std::size_t first_bin = 0;
  std::size_t bins = 0;
  std::int64_t current_start = 0;  // start of the bin of the series' last sample
  std::size_t current_bin = 0;     // its position in the output
};

/// Output position of the bin holding time t; a division only when the series
/// leaves the bin of its previous sample, which for time-ordered rows is once a bin.
inline std::size_t bin_of(SeriesBins& s, std::int64_t t, std::int64_t width) {
  if (static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(s.current_start) >=
      static_cast<std::uint64_t>(width)) {
    const std::int64_t k = (t - s.origin) / width;
    s.current_start = s.origin + k * width;
    s.current_bin = s.first_bin + static_cast<std::size_t>(k);
  }
  return s.current_bin;
}

/// The aggregate of every bin of every series, in output order.
template <class Value>
std::vector<double> aggregate(const Timestamp* times, const Value* values, const SeriesOfRows& keys,
                              std::vector<SeriesBins>& series, std::size_t total_bins, std::int64_t width, Agg agg) {
  const std::size_t n = keys.series.size();
  // Calls f(bin, value) for every row with a series, a time and a value.
  auto for_each_sample = [&](auto&& f) {
    for (std::size_t r = 0; r < n; ++r) {
      const std::uint32_t s = keys.series[r];
      const Timestamp t = times[r];
      const auto v = static_cast<double>(values[r]);
      if (s == kNoSeries || t.is_nat() || std::isnan(v)) continue;
      f(bin_of(series[s], t.ns, width), v);
    }
  };

  std::vector<double> out(total_bins, kNaN);
  switch (agg) {
    case Agg::mean:
    case Agg::sum: {
      std::vector<CompensatedSum> sums(total_bins);
      if (agg == Agg::sum) {
        for_each_sample([&](std::size_t b, double v) { sums[b].add(v); });
        for (std::size_t b = 0; b < total_bins; ++b) out[b] = sums[b].value();  // an empty bin sums to 0
      } else {
        std::vector<std::uint32_t> counts(total_bins);
        for_each_sample([&](std::size_t b, double v) {
          sums[b].add(v);
          ++counts[b];
        });
        for (std::size_t b = 0; b < total_bins; ++b) {
          if (counts[b]) out[b] = sums[b].value() / counts[b];
        }
      }
      break;
    }
    case Agg::max:
      for_each_sample([&](std::size_t b, double v) {
        if (!(v <= out[b])) out[b] = v;  // also takes the first value over NaN
      });
      break;
    case Agg::min:
      for_each_sample([&](std::size_t b, double v) {
        if (!(v >= out[b])) out[b] = v;
      });
      break;
    case Agg::median: {
      // Values grouped by bin (a counting sort), then a selection per bin.
      std::vector<std::size_t> offsets(total_bins + 1, 0);
      for_each_sample([&](std::size_t b, double) { ++offsets[b + 1]; });
      for (std::size_t b = 0; b < total_bins; ++b) offsets[b + 1] += offsets[b];
      std::vector<double> grouped(offsets[total_bins]);
      std::vector<std::size_t> next(offsets.begin(), offsets.end() - 1);
      for (SeriesBins& s : series) {  // restart the running bins
        s.current_start = s.origin;
        s.current_bin = s.first_bin;
      }
      for_each_sample([&](std::size_t b, double v) { grouped[next[b]++] = v; });
      for (std::size_t b = 0; b < total_bins; ++b) {
        const std::size_t count = offsets[b + 1] - offsets[b];
        if (count) out[b] = median_in_place(grouped.data() + offsets[b], count);
      }
      break;
    }
  }
  return out;
}

}  // namespace

Table resample_timeseries_data(const Table& df, std::string_view freq, std::string_view agg_method) {
  for (std::string_view name : kRequiredColumns) {
    if (!df.has_column(name)) throw ValueError(std::string(kMissingColumnMessage) + std::string(name));
  }
  const SampleTimes sample_times(df.column(kTimeColumn));
  const std::int64_t width = parse_freq(freq);
  const Agg agg = parse_agg(agg_method);
  const Column& value_column = df.column(kValueColumn);
  if (!value_column.is_numeric()) {
    throw TypeError("OBSVALUE must be numeric to be aggregated, got " + std::string(dtype_name(value_column.dtype())));
  }

  // Series are numbered in ascending key order, so stacking them in that order
  // gives the result's key order with each series' bins in time order.
  const SeriesOfRows keys = series_of_keys(df);
  const Timestamp* times = sample_times.data();
  std::vector<SeriesBins> series(keys.first_row.size());
  for (std::size_t r = 0; r < keys.series.size(); ++r) {
    const std::uint32_t s = keys.series[r];
    if (s == kNoSeries || times[r].is_nat()) continue;
    series[s].min_time = std::min(series[s].min_time, times[r].ns);
    series[s].max_time = std::max(series[s].max_time, times[r].ns);
  }
  std::size_t total_bins = 0;
  for (SeriesBins& s : series) {
    s.first_bin = total_bins;
    if (s.min_time > s.max_time) continue;  // no sample with a time: no bins
    // Bins count from midnight of the first sample's day; the output starts at the bin holding that sample.
    const std::int64_t midnight = Timestamp{s.min_time}.floor_day().ns;
    s.origin = midnight + (s.min_time - midnight) / width * width;
    s.bins = static_cast<std::size_t>((s.max_time - s.origin) / width) + 1;
    s.current_start = s.origin;  // the running bin starts as the first
    s.current_bin = s.first_bin;
    total_bins += s.bins;
  }

  std::vector<double> values;
  switch (value_column.dtype()) {
    case DType::float64:
      values = aggregate(times, value_column.f64().data(), keys, series, total_bins, width, agg);
      break;
    case DType::float32:
      values = aggregate(times, value_column.f32().data(), keys, series, total_bins, width, agg);
      break;
    case DType::int64:
      values = aggregate(times, value_column.i64().data(), keys, series, total_bins, width, agg);
      break;
    default: values = aggregate(times, value_column.bools().data(), keys, series, total_bins, width, agg); break;
  }

  std::vector<Timestamp> starts;
  std::vector<std::size_t> key_rows;
  starts.reserve(total_bins);
  key_rows.reserve(total_bins);
  for (std::size_t s = 0; s < series.size(); ++s) {
    for (std::size_t b = 0; b < series[s].bins; ++b) {
      starts.push_back(Timestamp{series[s].origin + static_cast<std::int64_t>(b) * width});
    }
    key_rows.insert(key_rows.end(), series[s].bins, keys.first_row[s]);
  }

  Table out;
  out.set_column(std::string(kTimeColumn), Column(std::move(starts)));
  if (value_column.dtype() == DType::float32) {
    std::vector<float> narrowed(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) narrowed[i] = static_cast<float>(values[i]);
    out.set_column(std::string(kValueColumn), Column(std::move(narrowed)));
  } else {
    out.set_column(std::string(kValueColumn), Column(std::move(values)));
  }
  for (std::string_view key : kKeyColumns) out.set_column(std::string(key), df.column(key).take(key_rows));
  return out;
}

}  // namespace tessera::postprocessing
