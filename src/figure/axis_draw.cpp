// One routine for both axes: ticks, tick labels, offset text and axis
// label, laid out outwards from the spine the axis sits on.

#include <algorithm>

#include "renderer.hpp"
#include "text_props.hpp"

namespace tessera::figure::detail {

namespace {

// Gap between the tick labels (x) or the axes top (y) and the offset text, points.
constexpr double kOffsetTextGap = 2.0;

// The side of the axes an axis is drawn on. Positions are split into
// `along` the axis and `across` it; across grows by `dir` away from the axes.
struct Side {
  bool vertical;  // a y axis: along is canvas y, across canvas x
  double base;    // across: where the spine is
  double dir;     // +1 or -1, outwards

  std::pair<double, double> point(double along, double across) const {
    return vertical ? std::pair{across, along} : std::pair{along, across};
  }
  // The edge of a placed text farthest from the axes, and the farther of two such edges.
  double outer_edge(const Placed& p) const { return vertical ? (dir > 0 ? p.x1 : p.x0) : (dir > 0 ? p.y1 : p.y0); }
  double farther(double a, double b) const { return dir > 0 ? std::max(a, b) : std::min(a, b); }
  // Aligns text to face the axes across it, and by `along_alignment` along it.
  void face_axes(TextProps& p, const std::string& along_alignment) const {
    if (vertical) {
      p.ha = dir > 0 ? "left" : "right";
      p.va = along_alignment;
    } else {
      p.ha = along_alignment;
      p.va = dir > 0 ? "top" : "bottom";
    }
  }
};

// Tick mark extent across the axis, inwards negative, from the tick direction.
std::pair<double, double> tick_span(const Axis& a) {
  if (a.tick_direction == "in") return {-a.tick_size, 0.0};
  if (a.tick_direction == "inout") return {-a.tick_size / 2, a.tick_size / 2};
  return {0.0, a.tick_size};
}

}  // namespace

void Renderer::draw_axis(const Axis& a, bool vertical) {
  // x axes sit below the axes (top when on the opposite side), y axes left (right).
  const bool opposite = a.label_on_opposite_side;
  const Side side = vertical ? Side{true, opposite ? t_.bx + t_.bw : t_.bx, opposite ? 1.0 : -1.0}
                             : Side{false, opposite ? t_.by : t_.by + t_.bh, opposite ? -1.0 : 1.0};
  auto along = [&](double v) { return vertical ? t_.py(v) : t_.px(v); };
  const auto [inner, outer] = tick_span(a);
  const double out = std::max(outer, 0.0);
  const auto ticks = a.major_ticks();
  if (a.ticks_visible) {
    Path p;
    for (const Tick& t : ticks) {
      const auto [x0, y0] = side.point(along(t.value), side.base + side.dir * inner);
      const auto [x1, y1] = side.point(along(t.value), side.base + side.dir * outer);
      p.move_to(x0, y0);
      p.line_to(x1, y1);
    }
    Stroke st;
    st.color = a.tick_color;
    st.width = a.tick_width;
    c_.draw_path(p, std::nullopt, &st);
  }

  TextProps tp = default_text_props(fig_.style());
  tp.size = a.tick_label_size;
  tp.color = a.tick_label_color;
  tp.rotation = a.tick_label_rotation();
  // x labels centre under their ticks unless told otherwise; y labels centre on their baseline.
  side.face_axes(tp, vertical ? "center_baseline" : a.tick_label_ha().empty() ? "center" : a.tick_label_ha());
  double edge = side.base + side.dir * out;
  for (const Tick& t : ticks) {
    if (t.label.empty()) continue;
    const auto [x, y] = side.point(along(t.value), side.base + side.dir * (out + a.tick_pad));
    edge = side.farther(edge, side.outer_edge(draw_text_at(t.label, tp, x, y)));
  }

  // The offset text: at the right end below the labels of an x axis, above
  // the axes at the spine of a y axis.
  if (const std::string off = a.offset_text(); !off.empty()) {
    TextProps op = tp;
    op.rotation = 0;
    if (vertical) {
      op.ha = side.dir > 0 ? "right" : "left";
      op.va = "bottom";
      draw_text_at(off, op, side.base, t_.by - kOffsetTextGap);
    } else {
      op.ha = "right";
      edge = side.outer_edge(draw_text_at(off, op, t_.bx + t_.bw, edge + side.dir * kOffsetTextGap));
    }
  }

  const Text& label = a.label();
  if (!label.text.empty()) {
    TextProps lp = label.props;
    lp.rotation = vertical ? 90 : 0;
    side.face_axes(lp, "center");
    const auto [x, y] = side.point(vertical ? t_.by + t_.bh / 2 : t_.bx + t_.bw / 2, edge + side.dir * a.labelpad());
    draw_text_at(label.text, lp, x, y);
  }
}

}  // namespace tessera::figure::detail
