/*
 * Tests split_lines, which turns line-form rows into one row per sample indexed by STARTDATE; each
 * line-form row holds a blank-separated text of samples beginning at its STARTDATE. The cases
 * cover the step chosen from the interval, how tokens parse to float32, and the stable time order
 * with missing times last. They also cover the single-value path for interval 86400 that converts
 * a mutable table in place, const and temporary inputs, independence from the thread count, and
 * errors for missing or mistyped columns. `line_table` builds each input, and `expect_values`
 * compares results while treating NaN as matching NaN.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tessera/cleaning.hpp"
#include "tessera/core.hpp"

using tessera::Column;
using tessera::DType;
using tessera::NaT;
using tessera::Table;
using tessera::Timestamp;
using tessera::cleaning::split_lines;

namespace {

// One input row; the station has a default, so most cases give only a start and a text.
struct Line {
  std::optional<std::string> start;  // nullopt: NaT
  std::optional<std::string> text;   // nullopt: absent
  std::string station = "12001";
};

/// A line-form table: STARTDATE, OBSVALUE, STATIONID, with int64 row labels.
Table line_table(const std::vector<Line>& lines) {
  std::vector<Timestamp> starts;
  std::vector<std::optional<std::string>> texts, stations;
  std::vector<std::int64_t> labels;
  for (const auto& l : lines) {
    starts.push_back(l.start ? tessera::parse_timestamp(*l.start) : NaT);
    texts.push_back(l.text);
    stations.push_back(l.station);
    // Labels 0, 1, 2, … give an int64 row index, which the tested outputs replace with a STARTDATE
    // index.
    labels.push_back(static_cast<std::int64_t>(labels.size()));
  }
  Table t;
  t.set_column("STARTDATE", Column(starts));
  t.set_column("OBSVALUE", Column::strings(texts));
  t.set_column("STATIONID", Column::strings(stations));
  t.set_index_labels(Column(labels));
  return t;
}

Timestamp ts(const char* text) { return tessera::parse_timestamp(text); }

std::vector<float> values(const Table& t) { return t.column("OBSVALUE").f32(); }

// NaN never equals NaN, so expected NaNs are checked with isnan; the whole table is printed on any
// mismatch.
void expect_values(const Table& t, const std::vector<float>& expected) {
  const auto got = values(t);
  ASSERT_EQ(got.size(), expected.size()) << t;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(expected[i])) EXPECT_TRUE(std::isnan(got[i])) << "row " << i << "\n" << t;
    else
      EXPECT_EQ(got[i], expected[i]) << "row " << i << "\n" << t;
  }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(SplitLines, StepUnitFollowsInterval) {
  struct Case {
    double interval;
    std::int64_t step_ns;
  };
  // Only 1, 60 and 3600 pick the second, minute and hour steps. 300 and 0.5 fall back to one
  // minute, and 1.0 matches 1.
  const Case cases[] = {
      {1, tessera::kNanosPerSecond},   {60, tessera::kNanosPerMinute},  {3600, tessera::kNanosPerHour},
      {300, tessera::kNanosPerMinute},  // any other interval advances a minute per sample
      {1.0, tessera::kNanosPerSecond}, {0.5, tessera::kNanosPerMinute},
  };
  for (const auto& c : cases) {
    Table df = line_table({{"2024-01-01 00:00:00", " 1.5 2.5 3.5 "}});
    const Table out = split_lines(df, c.interval);
    ASSERT_EQ(out.num_rows(), 3u) << c.interval;
    const auto& idx = out.time_index();
    for (std::int64_t k = 0; k < 3; ++k) {
      // Sample k lands at start + k * step; for example, interval 3600 puts the third value at
      // 02:00.
      EXPECT_EQ(idx[k].ns, ts("2024-01-01").ns + k * c.step_ns) << c.interval;
    }
    EXPECT_EQ(out.column("OBSVALUE").dtype(), DType::float32);
    expect_values(out, {1.5f, 2.5f, 3.5f});
  }
}

TEST(SplitLines, OutputShapeAndCallerTableKept) {
  Table df = line_table({{"2024-01-01", "1 2"}});
  df.set_column("ITEMID", Column::strings({"4112"}));
  const Table before = df;
  // The expanding path returns a new table and leaves df equal to its copy. The other columns keep
  // their order with OBSVALUE moved last, and STARTDATE becomes the index.
  const Table out = split_lines(df, 60);
  EXPECT_TRUE(df.equals(before)) << df;
  EXPECT_EQ(out.index_name(), "STARTDATE");
  EXPECT_EQ(out.column_names(), (std::vector<std::string>{"STATIONID", "ITEMID", "OBSVALUE"}));
  // Non-value columns repeat for each sample, so row 1 (the second sample) still carries the
  // line's ITEMID.
  EXPECT_EQ(out.column("ITEMID").strings().get(1), "4112");
  EXPECT_EQ(out.column("STATIONID").strings().get(0), "12001");
}

TEST(SplitLines, TokensAndMissingValues) {
  struct Case {
    const char* text;
    std::vector<float> expected;
  };
  // After stripping, tokens are split on single spaces only. A token that does not parse as a
  // float becomes NaN, and that includes the texts inf and nan.
  const Case cases[] = {
      {"1  3", {1.0f, kNaN, 3.0f}},  // two blanks: an empty token between
      {"1 NULL abc 2e1", {1.0f, kNaN, kNaN, 20.0f}},
      {"", {kNaN}},  // empty text: one missing sample at the start
      {"   ", {kNaN}},
      {"\t-0.25\r\n", {-0.25f}},  // surrounding white space is stripped
      {"1.5\t2", {kNaN}},         // only blanks separate samples
      {"0.1", {0.1f}},
      {"1e39", {std::numeric_limits<float>::infinity()}},  // beyond float32 range
      {"inf nan", {kNaN, kNaN}},
  };
  for (const auto& c : cases) {
    Table df = line_table({{"2024-01-01", c.text}});
    const Table out = split_lines(df, 60);
    SCOPED_TRACE(c.text);
    expect_values(out, c.expected);
    // The first sample always sits at the row's start, even when the text is empty.
    EXPECT_EQ(out.time_index()[0], ts("2024-01-01"));
  }
}

TEST(SplitLines, OverlappingRowsKeepAllSamplesInTimeOrder) {
  // Row A starts one minute before rows B and C, so its three samples interleave with theirs.
  Table df = line_table({
      {"2024-01-02 00:00", "5 6", "B"},
      {"2024-01-01 23:59", "1 2 3", "A"},
      {"2024-01-02 00:00", "7", "C"},
  });
  const Table out = split_lines(df, 60);
  ASSERT_EQ(out.num_rows(), 6u);
  const auto& idx = out.time_index();
  const std::vector<Timestamp> expected_times = {ts("2024-01-01 23:59"), ts("2024-01-02 00:00"),
                                                 ts("2024-01-02 00:00"), ts("2024-01-02 00:00"),
                                                 ts("2024-01-02 00:01"), ts("2024-01-02 00:01")};
  EXPECT_EQ(idx, expected_times);
  // Equal times keep the input row order.
  expect_values(out, {1, 5, 2, 7, 6, 3});
  const auto& st = out.column("STATIONID").strings();
  EXPECT_EQ(st.get(1), "B");
  EXPECT_EQ(st.get(2), "A");
  EXPECT_EQ(st.get(3), "C");
}

TEST(SplitLines, RowsWithoutTimeGoLast) {
  // An absent text gives one NaN sample without a time even though its row has a start, so it goes
  // last together with the timeless row's two samples.
  Table df = line_table({
      {"2024-01-01", std::nullopt, "absent"},
      {"2024-01-01", "1 2"},
      {std::nullopt, "8 9", "notime"},
  });
  const Table out = split_lines(df, 60);
  ASSERT_EQ(out.num_rows(), 5u);
  const auto& idx = out.time_index();
  EXPECT_EQ(idx[0], ts("2024-01-01 00:00"));
  EXPECT_EQ(idx[1], ts("2024-01-01 00:01"));
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(idx[i].is_nat());
  expect_values(out, {1, 2, kNaN, 8, 9});
  EXPECT_EQ(out.column("STATIONID").strings().get(2), "absent");
  EXPECT_EQ(out.column("STATIONID").strings().get(4), "notime");
}

TEST(SplitLines, DailyRowsConvertInPlace) {
  Table df = line_table({
      {"2024-01-03", "12.5"},
      {"2024-01-01", " 7 "},
      {"2024-01-02", "12.5 13"},
      {std::nullopt, "1"},
      {"2024-01-04", std::nullopt},
  });
  // With interval 86400 each text must be one number: " 7 " gives 7, "12.5 13" gives NaN, and an
  // absent text gives NaN. Rows are then sorted by start, with the timeless row last.
  const Table out = split_lines(df, 86400);
  // The call on the mutable df converts df itself, so df and the result are equal.
  EXPECT_TRUE(df.equals(out)) << df;
  EXPECT_EQ(out.index_name(), "STARTDATE");
  // OBSVALUE keeps its position when nothing is expanded.
  EXPECT_EQ(out.column_names(), (std::vector<std::string>{"OBSVALUE", "STATIONID"}));
  const std::vector<Timestamp> expected_times = {ts("2024-01-01"), ts("2024-01-02"), ts("2024-01-03"), ts("2024-01-04"),
                                                 NaT};
  EXPECT_EQ(out.time_index(), expected_times);
  expect_values(out, {7, kNaN, 12.5f, kNaN, 1});
}

TEST(SplitLines, ConstTablesAndTemporariesAreNeverChanged) {
  const Table daily = line_table({{"2024-01-02", "2"}, {"2024-01-01", "1"}});
  const Table before = daily;
  // A const table is copied before conversion, so daily keeps its unsorted rows while the result
  // is sorted.
  const Table out = split_lines(daily, 86400);
  EXPECT_TRUE(daily.equals(before)) << daily;
  EXPECT_EQ(out.time_index(), (std::vector<Timestamp>{ts("2024-01-01"), ts("2024-01-02")}));
  expect_values(out, {1, 2});

  // std::as_const keeps one's own table too, with the same result as the in-place call.
  Table mine = before;
  EXPECT_TRUE(split_lines(std::as_const(mine), 86400).equals(out));
  EXPECT_TRUE(mine.equals(before));
  EXPECT_TRUE(split_lines(mine, 86400).equals(out));
  EXPECT_TRUE(mine.equals(out));

  // A temporary, such as the table a fetch returns.
  expect_values(split_lines(line_table({{"2024-01-01", "1.5 2.5"}}), 60), {1.5f, 2.5f});
}

// The columns of a large split are built on several threads; the table must not depend on how many.
TEST(SplitLines, TheSameTableOnOneThreadOrMany) {
  std::string day;
  // One day of 1440 samples whose values cycle through 0.5 to 96.5 with period 97.
  for (int k = 0; k < 1440; ++k) day += (k ? " " : "") + std::to_string(k % 97) + ".5";
  std::vector<Line> lines;
  for (int d = 0; d < 60; ++d) {
    // Days 1 to 30 appear twice: the first 30 lines belong to station 12001 and the last 30 to
    // 12002. Each time therefore occurs on both stations, and the tie order must match across
    // thread counts.
    lines.push_back({"2024-01-" + std::string(d % 30 < 9 ? "0" : "") + std::to_string(d % 30 + 1), day,
                     d < 30 ? "12001" : "12002"});
  }
  Table df = line_table(lines);
  df.set_column("ITEMID", Column::strings(std::vector<std::optional<std::string>>(lines.size(), "4112")));
  df.set_column("POINTID", Column(std::vector<std::int64_t>(lines.size(), 3)));
  // Both runs split the same df; only the thread limit differs between them.
  tessera::set_thread_limit(1);
  const Table one = split_lines(df, 60);
  tessera::set_thread_limit(4);
  const Table many = split_lines(df, 60);
  tessera::set_thread_limit(0);
  ASSERT_EQ(one.num_rows(), 60u * 1440);
  // The int64 POINTID column is carried along like the string columns, and OBSVALUE still goes
  // last.
  EXPECT_EQ(many.column_names(), (std::vector<std::string>{"STATIONID", "ITEMID", "POINTID", "OBSVALUE"}));
  EXPECT_TRUE(one.equals(many));
}

TEST(SplitLines, DailyAcceptsNumericValues) {
  Table df;
  df.set_column("STARTDATE", Column(std::vector<Timestamp>{ts("2024-01-02"), ts("2024-01-01")}));
  df.set_column("OBSVALUE", Column(std::vector<double>{1.25, 2.5}));
  // On the daily path a numeric OBSVALUE is accepted and df is converted in place: sorted by
  // start, the values read 2.5 then 1.25 as float32.
  split_lines(df, 86400);
  expect_values(df, {2.5f, 1.25f});
}

TEST(SplitLines, BadInputFailsAndKeepsTheTable) {
  Table no_value = line_table({{"2024-01-01", "1"}});
  no_value.remove_column("OBSVALUE");
  Table no_start = line_table({{"2024-01-01", "1"}});
  no_start.remove_column("STARTDATE");
  Table text_start = line_table({{"2024-01-01", "1"}});
  text_start.set_column("STARTDATE", Column::strings({"2024-01-01"}));
  Table numeric_value = line_table({{"2024-01-01", "1"}});
  numeric_value.set_column("OBSVALUE", Column(std::vector<double>{1.0}));

  // Every bad table must throw on both the expanding and the daily path and stay equal to its
  // copy. A KeyError must name the missing column in its message.
  for (double interval : {60.0, 86400.0}) {
    for (Table* t : {&no_value, &no_start}) {
      const Table before = *t;
      try {
        split_lines(*t, interval);
        ADD_FAILURE() << "no error for\n" << before;
      } catch (const tessera::KeyError& e) {
        EXPECT_TRUE(e.key() == "OBSVALUE" || e.key() == "STARTDATE") << e.what();
        EXPECT_NE(std::string(e.what()).find(e.key()), std::string::npos);
      }
      EXPECT_TRUE(t->equals(before));
    }
    const Table before = text_start;
    EXPECT_THROW(split_lines(text_start, interval), tessera::TypeError);
    EXPECT_TRUE(text_start.equals(before));
  }
  // Expanding needs texts.
  const Table before = numeric_value;
  EXPECT_THROW(split_lines(numeric_value, 60), tessera::TypeError);
  EXPECT_TRUE(numeric_value.equals(before));
}

TEST(SplitLines, SampleTimeOutOfRangeIsAnError) {
  // The largest timestamp held as int64 nanoseconds falls at 2262-04-11 23:47:16.854…, so the
  // hourly sample at midnight already lies out of range and must raise ValueError.
  Table df = line_table({{"2262-04-11 23:00", "1 2 3"}});
  EXPECT_THROW(split_lines(df, 3600), tessera::ValueError);
}

TEST(SplitLines, HugeAndEmptyTables) {
  std::string day;
  // 86400 one-second samples per day, where each k with k % 100 == 7 is NULL. So sample 107 is
  // NaN, while sample 12345 of the second day reads 12345.
  for (int k = 0; k < 86400; ++k) {
    if (k) day += ' ';
    day += (k % 100 == 7) ? "NULL" : std::to_string(k);
  }
  Table df = line_table({{"2024-01-01", day}, {"2024-01-02", day}});
  const Table out = split_lines(df, 1);
  ASSERT_EQ(out.num_rows(), 2u * 86400);
  // The last sample of day 2 is its start plus 86399 s, which is 23:59:59.
  EXPECT_EQ(out.time_index().back(), ts("2024-01-02 23:59:59"));
  EXPECT_EQ(values(out)[86400 + 12345], 12345.0f);
  EXPECT_TRUE(std::isnan(values(out)[107]));

  Table none = line_table({});
  // An empty input still yields the output layout: STATIONID then OBSVALUE, with a STARTDATE
  // index.
  const Table empty = split_lines(none, 60);
  EXPECT_EQ(empty.num_rows(), 0u);
  EXPECT_EQ(empty.column_names(), (std::vector<std::string>{"STATIONID", "OBSVALUE"}));
  EXPECT_EQ(empty.index_name(), "STARTDATE");
}

// The sweep must order samples exactly as the plain method does: explode every
// row, then stably sort by time with missing times last.
TEST(SplitLines, MatchesPlainExplodeAndSort) {
  // A fixed seed keeps the 40 random rounds reproducible.
  std::mt19937 rng(42);
  for (int round = 0; round < 40; ++round) {
    // Rounds cycle through the intervals 1, 60, 3600 and 300; 300 uses the minute step like any
    // other interval.
    const double interval = std::vector<double>{1, 60, 3600, 300}[round % 4];
    const std::int64_t step = interval == 1      ? tessera::kNanosPerSecond
                              : interval == 3600 ? tessera::kNanosPerHour
                                                 : tessera::kNanosPerMinute;
    std::vector<Line> lines;
    const int rows = 1 + static_cast<int>(rng() % 12);
    for (int r = 0; r < rows; ++r) {
      Line l;
      // Kind 0 shifts the start off the grid by a third or two thirds of a step, kind 1 drops the
      // start, and kind 2 drops the text; the other kinds are plain.
      const int kind = static_cast<int>(rng() % 10);
      // Starts on and off the step grid, some missing.
      const std::int64_t start = ts("2024-01-01").ns + static_cast<std::int64_t>(rng() % 6) * step +
                                 (kind == 0 ? static_cast<std::int64_t>(rng() % 3) * step / 3 : 0);
      if (kind != 1) l.start = tessera::format_timestamp(Timestamp{start});
      if (kind != 2) {
        std::string text;
        const int n = static_cast<int>(rng() % 7);
        // The values r*100 + k are distinct within each row. n can be 0, giving an empty text that
        // must still yield one NaN sample.
        for (int k = 0; k < n; ++k) text += (k ? " " : "") + std::to_string(r * 100 + k);
        l.text = text;
      }
      // The station carries the row number, so each output row can be traced back to its input
      // row.
      l.station = std::to_string(r);
      lines.push_back(l);
    }
    Table df = line_table(lines);
    const Table out = split_lines(df, interval);

    struct Sample {
      Timestamp t;
      float v;
      std::string station;
    };
    std::vector<Sample> expected;
    for (std::size_t r = 0; r < lines.size(); ++r) {
      const Timestamp start = lines[r].start ? ts(lines[r].start->c_str()) : NaT;
      if (!lines[r].text) {
        expected.push_back({NaT, kNaN, lines[r].station});
        continue;
      }
      // Starting from one empty token reproduces the rule that an empty text gives one NaN sample.
      std::vector<std::string> tokens{""};
      for (char ch : tessera::strip_whitespace(*lines[r].text)) {
        if (ch == ' ') tokens.emplace_back();
        else
          tokens.back() += ch;
      }
      for (std::size_t k = 0; k < tokens.size(); ++k) {
        // In the reference, a row without a start puts all of its samples at NaT.
        const Timestamp t = start.is_nat() ? NaT : Timestamp{start.ns + static_cast<std::int64_t>(k) * step};
        expected.push_back({t, tokens[k].empty() ? kNaN : std::stof(tokens[k]), lines[r].station});
      }
    }
    // A NaT sorts after every real time, other samples sort by time, and stable_sort keeps input
    // order among ties.
    std::stable_sort(expected.begin(), expected.end(), [](const Sample& a, const Sample& b) {
      if (a.t.is_nat() != b.t.is_nat()) return b.t.is_nat();
      return a.t < b.t;
    });
    ASSERT_EQ(out.num_rows(), expected.size()) << df;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(out.time_index()[i], expected[i].t) << "round " << round << " row " << i << "\n" << out;
      EXPECT_EQ(out.column("STATIONID").strings().get(i), expected[i].station) << "round " << round << " row " << i;
      const float v = values(out)[i];
      if (std::isnan(expected[i].v)) EXPECT_TRUE(std::isnan(v));
      else
        EXPECT_EQ(v, expected[i].v);
    }
  }
}
