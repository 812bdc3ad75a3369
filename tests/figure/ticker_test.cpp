/*
 * Checks tick placement and labelling: MaxNLocator's round steps for a view and axis length,
 * AutoDateLocator's calendar unit and interval by span, RRuleLocator and MonthLocator ticks on
 * calendar boundaries, the date2num and num2date mapping, and the labels and offsets produced by
 * ScalarFormatter, FuncFormatter, FixedFormatter and DateFormatter. Every locator test builds its
 * TickContext through view, and several keep only ticks inside the view because locators may
 * return ticks just outside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessera/core/time_text.hpp"
#include "tessera/figure.hpp"

namespace {

using namespace tessera;
using namespace tessera::figure;

// Builds a TickContext for lo..hi; length in points defaults to 0 and vertical to false.
// MaxNLocator() without a bin count uses the length to decide how many intervals fit.
TickContext view(double lo, double hi, double length = 0.0, bool vertical = false) {
  TickContext c;
  c.vmin = lo;
  c.vmax = hi;
  c.length_points = length;
  c.vertical = vertical;
  return c;
}

TEST(MaxNLocator, PicksNiceStepsCoveringTheView) {
  struct Case {
    double lo, hi;
    int nbins;
    std::vector<double> expected;
  };
  // Each case lists every returned tick, including ones just outside the view: 0..97 with 9 bins
  // ends at 100, -3.3..7.1 starts at -5; steps are 0.2, 20, 5, 0.25 and 0.1.
  const Case cases[] = {
      {0.0, 1.0, 5, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}},
      {0.0, 97.0, 9, {0, 20, 40, 60, 80, 100}},
      {-3.3, 7.1, 4, {-5.0, 0.0, 5.0, 10.0}},
      {0.0, 0.9, 4, {0.0, 0.25, 0.5, 0.75, 1.0}},
      {1000.0, 1000.4, 4, {1000.0, 1000.1, 1000.2, 1000.3, 1000.4}},
  };
  for (const Case& c : cases) {
    const auto ticks = MaxNLocator(c.nbins).tick_values(view(c.lo, c.hi));
    ASSERT_EQ(ticks.size(), c.expected.size()) << c.lo << ".." << c.hi;
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.expected[i], 1e-9) << c.lo << ".." << c.hi;
  }
}

TEST(MaxNLocator, AutoCountFollowsAxisLengthAndKeepsTwoTicksOnShortAxes) {
  // A long x axis gets the most intervals, a 60-point y axis still two labelled ticks.
  const auto wide = MaxNLocator().tick_values(view(0, 100, 600));
  // 600 points allow at most nine intervals, and 0..100 then takes a step of 20, giving six ticks.
  EXPECT_EQ(wide, (std::vector<double>{0, 20, 40, 60, 80, 100}));  // at most 9 intervals
  const auto shortv = MaxNLocator().tick_values(view(-1.1, 1.1, 60, true));
  int in_view = 0;
  // Ticks may lie outside the view, so only those inside are counted.
  for (double v : shortv) in_view += v >= -1.1 && v <= 1.1;
  EXPECT_GE(in_view, 2);
  // A degenerate view gets ticks around the value instead of nothing.
  EXPECT_FALSE(MaxNLocator().tick_values(view(5, 5)).empty());
}

TEST(AutoDateLocator, ChoosesUnitAndIntervalBySpan) {
  struct Case {
    const char* lo;
    const char* hi;
    DateUnit unit;
    int interval;
    const char* format;
  };
  // Spans from 10 seconds to 30 years; unit and interval grow with the span, and the label format
  // follows the chosen step.
  const Case cases[] = {
      {"2024-01-01 00:00:00", "2024-01-01 00:00:10", DateUnit::Second, 1, "%H:%M:%S"},
      {"2024-01-01 00:00", "2024-01-01 02:00", DateUnit::Minute, 15, "%H:%M"},
      {"2024-01-01", "2024-01-04", DateUnit::Hour, 12, "%H:%M"},
      {"2024-01-01", "2024-03-01", DateUnit::Day, 7, "%Y-%m-%d"},
      {"2021-01-01", "2024-01-01", DateUnit::Month, 4, "%Y-%m"},
      {"1990-01-01", "2020-01-01", DateUnit::Year, 4, "%Y"},
  };
  for (const Case& c : cases) {
    const double lo = date2num(parse_timestamp(c.lo)), hi = date2num(parse_timestamp(c.hi));
    const RRuleLocator rule = AutoDateLocator().choose(lo, hi);
    EXPECT_EQ(rule.unit(), c.unit) << c.lo << " .. " << c.hi;
    EXPECT_EQ(rule.interval(), c.interval) << c.lo << " .. " << c.hi;
    // format_for_step takes the rule's step in days.
    EXPECT_EQ(AutoDateFormatter::format_for_step(rule.step_days()), c.format) << c.lo << " .. " << c.hi;
  }
  // Under a second: sub-second ticks, labelled with microseconds.
  const double t = date2num(parse_timestamp("2024-01-01"));
  // Half a second is 0.5/86400 in date2num's day units.
  EXPECT_EQ(AutoDateLocator().choose(t, t + 0.5 / 86400).unit(), DateUnit::Microsecond);
}

TEST(DateLocators, TicksFallOnCalendarBoundaries) {
  auto labels = [](const Locator& loc, const char* lo, const char* hi, const char* fmt) {
    // Ticks outside lo..hi are dropped before formatting.
    const auto values = loc.tick_values(view(date2num(parse_timestamp(lo)), date2num(parse_timestamp(hi))));
    std::vector<std::string> out;
    for (double v : values)
      if (v >= date2num(parse_timestamp(lo)) && v <= date2num(parse_timestamp(hi)))
        out.push_back(format_timestamp(num2date(v), fmt));
    return out;
  };
  // Weekly ticks restart every month (no 29th right before the 1st).
  EXPECT_EQ(labels(RRuleLocator(DateUnit::Day, 7), "2024-01-20", "2024-02-16", "%m-%d"),
            (std::vector<std::string>{"01-22", "02-01", "02-08", "02-15"}));
  // Three-month steps land on January, April, July and October.
  EXPECT_EQ(labels(RRuleLocator(DateUnit::Month, 3), "2023-12-01", "2024-12-31", "%Y-%m"),
            (std::vector<std::string>{"2024-01", "2024-04", "2024-07", "2024-10"}));
  // Six-hour steps fall on hours divisible by six, starting after the 01:00 view start.
  EXPECT_EQ(labels(RRuleLocator(DateUnit::Hour, 6), "2024-01-01 01:00", "2024-01-02 01:00", "%d %H"),
            (std::vector<std::string>{"01 06", "01 12", "01 18", "02 00"}));
  EXPECT_EQ(labels(MonthLocator(), "2024-10-15", "2025-02-10", "%Y-%m-%d"),
            (std::vector<std::string>{"2024-11-01", "2024-12-01", "2025-01-01", "2025-02-01"}));
  // Day 31 falls back to the month's last day.
  EXPECT_EQ(labels(MonthLocator(31), "2024-01-15", "2024-03-31", "%m-%d"),
            (std::vector<std::string>{"01-31", "02-29", "03-31"}));
}

TEST(Dates, Date2NumRoundTrips) {
  // date2num counts days from 1970-01-01 00:00, so noon on the next day is 1.5.
  EXPECT_DOUBLE_EQ(date2num(parse_timestamp("1970-01-02 12:00")), 1.5);
  EXPECT_TRUE(std::isnan(date2num(Timestamp::NaT())));
  const Timestamp t = parse_timestamp("2024-02-29 13:45:07.250");
  // The round trip must be exact, milliseconds included.
  EXPECT_EQ(num2date(date2num(t)), t);
  EXPECT_TRUE(num2date(std::nan("")).is_nat());
}

TEST(ScalarFormatter, UsesTheDecimalsTheTicksNeed) {
  struct Case {
    std::vector<double> values;
    std::vector<std::string> labels;
    std::string offset;
  };
  // Labels use the fewest decimals that tell the ticks apart, the same count for all; negative
  // zero prints as 0.0; a large common power of ten, or a shared large offset, moves into
  // offset_text.
  const Case cases[] = {
      {{0.0, 0.5, 1.0, 1.5}, {"0.0", "0.5", "1.0", "1.5"}, ""},
      {{0, 20, 40}, {"0", "20", "40"}, ""},
      {{-50.0, 0.0, 56.1}, {"-50.0", "0.0", "56.1"}, ""},
      {{0.001, 0.002, 0.003}, {"0.001", "0.002", "0.003"}, ""},
      {{-0.0, 2.5}, {"0.0", "2.5"}, ""},
      {{1e6, 2e6, 3e6}, {"1", "2", "3"}, "$\\times10^{6}$"},
      {{100000.1, 100000.2, 100000.3}, {"0.1", "0.2", "0.3"}, "+100000"},
  };
  for (const Case& c : cases) {
    // A fresh formatter per case, since offset_text reports what the last format_ticks call chose.
    ScalarFormatter f;
    EXPECT_EQ(f.format_ticks(c.values, nullptr), c.labels);
    EXPECT_EQ(f.offset_text(), c.offset);
  }
}

TEST(Formatters, CallerFunctionAndFixedLabels) {
  std::vector<std::pair<double, int>> calls;
  FuncFormatter f([&](double v, int pos) {
    calls.emplace_back(v, pos);
    return std::to_string(static_cast<int>(v)) + "mm";
  });
  EXPECT_EQ(f.format_ticks({5, 10}, nullptr), (std::vector<std::string>{"5mm", "10mm"}));
  // The callback receives each value together with its index.
  EXPECT_EQ(calls, (std::vector<std::pair<double, int>>{{5, 0}, {10, 1}}));
  // Values past the end of the fixed list get empty labels.
  EXPECT_EQ(FixedFormatter({"a", "b"}).format_ticks({0, 1, 2}, nullptr), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(DateFormatter("%m-%d").format(date2num(parse_timestamp("2024-03-05")), 0), "03-05");
}

}  // namespace

namespace {

TEST(MaxNLocator, OneBinAcrossZeroStillGivesRoundTicks) {
  // One bin across zero: the step of 100000 puts three round ticks inside the view.
  std::vector<double> in_view;
  for (double v : tessera::figure::MaxNLocator(1).tick_values(view(-134568.0, 109876.0)))
    if (v >= -134568.0 && v <= 109876.0) in_view.push_back(v);
  EXPECT_EQ(in_view, (std::vector<double>{-100000.0, 0.0, 100000.0}));
}

}  // namespace

namespace {

TEST(MaxNLocator, VeryShortAxisAwayFromZeroGetsTwoTicks) {
  // One bin on a 40-point panel of values near 1520.
  const auto ticks = tessera::figure::MaxNLocator().tick_values(view(1512.5, 1527.5, 40, true));
  std::vector<double> in_view;
  for (double v : ticks)
    if (v >= 1512.5 && v <= 1527.5) in_view.push_back(v);
  EXPECT_EQ(in_view, (std::vector<double>{1515.0, 1520.0, 1525.0}));
}

}  // namespace
