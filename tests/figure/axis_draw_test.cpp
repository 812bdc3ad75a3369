#include <gtest/gtest.h>

#include <vector>

#include "tessera/figure.hpp"

namespace {

using namespace tessera::figure;

// The x and y axes are drawn by one routine that lays ticks, tick labels
// and the axis label outwards from the side each axis sits on: what it draws
// must reach out on that side only.
TEST(AxisDrawing, EachAxisReachesOutOnItsOwnSide) {
  rc_params().reset();
  struct Case {
    bool x_on_top;
    bool y_on_right;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    auto fig = tessera::figure::figure({.figsize = std::pair{4.0, 3.0}});
    Axes& ax = fig->add_subplot();
    fig->subplots_adjust(0.3, 0.3, 0.7, 0.7);
    ax.plot(std::vector<double>{0, 1}, std::vector<double>{0, 1});
    ax.set_xlabel("time", {{"size", 24.0}});
    ax.set_ylabel("value", {{"size", 24.0}});
    ax.xaxis().label_on_opposite_side = c.x_on_top;
    ax.yaxis().label_on_opposite_side = c.y_on_right;
    const BBox b = fig->tight_bbox();
    const Axes::Box p = ax.position();
    // How far the drawing reaches beyond each side of the axes, inches.
    const double below = p.y0 * fig->height() - b.y0, above = b.y1 - (p.y0 + p.h) * fig->height();
    const double left = p.x0 * fig->width() - b.x0, right = b.x1 - (p.x0 + p.w) * fig->width();
    const std::string what =
        std::string("x on ") + (c.x_on_top ? "top" : "bottom") + ", y on " + (c.y_on_right ? "right" : "left");
    // Ticks, tick labels and a 24-point label: well over 0.45 inch; on the
    // other sides only the overhang of the end tick labels.
    EXPECT_GT(c.x_on_top ? above : below, 0.45) << what;
    EXPECT_LT(c.x_on_top ? below : above, 0.15) << what;
    EXPECT_GT(c.y_on_right ? right : left, 0.45) << what;
    EXPECT_LT(c.y_on_right ? left : right, 0.15) << what;
  }
}

}  // namespace
