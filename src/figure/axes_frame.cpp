// The frame of an axes: grid lines, spines, both axes and the title.

#include "paint.hpp"
#include "renderer.hpp"

namespace tessera::figure::detail {

void Renderer::draw_grid(const Axes& ax) {
  const GridLines& g = ax.gridlines();
  if (!g.x && !g.y) return;
  Path p;
  if (g.x)
    for (const Tick& t : ax.xaxis().major_ticks()) {
      const double X = px(t.value);
      p.move_to(X, by_);
      p.line_to(X, by_ + bh_);
    }
  if (g.y)
    for (const Tick& t : ax.yaxis().major_ticks()) {
      const double Y = py(t.value);
      p.move_to(bx_, Y);
      p.line_to(bx_ + bw_, Y);
    }
  Stroke st = line_stroke(with_alpha(g.color, g.alpha), g.linewidth, g.linestyle);
  st.cap = Cap::Butt;
  clip();
  c_.draw_path(p, std::nullopt, &st);
  unclip();
}

void Renderer::draw_axis_decor(const Axes& ax) {
  // Spines: (name, start, end) on the canvas.
  const struct {
    const char* name;
    double xa, ya, xb, yb;
  } spines[] = {{"left", bx_, by_, bx_, by_ + bh_},
                {"right", bx_ + bw_, by_, bx_ + bw_, by_ + bh_},
                {"bottom", bx_, by_ + bh_, bx_ + bw_, by_ + bh_},
                {"top", bx_, by_, bx_ + bw_, by_}};
  for (const auto& sp : spines) {
    const Spine& s = ax.spine(sp.name);
    if (!s.visible) continue;
    Path p;
    p.move_to(sp.xa, sp.ya);
    p.line_to(sp.xb, sp.yb);
    Stroke st;
    st.color = s.color;
    st.width = s.linewidth;
    st.cap = Cap::Square;
    st.round_join = false;
    c_.draw_path(p, std::nullopt, &st);
  }
  draw_axis(ax.xaxis(), false);
  draw_axis(ax.yaxis(), true);
  // Title above the axes.
  const Text& title = ax.title();
  if (!title.text.empty()) {
    TextProps p = title.props;
    p.va = "baseline";
    draw_text_at(title.text, p, bx_ + bw_ / 2, by_ - ax.title_pad());
  }
}

}  // namespace tessera::figure::detail
