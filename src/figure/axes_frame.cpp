// The frame of an axes: grid lines, spines, both axes and the title.

#include "paint.hpp"
#include "renderer.hpp"

namespace tessera::figure::detail {

// All grid lines go into one path stroked once: a full-height vertical line at each major x tick
// and a full-width horizontal line at each major y tick. Butt caps end them at the box edges, and
// clip/unclip keep them inside the axes area.
void Renderer::draw_grid(const Axes& ax) {
  const GridLines& g = ax.gridlines();
  if (!g.x && !g.y) return;
  Path p;
  if (g.x)
    for (const Tick& t : ax.xaxis().major_ticks()) {
      const double X = t_.px(t.value);
      p.move_to(X, t_.by);
      p.line_to(X, t_.by + t_.bh);
    }
  if (g.y)
    for (const Tick& t : ax.yaxis().major_ticks()) {
      const double Y = t_.py(t.value);
      p.move_to(t_.bx, Y);
      p.line_to(t_.bx + t_.bw, Y);
    }
  Stroke st = line_stroke(with_alpha(g.color, g.alpha), g.linewidth, g.linestyle);
  st.cap = Cap::Butt;
  clip();
  c_.draw_path(p, std::nullopt, &st);
  unclip();
}

// Canvas y grows downward here: the bottom spine sits at by + bh and the top one at by.
void Renderer::draw_axis_decor(const Axes& ax) {
  // Spines: (name, start, end) on the canvas.
  const struct {
    const char* name;
    double xa, ya, xb, yb;
  } spines[] = {{"left", t_.bx, t_.by, t_.bx, t_.by + t_.bh},
                {"right", t_.bx + t_.bw, t_.by, t_.bx + t_.bw, t_.by + t_.bh},
                {"bottom", t_.bx, t_.by + t_.bh, t_.bx + t_.bw, t_.by + t_.bh},
                {"top", t_.bx, t_.by, t_.bx + t_.bw, t_.by}};
  for (const auto& sp : spines) {
    const Spine& s = ax.spine(sp.name);
    if (!s.visible) continue;
    Path p;
    p.move_to(sp.xa, sp.ya);
    p.line_to(sp.xb, sp.yb);
    Stroke st;
    st.color = s.color;
    st.width = s.linewidth;
    // Square caps extend each end by half the line width, so the spines close at the corners.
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
    // The baseline sits title_pad above the top edge, centred on the box.
    draw_text_at(title.text, p, t_.bx + t_.bw / 2, t_.by - ax.title_pad());
  }
}

}  // namespace tessera::figure::detail
