#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rolling_mean.hpp"  // src/yearview

using tessera::yearview::detail::centered_rolling_mean;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<double> smooth(const std::vector<double>& in, std::size_t window) {
  std::vector<double> out(in.size(), -1.0);
  centered_rolling_mean(in, window, out);
  return out;
}

}  // namespace

// Expected values: pandas Series.rolling(window, center=True).mean() on the same input.
TEST(RollingMean, CentredWindowsWithGapsAtTheEndsAndAroundMissingValues) {
  struct Case {
    std::string name;
    std::vector<double> in;
    std::size_t window;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"odd window", {10, 11, 12, 13, 14, 15, 16}, 5, {kNaN, kNaN, 12, 13, 14, kNaN, kNaN}},
      // An even window reaches one sample further back than forward.
      {"even window", {1, 2, 3, 4, 5, 6, 7, 8}, 4, {kNaN, kNaN, 2.5, 3.5, 4.5, 5.5, 6.5, kNaN}},
      {"missing value", {1, 2, kNaN, 4, 5, 6, 7, 8, 9, 10}, 3, {kNaN, kNaN, kNaN, kNaN, 5, 6, 7, 8, 9, kNaN}},
      {"infinity", {1, kInf, 3, 4, 5}, 3, {kNaN, kNaN, kNaN, 4, kNaN}},
      {"window of one", {1, kNaN, 3}, 1, {1, kNaN, 3}},
      {"window as long as the series", {1, 2, 6}, 3, {kNaN, 3, kNaN}},
      {"series shorter than the window", {1, 2}, 3, {kNaN, kNaN}},
      {"empty", {}, 5, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = smooth(c.in, c.window);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t j = 0; j < got.size(); ++j) {
      if (std::isnan(c.expected[j])) {
        EXPECT_TRUE(std::isnan(got[j])) << c.name << " at " << j << ": " << got[j];
      } else {
        EXPECT_DOUBLE_EQ(got[j], c.expected[j]) << c.name << " at " << j;
      }
    }
  }
}

// A sliding sum must not drift over a long series of large values with small
// changes: every window is checked against its own sum taken afresh.
TEST(RollingMean, LongSeriesMatchesEachWindowSummedAfresh) {
  constexpr std::size_t kSamples = 87'600;
  constexpr std::size_t kWindow = 24;
  std::mt19937_64 rng(7);
  std::normal_distribution<double> noise(0.0, 0.01);
  std::vector<double> in(kSamples);
  for (std::size_t k = 0; k < kSamples; ++k) in[k] = 1.0e6 + (k % 1000 == 0 ? 5.0e5 : 0.0) + noise(rng);
  const std::vector<double> got = smooth(in, kWindow);
  double worst = 0.0;
  for (std::size_t j = kWindow / 2; j + kWindow - kWindow / 2 <= kSamples; ++j) {
    long double sum = 0;
    for (std::size_t k = j - kWindow / 2; k < j - kWindow / 2 + kWindow; ++k) sum += in[k];
    worst = std::max(worst, std::abs(got[j] - static_cast<double>(sum / kWindow)));
  }
  EXPECT_LT(worst, 1e-9);  // the values are about 1e6, whose unit in the last place is 1.2e-10
}
