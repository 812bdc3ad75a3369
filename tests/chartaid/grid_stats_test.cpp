/*
 * Tests three plotting helpers: get_freq_str, reindex_df_by_interval and calculate_stats.
 * get_freq_str turns a spacing into a step string truncated to whole seconds, minutes, hours or a
 * day. reindex_df_by_interval puts a STARTDATE-indexed observation table on a regular time grid,
 * taking the step from the first SAMPLERATE value when it is a recognised ID and otherwise
 * measuring it from the data, with a debug line captured through LogCapture. Gaps become missing
 * values and may widen integer columns to float64. calculate_stats is expected to skip missing
 * values and give the mean, median, sample std, min, max and limits at mean ± multiplier × std.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.hpp"  // tests/support
#include "tessera/chartaid.hpp"
#include "tessera/core.hpp"

namespace chartaid = tessera::chartaid;
using tessera::Column;
using tessera::Duration;
using tessera::Table;
using tessera::Timestamp;
using tessera::journalkit::Level;
using tessera_test::LogCapture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The exact debug line expected whenever the step is measured from the data instead of taken from
// SAMPLERATE.
constexpr std::string_view kFallback = "DEBUG SAMPLERATE 列缺失或 ID 未识别，回退到动态计算频率";

Timestamp ts(const char* text) { return tessera::parse_timestamp(text); }

std::vector<Timestamp> times(std::initializer_list<const char*> texts) {
  std::vector<Timestamp> out;
  for (const char* t : texts) out.push_back(ts(t));
  return out;
}

/// An observation table indexed by STARTDATE: OBSVALUE (float32), STATIONID and
/// a counter column `N` (int64), row k holding the value k + 1.
Table series(const std::vector<Timestamp>& index) {
  std::vector<float> values;
  std::vector<std::optional<std::string>> stations;
  std::vector<std::int64_t> counter;
  for (std::size_t k = 0; k < index.size(); ++k) {
    values.push_back(static_cast<float>(k + 1));
    stations.push_back("12001");
    counter.push_back(static_cast<std::int64_t>(k + 1));
  }
  Table t;
  t.set_index_labels(Column(index), "STARTDATE");
  t.set_column("OBSVALUE", Column(values));
  t.set_column("STATIONID", Column::strings(stations));
  t.set_column("N", Column(counter));
  return t;
}

Table with_rate(Table t, Column rate) {
  t.set_column("SAMPLERATE", std::move(rate));
  return t;
}

std::vector<double> obsvalues(const Table& t) {
  // float32 and int64 columns are widened to double so that one comparison serves every type.
  const Column c = t.column("OBSVALUE").to_float64();
  return c.f64();
}

void expect_same(const std::vector<double>& got, const std::vector<double>& want, const Table& t) {
  ASSERT_EQ(got.size(), want.size()) << t;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) EXPECT_TRUE(std::isnan(got[i])) << "row " << i << "\n" << t;
    else
      EXPECT_EQ(got[i], want[i]) << "row " << i << "\n" << t;
  }
}

}  // namespace

TEST(GetFreqStr, StepOfSpacing) {
  // Steps truncate to a whole unit: 59.9 s gives 59s, 90 s 1min, 5400 s 1h, anything from a day up
  // 1D, half a second 0s, and a negative spacing keeps its sign.
  const struct {
    double seconds;
    const char* step;
  } cases[] = {
      {0.5, "0s"},  {30, "30s"},  {59.9, "59s"},  {60, "1min"},  {90, "1min"},      {600, "10min"}, {3599, "59min"},
      {3600, "1h"}, {5400, "1h"}, {86399, "23h"}, {86400, "1D"}, {2 * 86400, "1D"}, {-30, "-30s"},
  };
  for (const auto& c : cases) {
    // Seconds to nanoseconds, rounded so that 59.9 s becomes exactly 59 900 000 000 ns.
    const Duration d{static_cast<std::int64_t>(std::llround(c.seconds * 1e9))};
    EXPECT_EQ(chartaid::get_freq_str(d), c.step) << c.seconds;
  }
  // A missing spacing (NaT) gives a one-day step.
  EXPECT_EQ(chartaid::get_freq_str(Duration::NaT()), "1D");
}

TEST(ReindexDfByInterval, MissingMinuteBecomesARowOfMissingValues) {
  // 10:05 is missing; 10:02 comes before 10:01 in the table.
  const Table input = series(times({"2024-01-01 10:00", "2024-01-01 10:02", "2024-01-01 10:01", "2024-01-01 10:03",
                                    "2024-01-01 10:04", "2024-01-01 10:06"}));
  // Four spellings of the one-minute ID: "01", integer 1, double 1.0 and " 1.0 " with blanks; in
  // the last only the first value is valid, so only the first SAMPLERATE value is read.
  const Column rates[] = {Column::strings({"01", "01", "01", "01", "01", "01"}),
                          Column(std::vector<std::int64_t>(6, 1)), Column(std::vector<double>(6, 1.0)),
                          Column::strings({" 1.0 ", "x", "x", "x", "x", "x"})};
  for (const Column& rate : rates) {
    const Table df = with_rate(input, rate);
    LogCapture log(tessera::journalkit::plotting_logger(), Level::DEBUG);
    const Table out = chartaid::reindex_df_by_interval(df);
    // No log line means that the ID was recognised and no spacing was measured.
    EXPECT_TRUE(log.lines().empty()) << rate.text_at(0);

    EXPECT_EQ(out.time_index(), times({"2024-01-01 10:00", "2024-01-01 10:01", "2024-01-01 10:02", "2024-01-01 10:03",
                                       "2024-01-01 10:04", "2024-01-01 10:05", "2024-01-01 10:06"}));
    EXPECT_EQ(out.index_name(), "STARTDATE");
    EXPECT_EQ(out.column_names(), df.column_names());
    EXPECT_EQ(out.column("OBSVALUE").dtype(), tessera::DType::float32);
    // 10:02 (value 2) and 10:01 (value 3) swap into time order, the new 10:05 row is NaN, and
    // OBSVALUE stays float32.
    expect_same(obsvalues(out), {1, 3, 2, 4, 5, kNaN, 6}, out);
    // The counter cannot hold the gap as an integer.
    ASSERT_EQ(out.column("N").dtype(), tessera::DType::float64);
    expect_same(out.column("N").f64(), {1, 3, 2, 4, 5, kNaN, 6}, out);
    EXPECT_EQ(out.column("STATIONID").strings().get(4), "12001");
    // The added row has no station either: string columns get a missing entry.
    EXPECT_FALSE(out.column("STATIONID").strings().get(5).has_value());
    EXPECT_TRUE(df.equals(with_rate(input, rate))) << "input changed";
  }
}

TEST(ReindexDfByInterval, SampleRateIdChoosesTheStep) {
  // Samples two hours apart: the measured step would be 2h.
  const Table input = series(times({"2024-01-01 00:00", "2024-01-01 02:00", "2024-01-01 04:00"}));
  // Traced: "02" gives one-second steps over four hours, 4 × 3600 + 1 rows; "01" minutes, 241
  // rows; 60 hours, 5 rows; 90 a day, whose grid from 00:00 holds only 00:00. Unknown, missing or
  // NaN IDs fall back to the measured 2 h step, three rows, and log the fallback line.
  const struct {
    Column rate;
    std::size_t rows;
    std::int64_t step_ns;
    bool fallback;
  } cases[] = {
      {Column::strings({"02", "02", "02"}), 4 * 3600 + 1, tessera::kNanosPerSecond, false},
      {Column::strings({"01", "x", "x"}), 4 * 60 + 1, tessera::kNanosPerMinute, false},
      {Column(std::vector<std::int64_t>{60, 0, 0}), 5, tessera::kNanosPerHour, false},
      {Column(std::vector<float>{90.0f, 0, 0}), 1, 0, false},  // one day's grid holds only 00:00
      {Column::strings({"03", "01", "01"}), 3, 2 * tessera::kNanosPerHour, true},
      {Column::strings({std::nullopt, "01", "01"}), 3, 2 * tessera::kNanosPerHour, true},
      {Column(std::vector<double>{kNaN, 1, 1}), 3, 2 * tessera::kNanosPerHour, true},
  };
  for (const auto& c : cases) {
    LogCapture log(tessera::journalkit::plotting_logger(), Level::DEBUG);
    const Table out = chartaid::reindex_df_by_interval(with_rate(input, c.rate));
    const std::string id = c.rate.text_at(0);
    EXPECT_EQ(log.lines(), c.fallback ? std::vector<std::string>{std::string(kFallback)} : std::vector<std::string>{})
        << id;
    ASSERT_EQ(out.num_rows(), c.rows) << id;
    if (c.rows > 1) {
      // The step is read from the first two grid times.
      EXPECT_EQ((out.time_index()[1] - out.time_index()[0]).ns, c.step_ns) << id;
    }
    // Every grid starts at the first sample's time.
    EXPECT_EQ(out.time_index().front(), ts("2024-01-01 00:00")) << id;
  }
}

TEST(ReindexDfByInterval, MeasuredStepKeepsOnlySamplesOnTheGrid) {
  // Spacings 10, 10, 5, 15, 10, 5 minutes: the grid is 10 minutes from 10:00,
  // and it stops at 10:50, the last point before 10:55.
  const Table df = series(times({"2024-01-01 10:00", "2024-01-01 10:10", "2024-01-01 10:20", "2024-01-01 10:25",
                                 "2024-01-01 10:40", "2024-01-01 10:50", "2024-01-01 10:55"}));
  LogCapture log(tessera::journalkit::plotting_logger(), Level::DEBUG);
  const Table out = chartaid::reindex_df_by_interval(df);
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(kFallback)});
  // 10:25 (value 4) and 10:55 (value 7) are off the grid and dropped; 10:30 is a new, empty row.
  EXPECT_EQ(out.time_index(), times({"2024-01-01 10:00", "2024-01-01 10:10", "2024-01-01 10:20", "2024-01-01 10:30",
                                     "2024-01-01 10:40", "2024-01-01 10:50"}));
  expect_same(obsvalues(out), {1, 2, 3, kNaN, 5, 6}, out);
}

TEST(ReindexDfByInterval, ShortTablesAndDailyGrids) {
  // One row, no SAMPLERATE: the fallback minute grid holds that row alone.
  const Table one = series(times({"2024-05-01 08:30"}));
  const Table out_one = chartaid::reindex_df_by_interval(one);
  // A single row equals its own grid, so the table, dtypes included, comes back unchanged.
  EXPECT_TRUE(out_one.equals(one)) << out_one;

  // Daily samples at 08:00 stay at 08:00, with the missing day in between.
  const Table daily =
      with_rate(series(times({"2024-01-01 08:00", "2024-01-03 08:00"})), Column(std::vector<std::int64_t>{90, 90}));
  // ID 90 gives a daily step counted from the first time, so the grid keeps 08:00 rather than
  // midnight.
  const Table out = chartaid::reindex_df_by_interval(daily);
  EXPECT_EQ(out.time_index(), times({"2024-01-01 08:00", "2024-01-02 08:00", "2024-01-03 08:00"}));
  expect_same(obsvalues(out), {1, kNaN, 2}, out);
  // SAMPLERATE itself is a column like the others: missing on the new day.
  expect_same(out.column("SAMPLERATE").f64(), {90, kNaN, 90}, out);

  // A complete grid keeps integer columns integer.
  const Table full = series(times({"2024-01-01 00:00", "2024-01-01 00:01"}));
  // With no gap, nothing forces the integer counter to float64.
  EXPECT_EQ(chartaid::reindex_df_by_interval(full).column("N").dtype(), tessera::DType::int64);
}

TEST(ReindexDfByInterval, InputsWithoutAGridAreRefused) {
  Table no_time_index = series(times({"2024-01-01 00:00"}));
  no_time_index.reset_index();
  const struct {
    const char* what;
    Table df;
  } value_errors[] = {
      {"empty with SAMPLERATE", with_rate(series({}), Column::strings({}))},
      {"empty without SAMPLERATE", series({})},
      {"only missing times", series({tessera::NaT, tessera::NaT})},
      {"duplicate on the grid", with_rate(series(times({"2024-01-01 00:00", "2024-01-01 00:01", "2024-01-01 00:01"})),
                                          Column::strings({"01", "01", "01"}))},
      {"duplicate off the grid, unsorted",
       with_rate(series(times({"2024-01-01 00:02:30", "2024-01-01 00:00", "2024-01-01 00:01", "2024-01-01 00:02:30",
                               "2024-01-01 00:02"})),
                 Column::strings({"01", "01", "01", "01", "01"}))},
      // Measured steps that would drop every sample but the first.
      {"descending", series(times({"2024-01-01 00:03", "2024-01-01 00:02", "2024-01-01 00:01"}))},
      {"below a second",
       series({ts("2024-01-01"), ts("2024-01-01") + Duration{500'000'000}, ts("2024-01-01") + Duration::seconds(1)})},
  };
  // Empty or all-NaT tables, duplicate times on or off the grid, and measured steps that are
  // negative or below a second each raise ValueError; a table with no time index raises TypeError
  // instead.
  for (const auto& c : value_errors)
    EXPECT_THROW(chartaid::reindex_df_by_interval(c.df), tessera::ValueError) << c.what;
  EXPECT_THROW(chartaid::reindex_df_by_interval(no_time_index), tessera::TypeError);
}

TEST(CalculateStats, SummaryOfOneToFour) {
  const std::vector<Column> columns = {
      Column(std::vector<double>{1, 2, 3, 4}),
      Column(std::vector<float>{4, kNaN, 1, 3, 2}),  // missing values change nothing
      Column(std::vector<std::int64_t>{3, 1, 4, 2}),
  };
  for (const Column& c : columns) {
    Table df;
    df.set_column("OBSVALUE", c);
    df.set_column("OTHER", Column(std::vector<double>(c.size(), 100.0)));
    // With no column named, OBSVALUE is summarised and OTHER is ignored; the float32 NaN is
    // dropped, leaving 1 to 4 in every case.
    const chartaid::Stats s = chartaid::calculate_stats(df);
    const std::string kind(tessera::dtype_name(c.dtype()));
    EXPECT_DOUBLE_EQ(s.mean, 2.5) << kind;
    EXPECT_DOUBLE_EQ(s.median, 2.5) << kind;
    // Sample standard deviation: squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5, divided by n −
    // 1 = 3, square root 1.29099.
    EXPECT_NEAR(s.std, 1.2909944487358056, 1e-12) << kind;
    EXPECT_EQ(s.min, 1) << kind;
    EXPECT_EQ(s.max, 4) << kind;
    // Limits at mean ± 2 × std: 2.5 − 2.58199 = −0.08199 and 2.5 + 2.58199 = 5.08199, so the
    // default multiplier is 2.
    EXPECT_NEAR(s.lower_limit, -0.0819888974716112, 1e-12) << kind;
    EXPECT_NEAR(s.upper_limit, 5.081988897471611, 1e-12) << kind;
  }
}

TEST(CalculateStats, MultiplierColumnAndDegenerateColumns) {
  Table df;
  df.set_column("A", Column(std::vector<double>{5, 1, 9}));
  df.set_column("ONE", Column(std::vector<double>{kNaN, 7, kNaN}));
  df.set_column("NONE", Column(std::vector<double>{kNaN, kNaN, kNaN}));
  df.set_column("TEXT", Column::strings({"a", "b", "c"}));

  // Multiplier 0 puts both limits on the mean; the median of 5, 1, 9 is 5.
  const chartaid::Stats zero = chartaid::calculate_stats(df, "A", 0);
  EXPECT_EQ(zero.median, 5);
  EXPECT_EQ(zero.lower_limit, zero.mean);
  EXPECT_EQ(zero.upper_limit, zero.mean);
  const chartaid::Stats wide = chartaid::calculate_stats(df, "A", 1.5);
  EXPECT_DOUBLE_EQ(wide.upper_limit - wide.mean, 1.5 * 4.0);  // std of 1, 5, 9 is 4

  // A single value has no sample deviation (n − 1 = 0), so std and both limits are NaN while mean,
  // median, min and max are 7.
  const chartaid::Stats one = chartaid::calculate_stats(df, "ONE");
  EXPECT_EQ(one.mean, 7);
  EXPECT_EQ(one.median, 7);
  EXPECT_EQ(one.min, 7);
  EXPECT_EQ(one.max, 7);
  for (double v : {one.std, one.lower_limit, one.upper_limit}) EXPECT_TRUE(std::isnan(v));
  // With no values at all, every entry is NaN and nothing throws.
  for (const auto& [name, value] : chartaid::calculate_stats(df, "NONE").items())
    EXPECT_TRUE(std::isnan(value)) << name;

  // The default column is OBSVALUE; its absence raises a KeyError naming it, while a text column
  // raises TypeError.
  try {
    chartaid::calculate_stats(df);
    ADD_FAILURE() << "no error for a missing OBSVALUE";
  } catch (const tessera::KeyError& e) {
    EXPECT_EQ(e.key(), "OBSVALUE");
  }
  EXPECT_THROW(chartaid::calculate_stats(df, "TEXT"), tessera::TypeError);
}

TEST(CalculateStats, EntriesByNameInOrder) {
  Table df;
  df.set_column("OBSVALUE", Column(std::vector<double>{1, 2, 3, 4}));
  const chartaid::Stats s = chartaid::calculate_stats(df, "OBSVALUE", 1);
  std::vector<std::string> names;
  // items() and operator[] must agree entry by entry, in the fixed order checked below.
  for (const auto& [name, value] : s.items()) {
    names.emplace_back(name);
    EXPECT_EQ(s[name], value) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"mean", "median", "std", "min", "max", "lower_limit", "upper_limit"}));
  // With multiplier 1, the upper limit is exactly mean + std.
  EXPECT_EQ(s["upper_limit"], s.mean + s.std);
  EXPECT_THROW((void)s["average"], tessera::KeyError);
}
