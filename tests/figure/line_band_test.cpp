// A long solid line on a raster is filled as the band its stroke covers:
// what it paints must be what a stroke of the same width paints.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "raster.hpp"
#include "tessera/figure.hpp"

namespace {

using namespace tessera::figure;
using tessera::figure::test_support::decode;
using tessera::figure::test_support::Pixels;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 400 x 200 pixels with one data unit per pixel: x from 0 to 400, y from 0 (bottom) to 200.
constexpr int kWidth = 400, kHeight = 200;
constexpr double kLineWidth = 3.0;                      // points
constexpr double kWidthPx = kLineWidth * 100.0 / 72.0;  // at 100 dpi
// 100 points per pixel column: far more than the columns, so the band is used.
constexpr std::size_t kPoints = 40000;

Pixels draw(const std::vector<double>& x, const std::vector<double>& y, const DrawOptions& opts) {
  rc_params().reset();
  auto fig = tessera::figure::figure({.figsize = std::pair{4.0, 2.0}});
  Axes& ax = fig->add_subplot();
  fig->subplots_adjust(0.0, 0.0, 1.0, 1.0);
  ax.axis_on = false;
  DrawOptions o = opts;
  o.set("color", std::string("black")).set("linewidth", kLineWidth);
  ax.plot(x, y, "", o);
  ax.set_xlim(0, kWidth);
  ax.set_ylim(0, kHeight);
  return decode(fig->print_to_string("png", {.dpi = 100.0}));
}

std::vector<double> xs() {
  std::vector<double> x(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) x[i] = static_cast<double>(i) * kWidth / kPoints;
  return x;
}

// Ink of black on white in column c: the pixels covered, summed down the column.
double ink(const Pixels& p, int c) {
  double sum = 0;
  for (int r = 0; r < p.h; ++r) sum += (255.0 - p.channel(c, r, 2)) / 255.0;
  return sum;
}

// The ink-weighted middle row of column c, in pixels from the top.
double middle(const Pixels& p, int c) {
  double sum = 0, moment = 0;
  for (int r = 0; r < p.h; ++r) {
    const double a = (255.0 - p.channel(c, r, 2)) / 255.0;
    sum += a;
    moment += a * (r + 0.5);
  }
  return moment / sum;
}

TEST(LongLineBand, StraightLinesKeepTheirWidthAndPlace) {
  // A stroke w wide along a line of slope s covers w * sqrt(1 + s^2) of each column.
  struct Case {
    double slope;
    double first, last;  // x of the first and last point; the view is 0 to 400
    std::size_t points;
  };
  const Case cases[] = {
      {0.0, 0, 400, kPoints},
      {0.5, 0, 400, kPoints},
      {1.0, 0, 400, kPoints},
      {3.0, 0, 400, kPoints},
      // Far more points than columns, but 10 pixels apart in a view that
      // shows a tenth of them: long segments that reach in from outside.
      {0.25, -18000, 22000, 4001},
  };
  for (const Case& k : cases) {
    std::vector<double> x(k.points), y(k.points);
    for (std::size_t i = 0; i < k.points; ++i) {
      x[i] = k.first + (k.last - k.first) * static_cast<double>(i) / static_cast<double>(k.points - 1);
      y[i] = 100.0 + k.slope * (x[i] - 200.0);
    }
    const Pixels p = draw(x, y, {});
    ASSERT_EQ(p.w, kWidth);
    ASSERT_EQ(p.h, kHeight);
    const double expected = kWidthPx * std::sqrt(1 + k.slope * k.slope);
    // Columns where the whole band is in the picture.
    const int reach = std::min(190, static_cast<int>((80.0 - expected) / std::max(k.slope, 0.01)));
    for (int c = 200 - reach; c < 200 + reach; ++c) {
      EXPECT_NEAR(ink(p, c), expected, 0.3) << "slope " << k.slope << " column " << c;
      EXPECT_NEAR(middle(p, c), kHeight - (100.0 + k.slope * (c + 0.5 - 200.0)), 0.2)
          << "slope " << k.slope << " column " << c;
    }
  }
}

TEST(LongLineBand, GapsWiderThanTheLineStayGaps) {
  // A flat line at y = 100 missing one point in 37 all along, and every
  // point from x = 250 to 260: the single points are far narrower than
  // the line, which stays whole; the wide gap stays open but for the
  // square caps reaching half the line width into it.
  const std::vector<double> x = xs();
  std::vector<double> y(kPoints, 100.0);
  for (std::size_t i = 0; i < kPoints; ++i)
    if (i % 37 == 0 || (x[i] >= 250.0 && x[i] < 260.0)) y[i] = kNaN;
  const Pixels p = draw(x, y, {});
  ASSERT_EQ(p.w, kWidth);
  const double last = 250.0 - kWidth / static_cast<double>(kPoints), first = 260.0;
  for (int c = 5; c < 395; ++c) {
    if (c + 1 <= last + kWidthPx / 2 || c >= first - kWidthPx / 2) {
      EXPECT_NEAR(ink(p, c), kWidthPx, 0.3) << "column " << c;
    } else if (c >= last + kWidthPx / 2 && c + 1 <= first - kWidthPx / 2) {
      EXPECT_EQ(ink(p, c), 0.0) << "column " << c;
    }
  }
}

TEST(LongLineBand, TranslucentLinePaintsEachPixelOnce) {
  // A noisy line at half alpha: where the line overlaps itself a pixel is
  // still covered once, so nothing is darker than half black on white.
  const std::vector<double> x = xs();
  std::vector<double> y(kPoints);
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0.0, 6.0);
  for (std::size_t i = 0; i < kPoints; ++i)
    y[i] = (i % 500 == 0) ? kNaN : 100.0 + 40.0 * std::sin(x[i] / 15.0) + noise(rng);
  const Pixels p = draw(x, y, {{"alpha", 0.5}});
  ASSERT_EQ(p.w, kWidth);
  int darkest = 255, half_covered = 0;
  for (int r = 0; r < p.h; ++r)
    for (int c = 0; c < p.w; ++c) {
      darkest = std::min(darkest, p.channel(c, r, 2));
      half_covered += std::abs(p.channel(c, r, 2) - 128) <= 1;
    }
  EXPECT_GE(darkest, 127);
  EXPECT_GT(half_covered, 5000);  // the inside of the band, some 40 rows over 400 columns
}

TEST(LongLineBand, DashedLongLineKeepsItsDashes) {
  const std::vector<double> x = xs();
  const std::vector<double> y(kPoints, 100.0);
  const Pixels p = draw(x, y, {{"linestyle", std::string("--")}});
  ASSERT_EQ(p.w, kWidth);
  // Along the middle row: dashes 3.7 and gaps 1.6 line widths long.
  int on = 0, off = 0;
  for (int c = 10; c < 390; ++c) (p.dark(c, 100) ? on : off)++;
  EXPECT_GT(on, 0.55 * 380);
  EXPECT_GT(off, 0.15 * 380);
}

}  // namespace
