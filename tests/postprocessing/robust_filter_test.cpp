/*
 * Checks fast_mad on hand-worked cases, and filter_with_fast_mad on plain series, a float span and
 * a Table, against fixed expectations and against a literal reference. The reference takes a
 * rolling median over complete centred windows and fills the other positions forward, then
 * backward. It then takes absolute deviations, takes a rolling fast_mad of those as the spread and
 * fills that the same way. Each sample whose deviation exceeds k times its spread is replaced by
 * the median. A seeded random test compares filter and reference position by position over many
 * windows and factors; the other tests pin ends, gaps, short series, exact thresholds, float
 * rounding, table copying and errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/postprocessing.hpp"

using tessera::Column;
using tessera::Table;
using tessera::postprocessing::fast_mad;
using tessera::postprocessing::filter_with_fast_mad;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Two NaNs count as equal, so positions the filter leaves missing match a missing expectation;
// infinities compare equal through ==.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void expect_series(const std::vector<double>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(same(got[i], expected[i])) << "position " << i << ": " << got[i] << " vs " << expected[i];
}

// --- a literal, per-window reference of the filter --------------------------

double naive_median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  // For even n the two middle values are averaged: {1, 2, 3, 4} gives (2 + 3) / 2 = 2.5.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// Rolling statistic on complete centred windows; NaN elsewhere.
template <class Stat>
std::vector<double> reference_rolling(const std::vector<double>& x, std::size_t w, Stat stat) {
  std::vector<double> out(x.size(), kNaN);
  // h is the offset from a window's start to its centre; for even w the centre sits right of the
  // middle, so with w = 4 position i reads i - 2 to i + 1.
  const std::size_t h = w / 2;
  // The last window ends at the series end; with 12 values and w = 5, i runs 2 to 9, and a series
  // shorter than w gets no window at all.
  for (std::size_t i = h; i + w <= x.size() + h; ++i) {
    std::vector<double> window(x.begin() + static_cast<std::ptrdiff_t>(i - h),
                               x.begin() + static_cast<std::ptrdiff_t>(i - h + w));
    // A window holding any NaN leaves its centre NaN, so one gap blanks every position whose
    // window touches it.
    if (std::none_of(window.begin(), window.end(), [](double d) { return std::isnan(d); })) out[i] = stat(window);
  }
  return out;
}

// Carries values forward over NaNs, then copies the first value backward over the leading NaNs; an
// all-NaN vector stays NaN.
void reference_fill(std::vector<double>& v) {
  double last = kNaN;
  for (double& d : v) {
    if (std::isnan(d)) d = last;
    else
      last = d;
  }
  const auto first = std::find_if(v.begin(), v.end(), [](double d) { return !std::isnan(d); });
  if (first != v.end()) std::fill(v.begin(), first, *first);
}

std::vector<double> reference_filter(const std::vector<double>& data, std::size_t w, double k) {
  auto median = reference_rolling(data, w, naive_median);
  reference_fill(median);
  std::vector<double> deviation(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) deviation[i] = std::abs(data[i] - median[i]);
  // The spread is fast_mad of the deviations over the same complete windows, so a missing data
  // sample also removes every spread window around it.
  auto spread = reference_rolling(deviation, w, [](const std::vector<double>& v) { return fast_mad(v); });
  reference_fill(spread);
  std::vector<double> out = data;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Strict > keeps a sample lying exactly on the threshold, and any comparison with NaN is
    // false, so missing data and positions with no fillable median or spread pass through
    // unchanged.
    if (deviation[i] > k * spread[i]) out[i] = median[i];
  }
  return out;
}

// --- fast_mad ---------------------------------------------------------------

TEST(FastMad, ScaledMedianOfAbsoluteDeviations) {
  struct Case {
    std::vector<double> x;
    double expected;
  };
  // Scaled means the median of the absolute deviations from the median, times 1.4826: in the first
  // case the deviations sort to 0 1 1 2 97 and their median is 1.
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 100}, 1.4826},  // median 3, deviations 2 1 0 1 97
      {{4, 1, 3, 2}, 1.4826},       // even: median 2.5, deviations 1.5 .5 .5 1.5
      {{7}, 0.0},
      {{1, 2, kInf}, 1.4826},   // an infinite value is an ordinary far value
      {{1, kInf, kInf}, kNaN},  // |inf - inf| is undefined
      {{1, kNaN, 3}, kNaN},
      {{}, kNaN},
  };
  for (const auto& c : cases) EXPECT_TRUE(same(fast_mad(c.x), c.expected)) << fast_mad(c.x);
}

// --- filter_with_fast_mad ---------------------------------------------------

TEST(FilterWithFastMad, ReplacesASpikeByTheLocalMedian) {
  std::vector<double> x(30, 10.0);
  x[15] = 100.0;
  expect_series(filter_with_fast_mad(x), std::vector<double>(30, 10.0));
}

TEST(FilterWithFastMad, EndsAreJudgedAgainstTheNearestCompleteWindow) {
  // A ramp: complete windows (w = 5) give median i at 2..9; the ends carry 2
  // backward and 9 forward, so the end samples deviate while the spread is 0.
  std::vector<double> x(12);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  expect_series(filter_with_fast_mad(x, 5), {2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9});
}

TEST(FilterWithFastMad, MissingSampleStaysMissingAndItsWindowsCarryValues) {
  // Every window holding position 10 is incomplete, so the spike at 12 is judged
  // against the median and spread carried from position 7.
  std::vector<double> x(40, 10.0);
  x[10] = kNaN;
  x[12] = 100.0;
  // A lone low spike far from the gap has complete windows of 10 around it and is replaced like
  // the high one.
  x[30] = -50.0;
  std::vector<double> expected(40, 10.0);
  expected[10] = kNaN;
  expect_series(filter_with_fast_mad(x, 5), expected);
}

TEST(FilterWithFastMad, SeriesWithoutACompleteWindowComesBackUnchanged) {
  const std::vector<double> short_series = {1, 2, 300, 4, 5, 6, 7, 8, 9, 10};
  expect_series(filter_with_fast_mad(short_series, 15), short_series);
  const std::vector<double> gappy = {1, kNaN, 300, 4, kNaN, 6};
  // With w = 3, every window centred at 1 to 4 includes the NaN at 1 or at 4, so no position is
  // judged.
  expect_series(filter_with_fast_mad(gappy, 3), gappy);
}

TEST(FilterWithFastMad, MatchesPerWindowReferenceOnRandomSeries) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> level(0, 6);  // few levels: many ties
  std::uniform_real_distribution<double> noise(-3, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<std::size_t> length(0, 240);
  // Windows beyond 64 values are searched rather than counted.
  const std::vector<std::size_t> windows = {1, 2, 3, 4, 5, 8, 15, 16, 31, 70, 101, 150};
  const std::vector<double> factors = {0.0, 0.5, 3.0, 5.0};
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = length(rng);
    const bool ties = round % 2 == 0;
    const int gaps = round % 3 == 0 ? 0 : 4;  // some series complete, so long windows fill
    std::vector<double> x(n);
    for (double& v : x) {
      const int p = percent(rng);
      // Each draw of 0..99 picks the value: below gaps a NaN, exactly 4 an infinity of random
      // sign, below 12 a spike within ±120, otherwise a level or noise. With gaps 0, draws 0 to 3
      // also become spikes.
      if (p < gaps) v = kNaN;
      else if (p == 4)
        v = percent(rng) < 50 ? kInf : -kInf;
      else if (p < 12)
        v = 40.0 * noise(rng);  // spikes
      else
        v = ties ? level(rng) : noise(rng);
    }
    // w cycles through the list each round while k changes every third round, so windows, factors,
    // ties and gaps meet in varied combinations.
    const std::size_t w = windows[static_cast<std::size_t>(round) % windows.size()];
    const double k = factors[static_cast<std::size_t>(round / 3) % factors.size()];
    const auto got = filter_with_fast_mad(x, static_cast<std::int64_t>(w), k);
    const auto expected = reference_filter(x, w, k);
    ASSERT_EQ(got.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(same(got[i], expected[i])) << "round " << round << " n " << n << " w " << w << " k " << k
                                             << " position " << i << ": " << got[i] << " vs " << expected[i];
    }
    compared += static_cast<int>(n);
  }
  EXPECT_GT(compared, 10000);
}

TEST(FilterWithFastMad, ASampleExactlyAtTheThresholdStays) {
  std::vector<double> x(41);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>((i * 7919) % 13);
  constexpr std::size_t kWindow = 5;
  auto median = reference_rolling(x, kWindow, naive_median);
  reference_fill(median);
  std::vector<double> deviation(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) deviation[i] = std::abs(x[i] - median[i]);
  auto spread = reference_rolling(deviation, kWindow, [](const std::vector<double>& v) { return fast_mad(v); });
  reference_fill(spread);

  // A factor that puts one sample's deviation exactly on the threshold.
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A zero deviation can never exceed its threshold, and a zero spread would need an infinite
    // factor, so both are skipped.
    if (!(deviation[i] > 0 && spread[i] > 0)) continue;
    double k = deviation[i] / spread[i];
    // deviation / spread times spread need not give back the deviation exactly, so k moves one
    // representable value at a time, up while the product is too small and down while it is too
    // large, for at most four steps.
    for (int step = 0; step < 4 && k * spread[i] != deviation[i]; ++step) {
      k = std::nextafter(k, k * spread[i] < deviation[i] ? kInf : 0.0);
    }
    if (k * spread[i] != deviation[i]) continue;
    EXPECT_EQ(filter_with_fast_mad(x, kWindow, k)[i], x[i]) << "position " << i;
    // One value below k, the same deviation lies strictly above the threshold, so the sample
    // becomes the median.
    EXPECT_EQ(filter_with_fast_mad(x, kWindow, std::nextafter(k, 0.0))[i], median[i]) << "position " << i;
    return;
  }
  FAIL() << "fixture has no sample that can sit on its threshold";
}

TEST(FilterWithFastMad, FloatSeriesTakesTheMedianRoundedToFloat) {
  std::vector<float> x(20, 0.1f);
  x[9] = 7.0f;
  x[10] = 0.3f;  // even window (4): the median of 0.1 0.1 7 0.3 is (0.1f + 0.3f) / 2 in double
  const auto got = filter_with_fast_mad(std::span<const float>(x), 4, 5.0);
  const double expected_double = (static_cast<double>(0.1f) + static_cast<double>(0.3f)) / 2;
  EXPECT_EQ(got[9], static_cast<float>(expected_double));
  EXPECT_EQ(got[0], 0.1f);
}

TEST(FilterWithFastMad, TableGetsAFilteredCopyOfObsvalue) {
  std::vector<float> values(30, 10.0f);
  values[15] = 100.0f;
  std::vector<tessera::Timestamp> times;
  for (int i = 0; i < 30; ++i)
    times.push_back(tessera::Timestamp::from_date(2024, 1, 1) + tessera::Duration::minutes(i));
  Table df;
  df.set_column("STATIONID", Column::strings(std::vector<std::optional<std::string>>(30, std::string("12001"))));
  df.set_column("OBSVALUE", Column(values));
  df.set_index_labels(Column(times), "STARTDATE");
  const Table before = df;

  // The result is a copy with only OBSVALUE filtered; the caller's table, the column order, the
  // other columns, the index and its name stay as they were, and float32 stays float32.
  const Table out = filter_with_fast_mad(df);
  EXPECT_TRUE(df.equals(before)) << "the caller's table changed";
  ASSERT_EQ(out.column("OBSVALUE").dtype(), tessera::DType::float32);
  EXPECT_EQ(out.column("OBSVALUE").f32(), std::vector<float>(30, 10.0f));
  EXPECT_EQ(out.column_names(), df.column_names());
  EXPECT_TRUE(out.column("STATIONID").equals(df.column("STATIONID")));
  EXPECT_TRUE(out.index()->equals(*df.index()));
  EXPECT_EQ(out.index_name(), "STARTDATE");

  // int64 values become float64, since a median can be fractional.
  Table ints;
  ints.set_column("OBSVALUE", Column(std::vector<std::int64_t>{1, 2, 9, 3, 4}));
  // w = 2 gives position 2 the window 1..2, holding 2 and 9, with median 5.5; k = 0 turns any
  // positive deviation into an outlier, so 9 becomes 5.5.
  const Table filtered = filter_with_fast_mad(ints, 2, 0.0);
  EXPECT_EQ(filtered.column("OBSVALUE").dtype(), tessera::DType::float64);
  EXPECT_EQ(filtered.column("OBSVALUE").f64()[2], 5.5);
}

TEST(FilterWithFastMad, Errors) {
  Table no_values;
  no_values.set_column("VALUE", Column(std::vector<double>{1, 2, 3}));
  EXPECT_THROW(filter_with_fast_mad(no_values), tessera::KeyError);

  Table texts;
  texts.set_column("OBSVALUE", Column::strings({std::string("1.5")}));
  EXPECT_THROW(filter_with_fast_mad(texts), tessera::TypeError);

  const std::vector<double> x = {1, 2, 3};
  EXPECT_THROW(filter_with_fast_mad(x, 0), tessera::ValueError);
  EXPECT_THROW(filter_with_fast_mad(x, -15), tessera::ValueError);
}

}  // namespace
