/*
 * Checks line_points, which turns an x and a y series into the list of indices to draw, writing
 * kPenUp where the line must lift. With no column map it keeps each finite point and breaks at the
 * others. With a PixelColumns map, runs of points that fall in one pixel column may be cut down to
 * their first, highest, lowest and last point, kept in order. The table of small cases pins these
 * rules one by one. The long noisy series then checks, column by column and piece by piece, that
 * the cut keeps exactly the extremes of every column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "../../src/figure/line_reduction.hpp"

namespace {

using tessera::figure::detail::kPenUp;
using tessera::figure::detail::line_points;
using tessera::figure::detail::PixelColumns;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Short name for the pen-up marker, so the expected lists can mix breaks in with ordinary indices.
constexpr std::size_t B = kPenUp;

TEST(LineReduction, KeepsWhatDrawsTheSame) {
  struct Case {
    const char* what;
    std::vector<double> x, y;
    std::optional<PixelColumns> columns;  // column of x: floor(x * scale + offset)
    std::vector<std::size_t> expected;
  };
  const PixelColumns one_column{1.0, 0.0, 1.0};
  // Trace of the one-column run: x 0.0 to 0.5 all floor to column 0, so index 0 (first), 1
  // (highest, 9), 2 (lowest, 1) and 5 (last) stay and 3 and 4 drop. x 1.0 and 1.5 both floor to
  // column 1 and are kept.
  const Case cases[] = {
      {"vector output keeps every finite point and breaks at the others",
       {0, 1, 2, 3, 4},
       {kNaN, 1, kInf, 2, 3},
       std::nullopt,
       {1, B, 3, 4}},
      {"no break first, last or twice in a row",
       {0, kNaN, kNaN, 3, 4, kNaN},
       {1, 1, 1, 1, 1, 1},
       std::nullopt,
       {0, B, 3, 4}},
      {"a run in one column keeps its first, highest, lowest and last point in order",
       {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 1.0, 1.5},
       {5, 9, 1, 7, 3, 4, 2, 2},
       one_column,
       {0, 1, 2, 5, 6, 7}},
      {"a point that is first and lowest is kept once",
       {0.0, 0.1, 0.2, 0.3, 0.4},
       {0, 3, 1, 2, 1},
       one_column,
       {0, 1, 4}},
      {"columns left of zero are floored, not truncated",
       {-0.6, -0.3, 0.0, 0.3, 0.6},
       {1, 2, 3, 4, 5},
       one_column,
       {0, 1, 2, 4}},
      {"a NaN ends the run and breaks the line",
       {0.0, 0.1, 0.2, 0.3, 0.4, 0.5},
       {1, 2, kNaN, 3, 0, 4},
       one_column,
       {0, 1, B, 3, 4, 5}},
      {"x out of order is drawn whole", {5, 4, 3, 2, 1, 0}, {0, 0, 0, 0, 0, 0}, one_column, {0, 1, 2, 3, 4, 5}},
      {"an x of minus infinity is out of order",
       {-kInf, 0.1, 0.2, 0.3, 0.4},
       {0, 0, 0, 0, 0},
       one_column,
       {1, 2, 3, 4}},
      {"four points or fewer per column are drawn whole", {0.0, 0.1, 0.2, 0.3}, {3, 1, 2, 0}, one_column, {0, 1, 2, 3}},
      {"only the points both x and y have count", {0, 1, 2}, {1, 2, 3, 4, 5}, std::nullopt, {0, 1, 2}},
  };
  std::vector<std::size_t> out{42};  // cleared by the call
  for (const Case& c : cases) {
    // A null map asks for vector output. out is reused from case to case, so anything left over
    // from the previous case would also fail the comparison.
    line_points(c.x, c.y, c.columns ? &*c.columns : nullptr, out);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST(LineReduction, LongNoisySeriesKeepsEveryColumnsExtremesAndGaps) {
  // 200 points per column over 500 columns, with gaps of NaN.
  const std::size_t n = 100000, gap_every = 9973, gaps = n / gap_every + 1;
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    // 200 points per unit of x; with one column per unit they cover columns 0 to 499.
    x[i] = static_cast<double>(i) * 0.005;
    // The first 40 indices of every 9973 are NaN: gaps start at 0, 9973, up to 99730, which makes
    // eleven gaps. The first one comes before any finite point.
    y[i] = (i % gap_every < 40) ? kNaN : noise(rng);
  }
  const PixelColumns columns{1.0, 0.0, 500.0};
  std::vector<std::size_t> out;
  line_points(x, y, &columns, out);
  // At most four points per column and piece, and a break per gap.
  EXPECT_LE(out.size(), 4 * (500 + gaps) + gaps);

  // Per (column, piece between breaks): the extremes of all points and of the kept ones.
  struct Extremes {
    double lo = kInf, hi = -kInf;
  };
  using Key = std::pair<long, int>;
  // Both maps key on (floor(x), piece). `all` is filled from every finite point and `kept` from
  // the returned indices.
  std::map<Key, Extremes> all, kept;
  int piece = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isnan(y[i])) {
      // A piece advances only on the first NaN after a finite point. So a 40-point gap counts
      // once, and the leading gap counts not at all, as the output writes no break first and none
      // twice.
      if (i > 0 && !std::isnan(y[i - 1])) ++piece;
      continue;
    }
    Extremes& e = all[{static_cast<long>(std::floor(x[i])), piece}];
    e.lo = std::min(e.lo, y[i]);
    e.hi = std::max(e.hi, y[i]);
  }
  piece = 0;
  std::size_t previous = 0;
  bool first = true;
  for (const std::size_t i : out) {
    // Each pen-up moves to the next piece. The piece numbers only line up with those counted above
    // if exactly one break is written per gap.
    if (i == B) {
      ++piece;
      continue;
    }
    // A kept index must never point at a NaN.
    ASSERT_FALSE(std::isnan(y[i]));
    if (!first) {
      ASSERT_GT(i, previous);  // in order, each once
    }
    first = false;
    previous = i;
    Extremes& e = kept[{static_cast<long>(std::floor(x[i])), piece}];
    e.lo = std::min(e.lo, y[i]);
    e.hi = std::max(e.hi, y[i]);
  }
  // The sizes are compared before kept[key] is looked up, so a lookup below cannot hide a missing
  // column by inserting it.
  ASSERT_EQ(kept.size(), all.size());
  for (const auto& [key, e] : all) {
    EXPECT_EQ(kept[key].lo, e.lo) << "column " << key.first;
    EXPECT_EQ(kept[key].hi, e.hi) << "column " << key.first;
  }
}

}  // namespace
