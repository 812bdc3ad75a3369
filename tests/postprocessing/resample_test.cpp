/*
 * Tests resample_timeseries_data. It groups observations by STATIONID, POINTID and ITEMID, bins
 * each group's times at a frequency, and aggregates OBSVALUE (mean by default). It returns
 * STARTDATE, OBSVALUE and the three keys under a default index. observations builds inputs with
 * STARTDATE as a plain column, and starts and texts format columns for comparison. The tests cover
 * key order by key type, every aggregation, bin alignment, rows dropped for incomplete keys or
 * times, empty input, text and float32 columns, and the order in which argument errors are
 * reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/postprocessing.hpp"

using tessera::Column;
using tessera::DType;
using tessera::Table;
using tessera::Timestamp;
using tessera::postprocessing::resample_timeseries_data;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A null station, point or item makes the row's key incomplete. value may be NaN or infinite.
struct Row {
  std::optional<std::string> time;  // nullopt: missing time
  std::optional<std::string> station;
  std::optional<std::string> point;
  std::optional<std::string> item;
  double value;
};

/// An observation table with STARTDATE as an ordinary column and an extra SAMPLERATE column.
Table observations(const std::vector<Row>& rows) {
  std::vector<Timestamp> times;
  std::vector<std::optional<std::string>> stations, points, items, rates;
  std::vector<double> values;
  for (const auto& r : rows) {
    // A missing time is stored as NaT.
    times.push_back(r.time ? tessera::parse_timestamp(*r.time) : tessera::NaT);
    stations.push_back(r.station);
    points.push_back(r.point);
    items.push_back(r.item);
    values.push_back(r.value);
    // Every row gets SAMPLERATE '02'. The output never keeps it, since the result has only the
    // five columns.
    rates.push_back(std::string("02"));
  }
  Table t;
  t.set_column("SAMPLERATE", Column::strings(rates));
  t.set_column("STARTDATE", Column(times));
  t.set_column("STATIONID", Column::strings(stations));
  t.set_column("POINTID", Column::strings(points));
  t.set_column("ITEMID", Column::strings(items));
  t.set_column("OBSVALUE", Column(values));
  return t;
}

std::vector<std::string> texts(const Table& t, const char* name) {
  std::vector<std::string> out;
  const auto& c = t.column(name).strings();
  // Null entries appear as <absent>, so a missing key is visible in a failed comparison.
  for (std::size_t i = 0; i < c.size(); ++i) out.emplace_back(c.value_or(i, "<absent>"));
  return out;
}

std::vector<std::string> starts(const Table& t) {
  std::vector<std::string> out;
  for (Timestamp s : t.column("STARTDATE").timestamps()) out.push_back(tessera::format_timestamp(s));
  return out;
}

// NaN is matched by isnan, since NaN never equals itself. ASSERT stops before indexing on a size
// mismatch, and EXPECT_DOUBLE_EQ absorbs rounding such as 7.0/3 against a computed mean.
void expect_values(const Table& t, const std::vector<double>& expected) {
  const auto& got = t.column("OBSVALUE").f64();
  ASSERT_EQ(got.size(), expected.size()) << t;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(expected[i])) EXPECT_TRUE(std::isnan(got[i])) << "row " << i << "\n" << t;
    else
      EXPECT_DOUBLE_EQ(got[i], expected[i]) << "row " << i << "\n" << t;
  }
}

// The message is compared exactly. Any other exception type escapes and fails the test.
void expect_value_error(const Table& df, const char* freq, const char* agg, const std::string& message) {
  try {
    resample_timeseries_data(df, freq, agg);
    ADD_FAILURE() << "no error for freq " << freq << ", agg " << agg;
  } catch (const tessera::ValueError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST(ResampleTimeseriesData, DailyMeansStationByStationInKeyOrder) {
  // Station 12001 comes first in the input and its rows are out of time order;
  // the output is ordered by key, then time.
  std::vector<Row> rows;
  // Days are written newest first and the stations interleaved, so the expected order can only
  // come from sorting.
  for (int day = 2; day >= 1; --day) {
    for (int m = 0; m < 3; ++m) {
      const std::string when = "2024-01-0" + std::to_string(day) + " 00:0" + std::to_string(m);
      rows.push_back({when, "12001", "1", "2311", 100.0 * day + m});
      rows.push_back({when, "11001", "1", "2311", 10.0 * day + m});
    }
  }
  const Table out = resample_timeseries_data(observations(rows), "D");
  EXPECT_EQ(out.column_names(), (std::vector<std::string>{"STARTDATE", "OBSVALUE", "STATIONID", "POINTID", "ITEMID"}));
  EXPECT_TRUE(out.has_default_index());
  EXPECT_EQ(starts(out), (std::vector<std::string>{"2024-01-01 00:00:00", "2024-01-02 00:00:00", "2024-01-01 00:00:00",
                                                   "2024-01-02 00:00:00"}));
  EXPECT_EQ(texts(out, "STATIONID"), (std::vector<std::string>{"11001", "11001", "12001", "12001"}));
  EXPECT_EQ(texts(out, "ITEMID"), (std::vector<std::string>(4, "2311")));
  // Station 11001 holds 10, 11, 12 on day 1 (mean 11) and 20, 21, 22 on day 2 (mean 21). Station
  // 12001 gives 101 and 201 the same way.
  expect_values(out, {11, 21, 101, 201});
}

TEST(ResampleTimeseriesData, SeriesOrderFollowsTheKindOfTheKeys) {
  // Interleaved rows of stations 2 and 10: texts order "10" before "2", numbers 2 before 10.
  const Table text_keys = observations({
      {"2024-01-01 01:00", "2", "1", "2311", 1},
      {"2024-01-01 01:00", "10", "1", "2311", 10},
      {"2024-01-02 01:00", "2", "1", "2311", 3},
      {"2024-01-02 01:00", "10", "1", "2311", 30},
      {"2024-01-02 02:00", "2", "1", "2311", 5},
      {"2024-01-02 02:00", "10", "1", "2311", 50},
  });
  // Station 10 has 10 on day 1, and 30 and 50 on day 2 (median 40). Station 2 gives 1 and 4.
  const Table by_text = resample_timeseries_data(text_keys, "D", "median");
  EXPECT_EQ(texts(by_text, "STATIONID"), (std::vector<std::string>{"10", "10", "2", "2"}));
  expect_values(by_text, {10, 40, 1, 4});

  Table number_keys = text_keys;
  // Integer keys sort numerically and stay integers in the output, while POINTID remains text.
  number_keys.set_column("STATIONID", Column(std::vector<std::int64_t>{2, 10, 2, 10, 2, 10}));
  const Table by_number = resample_timeseries_data(number_keys, "D", "median");
  EXPECT_EQ(by_number.column("STATIONID").i64(), (std::vector<std::int64_t>{2, 2, 10, 10}));
  EXPECT_EQ(texts(by_number, "POINTID"), (std::vector<std::string>(4, "1")));
  expect_values(by_number, {1, 4, 10, 40});
}

TEST(ResampleTimeseriesData, AggregationsAndEmptyBins) {
  // Day 1 holds 1, 4, NaN, 2; day 2 nothing; day 3 only a NaN; day 4 1 and infinity.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Table df = observations({
      {"2024-01-01 06:00", "1", "1", "2311", 1},
      {"2024-01-01 07:00", "1", "1", "2311", 4},
      {"2024-01-01 08:00", "1", "1", "2311", kNaN},
      {"2024-01-01 23:59:59", "1", "1", "2311", 2},
      {"2024-01-03 00:00", "1", "1", "2311", kNaN},
      {"2024-01-04 10:00", "1", "1", "2311", 1},
      {"2024-01-04 11:00", "1", "1", "2311", kInf},
  });
  struct Case {
    const char* agg;
    std::vector<double> expected;
  };
  // The day-1 mean skips NaN: (1+4+2)/3. An empty day and an all-NaN day give NaN for every
  // aggregation except sum, which gives 0. On day 4, min ignores infinity, while mean, median and
  // max keep it.
  const std::vector<Case> cases = {
      {"mean", {7.0 / 3, kNaN, kNaN, kInf}}, {"sum", {7, 0, 0, kInf}},    {"median", {2, kNaN, kNaN, kInf}},
      {"max", {4, kNaN, kNaN, kInf}},        {"min", {1, kNaN, kNaN, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.agg);
    const Table out = resample_timeseries_data(df, "D", c.agg);
    EXPECT_EQ(starts(out), (std::vector<std::string>{"2024-01-01 00:00:00", "2024-01-02 00:00:00",
                                                     "2024-01-03 00:00:00", "2024-01-04 00:00:00"}));
    expect_values(out, c.expected);
  }
  // Even count: the median is the mean of the middle two.
  const Table even = observations({{"2024-01-01 01:00", "1", "1", "2311", 5},
                                   {"2024-01-01 02:00", "1", "1", "2311", 1},
                                   {"2024-01-01 03:00", "1", "1", "2311", 2},
                                   {"2024-01-01 04:00", "1", "1", "2311", 9}});
  // Sorted, the values are 1, 2, 5, 9, and the middle pair 2 and 5 averages to 3.5.
  expect_values(resample_timeseries_data(even, "D", "median"), {3.5});
}

// Expected values of the next two tests: pandas, each series grouped by its key
// and resampled with `.resample(freq).agg(agg)` (default origin "start_day").

TEST(ResampleTimeseriesData, BinsAlignToMidnightAndStartAtTheFirstSample) {
  // 7-hour bins do not divide a day: they count from midnight of the first
  // day (00, 07, 14, 21, then 04 the next day), whatever the input order.
  const Table df = observations({
      {"2024-01-02 05:00", "1", "1", "2311", 8},
      {"2024-01-01 05:17", "1", "1", "2311", 1},
      {"2024-01-01 13:59:59.5", "1", "1", "2311", 3},
      {"2024-01-01 14:00", "1", "1", "2311", 5},
  });
  // 05:17 falls in 00:00–07:00 (sum 1), and 13:59:59.5 in 07:00–14:00 (3). 14:00 opens its own bin
  // (5). The 21:00 bin is empty, so its sum is 0, and 01-02 05:00 lands in the 04:00 bin (8).
  const Table out = resample_timeseries_data(df, "7h", "sum");
  EXPECT_EQ(starts(out), (std::vector<std::string>{"2024-01-01 00:00:00", "2024-01-01 07:00:00", "2024-01-01 14:00:00",
                                                   "2024-01-01 21:00:00", "2024-01-02 04:00:00"}));
  expect_values(out, {1, 3, 5, 0, 8});

  // Hourly bins run from the hour of the first sample (05:00), not from midnight:
  // 25 rows, 2024-01-01 05:00 .. 01-02 05:00.
  std::vector<double> hourly(25, kNaN);
  // Counting from 05:00: index 0 holds 05:17, index 8 (13:00) holds 13:59:59.5, index 9 (14:00)
  // holds 14:00, and index 24 holds 01-02 05:00. Every other hour is empty, hence NaN.
  hourly[0] = 1;
  hourly[8] = 3;
  hourly[9] = 5;
  hourly[24] = 8;
  // Four spellings of one hour must give the same result.
  for (const char* freq : {"H", "60min", "3600s", "1h"}) {
    SCOPED_TRACE(freq);
    const Table by_hour = resample_timeseries_data(df, freq);
    ASSERT_EQ(by_hour.num_rows(), 25u);
    EXPECT_EQ(starts(by_hour).front(), "2024-01-01 05:00:00");
    EXPECT_EQ(starts(by_hour)[9], "2024-01-01 14:00:00");
    EXPECT_EQ(starts(by_hour).back(), "2024-01-02 05:00:00");
    expect_values(by_hour, hourly);
  }
}

TEST(ResampleTimeseriesData, SevenMinuteBinsRunOnPastMidnightFromEachSeriesOwnDay) {
  // Station 1 starts at 23:50:30 on 01-01: its bins lie on 7-minute steps from
  // 01-01 00:00 and go on across midnight (23:48, 23:55, 00:02, ...). Station 2
  // starts on 01-02, so its bins count from 01-02 00:00.
  const Table df = observations({
      {"2024-01-01 23:50:30", "1", "1", "2311", 1},
      {"2024-01-01 23:54:59", "1", "1", "2311", 2},
      {"2024-01-01 23:55", "1", "1", "2311", 4},
      {"2024-01-02 00:20", "1", "1", "2311", 8},
      {"2024-01-02 00:05", "2", "1", "2311", 16},
      {"2024-01-02 00:06:59", "2", "1", "2311", 32},
      {"2024-01-02 00:07", "2", "1", "2311", 64},
  });
  // Station 1: 23:50:30 and 23:54:59 share the 23:48 bin (mean 1.5, sum 3), and 23:55 has its own
  // bin (4). 00:02 and 00:09 are empty, and 00:20 falls in 00:16 (8). Station 2: 00:05 and
  // 00:06:59 fall in 00:00 (mean 24, sum 48), and 00:07 in 00:07 (64).
  const std::vector<std::string> expected_starts = {"2024-01-01 23:48:00", "2024-01-01 23:55:00", "2024-01-02 00:02:00",
                                                    "2024-01-02 00:09:00", "2024-01-02 00:16:00", "2024-01-02 00:00:00",
                                                    "2024-01-02 00:07:00"};
  const Table means = resample_timeseries_data(df, "7min");
  EXPECT_EQ(starts(means), expected_starts);
  EXPECT_EQ(texts(means, "STATIONID"), (std::vector<std::string>{"1", "1", "1", "1", "1", "2", "2"}));
  expect_values(means, {1.5, 4, kNaN, kNaN, 8, 24, 64});
  const Table sums = resample_timeseries_data(df, "7min", "sum");
  EXPECT_EQ(starts(sums), expected_starts);
  expect_values(sums, {3, 4, 0, 0, 8, 48, 64});
}

TEST(ResampleTimeseriesData, IncompleteKeysAndMissingTimesAreDropped) {
  // The first two rows lack item or station, and the fourth lacks a time. Only 01:00 and 02:00
  // remain, giving a mean of 2.
  const Table df = observations({
      {"2024-01-01 00:00", "1", "1", std::nullopt, 50},
      {"2024-01-01 00:00", std::nullopt, "1", "2311", 60},
      {"2024-01-01 01:00", "1", "1", "2311", 1},
      {std::nullopt, "1", "1", "2311", 70},
      {"2024-01-01 02:00", "1", "1", "2311", 3},
  });
  const Table out = resample_timeseries_data(df, "D");
  EXPECT_EQ(texts(out, "STATIONID"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(texts(out, "ITEMID"), (std::vector<std::string>{"2311"}));
  expect_values(out, {2});
}

TEST(ResampleTimeseriesData, NothingToResampleGivesAnEmptyTableWithTheFiveColumns) {
  const Table only_incomplete = observations({{"2024-01-01 00:00", "1", "1", std::nullopt, 5}});
  const Table empty = observations({});
  // An empty input and one whose every row is dropped give the same empty result, with typed
  // columns.
  for (const Table* df : {&empty, &only_incomplete}) {
    const Table out = resample_timeseries_data(*df, "D", "median");
    EXPECT_EQ(out.num_rows(), 0u);
    EXPECT_EQ(out.column_names(),
              (std::vector<std::string>{"STARTDATE", "OBSVALUE", "STATIONID", "POINTID", "ITEMID"}));
    EXPECT_EQ(out.column("STARTDATE").dtype(), DType::timestamp);
    EXPECT_EQ(out.column("STATIONID").dtype(), DType::string);
  }
  // Bad arguments are still reported when there is nothing to resample.
  expect_value_error(empty, "D", "avg", "不支持的聚合方法，请选择'mean', 'sum', 'median', 'max', 'min'之一");
}

TEST(ResampleTimeseriesData, DateTextsAndFloat32Values) {
  Table df;
  df.set_column("STARTDATE", Column::strings({std::string("2024-01-01 10:00"), std::string("2024-01-02 10:00"),
                                              std::string("2024-01-01 11:00")}));
  df.set_column("STATIONID", Column::strings({std::string("1"), std::string("1"), std::string("1")}));
  df.set_column("POINTID", Column::strings({std::string("1"), std::string("1"), std::string("1")}));
  df.set_column("ITEMID", Column::strings({std::string("2311"), std::string("2311"), std::string("2311")}));
  // The float32 mean is formed in double and rounded back to float, and the column stays float32.
  // The exact vector comparison checks both.
  df.set_column("OBSVALUE", Column(std::vector<float>{0.1f, 2.0f, 0.2f}));
  const Table out = resample_timeseries_data(df, "D");
  EXPECT_EQ(starts(out), (std::vector<std::string>{"2024-01-01 00:00:00", "2024-01-02 00:00:00"}));
  ASSERT_EQ(out.column("OBSVALUE").dtype(), DType::float32);
  EXPECT_EQ(
      out.column("OBSVALUE").f32(),
      (std::vector<float>{static_cast<float>((static_cast<double>(0.1f) + static_cast<double>(0.2f)) / 2), 2.0f}));

  // An unparsable date text is a ValueError, unlike a missing time, which only drops its row.
  df.set_column("STARTDATE",
                Column::strings({std::string("2024-01-01"), std::string("yesterday"), std::string("2024-01-02")}));
  EXPECT_THROW(resample_timeseries_data(df, "D"), tessera::ValueError);
}

// Missing columns are checked first, and one is named even when OBSVALUE is also gone and freq and
// agg are bad. The frequency comes next, then the aggregation.
TEST(ResampleTimeseriesData, ErrorsInOrder) {
  const Table df = observations({{"2024-01-01 00:00", "1", "1", "2311", 5}});
  Table no_point = df;
  no_point.remove_column("POINTID");
  expect_value_error(no_point, "D", "mean", "缺少必要的列: POINTID");
  Table no_station_no_value = df;
  no_station_no_value.remove_column("OBSVALUE");
  no_station_no_value.remove_column("STATIONID");
  expect_value_error(no_station_no_value, "bad", "avg", "缺少必要的列: STATIONID");

  expect_value_error(df, "D", "avg", "不支持的聚合方法，请选择'mean', 'sum', 'median', 'max', 'min'之一");
  // Unknown unit, zero, empty, trailing number, fraction, negative and inner space are all
  // refused. With agg also bad, the frequency message still comes first.
  for (const char* freq : {"X", "3X", "0D", "", "D1", "1.5h", "-1D", "1 D"}) {
    expect_value_error(df, freq, "avg", std::string("Invalid frequency: ") + freq);
  }

  Table text_values = df;
  text_values.set_column("OBSVALUE", Column::strings({std::string("5")}));
  // Text values and numeric times are type errors, not value errors.
  EXPECT_THROW(resample_timeseries_data(text_values, "D"), tessera::TypeError);
  Table numeric_times = df;
  numeric_times.set_column("STARTDATE", Column(std::vector<double>{1.0}));
  EXPECT_THROW(resample_timeseries_data(numeric_times, "D"), tessera::TypeError);
}

}  // namespace
