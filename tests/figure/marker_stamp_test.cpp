// Many markers of one size and paint are stamped on a raster; markers of
// sizes given per point are drawn as paths. Both paint marker after marker.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "raster.hpp"
#include "tessera/figure.hpp"

namespace {

using namespace tessera::figure;
using tessera::figure::test_support::decode;
using tessera::figure::test_support::Pixels;

// Black markers of `area` square points at alpha 0.3 on a white 2 x 2 inch
// figure whose axes fill it, x and y from 0 to 1. With `per_point`, the
// same area is given once per point.
Pixels scatter(const std::vector<double>& x, const std::vector<double>& y, double area, bool per_point, double dpi) {
  rc_params().reset();
  auto fig = tessera::figure::figure({.figsize = std::pair{2.0, 2.0}});
  Axes& ax = fig->add_subplot();
  fig->subplots_adjust(0.0, 0.0, 1.0, 1.0);
  ax.axis_on = false;
  const DrawOptions opts{{"color", std::string("black")}, {"alpha", 0.3}};
  const std::vector<double> sizes(x.size(), area);
  if (per_point) ax.scatter(x, y, opts, sizes);
  else
    ax.scatter(x, y, DrawOptions(opts).set("s", area));
  ax.set_xlim(0, 1);
  ax.set_ylim(0, 1);
  return decode(fig->print_to_string("png", {.dpi = dpi}));
}

TEST(ScatterMarkers, EachMarkerIsPaintedOverTheOthers) {
  // Two markers 30 points across overlapping at x = 0.5, y = 0.5, and
  // sixteen more along the top, away from them. Black at alpha 0.3 on
  // white leaves 255 * 0.7 inside one marker and 255 * 0.7^2 where two
  // overlap (matplotlib's Agg draws 178 and 124 there).
  std::vector<double> x{0.45, 0.55}, y{0.5, 0.5};
  for (int k = 0; k < 16; ++k) {
    x.push_back(0.1 + 0.05 * k);
    y.push_back(0.9);
  }
  for (const bool per_point : {false, true}) {
    const Pixels p = scatter(x, y, 900.0, per_point, 100.0);
    ASSERT_EQ(p.w, 200);
    const char* what = per_point ? "paths" : "stamps";
    EXPECT_NEAR(p.channel(75, 100, 2), 178.5, 2) << what;   // inside the left marker only
    EXPECT_NEAR(p.channel(100, 100, 2), 125.0, 2) << what;  // inside both
    EXPECT_EQ(p.channel(100, 65, 2), 255) << what;          // between the rows
    EXPECT_NEAR(p.channel(4, 20, 2), 178.5, 2) << what;     // inside the first of the row, cut by the edge
  }
}

TEST(ScatterMarkers, StampsLookLikePaths) {
  // A cloud of small markers of 10 square points at 300 dpi: stamped at
  // eighth-pixel offsets, they may differ from paths at edge pixels only.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(0.05, 0.95);
  std::vector<double> x(400), y(400);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = at(rng);
    y[i] = at(rng);
  }
  const Pixels stamped = scatter(x, y, 10.0, false, 300.0);
  const Pixels paths = scatter(x, y, 10.0, true, 300.0);
  ASSERT_EQ(stamped.w, paths.w);
  ASSERT_EQ(stamped.h, paths.h);
  double total = 0;
  int worst = 0, inked = 0;
  for (int r = 0; r < paths.h; ++r)
    for (int c = 0; c < paths.w; ++c) {
      const int d = std::abs(stamped.channel(c, r, 2) - paths.channel(c, r, 2));
      worst = std::max(worst, d);
      total += d;
      inked += paths.channel(c, r, 2) < 255;
    }
  EXPECT_GT(inked, 20000);  // the markers are there: some 400 of about 170 pixels each
  // A marker's edge moves by a sixteenth of a pixel at most: at alpha 0.3
  // some 5 of 255 on an edge pixel, a few times that where edges cross, and
  // on average a fraction of that over the ink. A marker half a pixel off
  // would differ by about 40 on its edges.
  EXPECT_LE(worst, 12);
  EXPECT_LT(total / inked, 1.5);
}

}  // namespace
