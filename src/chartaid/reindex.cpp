// A series on its regular time grid: every missing sample becomes a row of
// missing values, so that it shows as a gap when drawn.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartaid {

namespace {

// Written to the debug log each time grid_step falls back from a named sample rate to measuring
// the spacing.
constexpr std::string_view kFallbackMessage = "SAMPLERATE 列缺失或 ID 未识别，回退到动态计算频率";

/// The grid step named by the first row's sample rate, or "" when there is none to use.
std::string_view step_from_sample_rate(const Table& df) {
  // Without a sample-rate column there is no named step, so the empty result sends grid_step to
  // the measured spacing.
  if (!df.has_column(columns::kSampleRate)) return {};
  const Column& rates = df.column(columns::kSampleRate);
  // A sample-rate column on a table with no rows is an error, not a fallback.
  if (rates.size() == 0) {
    throw ValueError("cannot read the sample rate: column '" + std::string(columns::kSampleRate) + "' has no rows");
  }
  // Only row 0 is consulted. A null there, or an identifier that normalize_sample_rate_id and
  // sample_rate_by_id do not resolve, returns "" and the caller falls back.
  if (rates.is_null(0)) return {};
  const auto rate = sample_rate_by_id(normalize_sample_rate_id(rates.text_at(0)));
  return rate ? rate->step : std::string_view();
}

/// The step of the most frequent spacing of consecutive timestamps; among
/// equally frequent spacings the shortest, which keeps the most samples.
std::string measured_step(const std::vector<Timestamp>& index) {
  std::vector<std::int64_t> diffs;
  diffs.reserve(index.empty() ? 0 : index.size() - 1);
  for (std::size_t i = 1; i < index.size(); ++i) {
    const Duration d = index[i] - index[i - 1];
    // Pairs that involve a NaT give a NaT difference and are skipped, so missing timestamps do not
    // count as spacings.
    if (!d.is_nat()) diffs.push_back(d.ns);
  }
  // Fewer than two usable timestamps leave nothing to measure, so kFallbackStep is used.
  if (diffs.empty()) return std::string(kFallbackStep);
  std::sort(diffs.begin(), diffs.end());
  std::int64_t best = diffs.front();
  std::size_t best_count = 0;
  // After sorting, equal spacings form runs. Strict '>' keeps the first longest run, which is the
  // shortest spacing. Example: 60,60,120,120,300 s gives runs of 2, 2 and 1, so 60 s wins.
  for (std::size_t i = 0; i < diffs.size();) {
    std::size_t j = i + 1;
    while (j < diffs.size() && diffs[j] == diffs[i]) ++j;
    if (j - i > best_count) {
      best_count = j - i;
      best = diffs[i];
    }
    i = j;
  }
  return get_freq_str(Duration{best});
}

void check_unique(const std::vector<Timestamp>& index) {
  const auto has_adjacent_duplicate = [](const auto& sorted) {
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  };
  // A sorted index is checked in place. Otherwise a sorted copy is checked, so the caller's order
  // is kept.
  const bool duplicate = std::is_sorted(index.begin(), index.end()) ? has_adjacent_duplicate(index) : [&] {
    std::vector<Timestamp> sorted(index);
    std::sort(sorted.begin(), sorted.end());
    return has_adjacent_duplicate(sorted);
  }();
  // Two rows with the same time would claim the same grid point in reindex_df_by_interval.
  if (duplicate) throw ValueError("cannot reindex on an axis with duplicate labels");
}

}  // namespace

std::string get_freq_str(Duration timedelta) {
  ensure_style();
  const double seconds = timedelta.total_seconds();
  constexpr auto kMinute = static_cast<double>(kSecondsPerMinute);
  constexpr auto kHour = static_cast<double>(kSecondsPerHour);
  constexpr auto kDay = static_cast<double>(kSecondsPerDay);
  const auto count = [](double v) { return std::to_string(static_cast<std::int64_t>(v)); };
  // Units are truncated, not rounded. 45.9 s gives "45s", 90 s gives "1min", 5400 s gives "1h",
  // and any spacing of a day or more, such as 2 days, gives "1D". A negative spacing such as -5 s
  // gives "-5s".
  if (seconds < kMinute) return count(std::trunc(seconds)) + "s";
  if (seconds < kHour) return count(std::floor(seconds / kMinute)) + "min";
  if (seconds < kDay) return count(std::floor(seconds / kHour)) + "h";
  return "1D";
}

std::string grid_step(const Table& df) {
  ensure_style();
  const std::vector<Timestamp>& index = df.time_index();
  // A step named by the sample rate takes precedence over the measured one.
  std::string step(step_from_sample_rate(df));
  if (step.empty()) {
    journalkit::plotting_logger().debug(kFallbackMessage);
    step = measured_step(index);
  }
  return step;
}

Table reindex_df_by_interval(const Table& df) {
  ensure_style();
  const std::vector<Timestamp>& index = df.time_index();
  const std::string step = grid_step(df);
  // A measured spacing below a second, or a negative one, gives "0s" or "-5s": no interval.
  const std::optional<Duration> interval = parse_interval(step);
  if (!interval) {
    throw ValueError("cannot build a time grid with the step '" + step +
                     "': the spacing of the timestamps is below a second or descending");
  }
  const Duration step_length = *interval;

  // First and last are the minimum and maximum over non-NaT labels, so the index need not be
  // sorted.
  Timestamp first = NaT;
  Timestamp last = NaT;
  for (Timestamp t : index) {
    if (t.is_nat()) continue;
    if (first.is_nat() || t < first) first = t;
    if (last.is_nat() || t > last) last = t;
  }
  if (first.is_nat()) throw ValueError("cannot build a time grid: the table has no timestamp");
  check_unique(index);

  // Example: first 00:00, last 01:00 and a 10min step give 60/10 + 1 = 7 points. Integer division
  // drops any tail past the last whole step.
  const auto points = static_cast<std::size_t>((last - first).ns / step_length.ns) + 1;
  // Grid points that no row lands on keep kMissingRow, which take turns into a missing value in
  // every column.
  std::vector<std::size_t> source(points, Column::kMissingRow);
  for (std::size_t r = 0; r < index.size(); ++r) {
    if (index[r].is_nat()) continue;
    const std::int64_t offset = (index[r] - first).ns;
    // With a 10min step, a row at 00:05 falls between points and is dropped from the output.
    if (offset % step_length.ns != 0) continue;  // between grid points
    source[static_cast<std::size_t>(offset / step_length.ns)] = r;
  }

  std::vector<Timestamp> grid(points);
  for (std::size_t k = 0; k < points; ++k)
    grid[k] = Timestamp{first.ns + static_cast<std::int64_t>(k) * step_length.ns};

  Table out;
  // The index name and every column are carried over in the source's column order. Each column is
  // gathered row by row through source.
  out.set_index_labels(Column(std::move(grid)), df.index_name());
  for (std::size_t c = 0; c < df.num_columns(); ++c) {
    out.set_column(df.column_names()[c], df.column_at(c).take(source));
  }
  return out;
}

}  // namespace tessera::chartaid
