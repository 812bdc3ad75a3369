// The walk over the figure: figure face, each axes with its artists in
// z-order, figure texts.

#include "renderer.hpp"

#include <algorithm>

#include "tessera/figure/color.hpp"

namespace tessera::figure::detail {

namespace {

// The axis lines and ticks sit between the data (zorder < 2.5) and text.
constexpr double kAxisZorder = 2.5;

// Stems carry no z-order of their own and always take the default line z-order.
double zorder(const Axes& ax, ArtistKind kind, std::size_t i) {
  switch (kind) {
    case kLine: return ax.lines()[i].zorder;
    case kCollection: return ax.collections()[i].zorder;
    case kStem: return defaults::kLineZorder;
    case kBar: return ax.bars()[i].zorder;
    case kFill: return ax.fills()[i].zorder;
    case kText: return ax.texts()[i].zorder;
    case kAnnotation: return ax.annotations()[i].zorder;
  }
  // Reached only when kind holds a value outside the listed enumerators.
  return defaults::kLineZorder;
}

}  // namespace

Renderer::Renderer(const Figure& fig, Canvas& canvas) : fig_(fig), c_(canvas) {
  // Figure sizes are in inches, and 72 points make an inch, so a 6.4-inch width gives 460.8 canvas
  // points. The axes box fields are filled later by set_transform.
  t_.W = fig.width() * 72;
  t_.H = fig.height() * 72;
}

void Renderer::draw_figure(bool background) {
  if (background) {
    Path p;
    p.rect(0, 0, t_.W, t_.H);
    c_.draw_path(p, to_rgba(fig_.style().get_text("figure.facecolor")), nullptr);
  }
  // An axes with its axis off and no data is skipped entirely, face and legend included.
  for (const auto& ax : fig_.axes())
    if (ax->axis_on || ax->has_data()) draw_axes(*ax);
  for (const Text& t : fig_.texts()) draw_text(t, nullptr);
  if (fig_.get_suptitle()) draw_text(*fig_.get_suptitle(), nullptr);
}

void Renderer::draw_axes(const Axes& ax) {
  // Must come first: the face rectangle, clip() and every artist call read this axes' box from t_.
  set_transform(ax);
  if (ax.patch_visible && ax.axis_on) {
    Path p;
    p.rect(t_.bx, t_.by, t_.bw, t_.bh);
    c_.draw_path(p, ax.facecolor, nullptr);
  }
  // Artists in zorder, stable in insertion order.
  struct Item {
    double z;
    ArtistKind kind;
    std::size_t i;
  };
  std::vector<Item> items;
  for (const auto& [kind, i] : impl(ax).draw_order_) items.push_back({zorder(ax, kind, i), kind, i});
  // The stable sort keeps draw_order_ order among equal z, so two lines both at z 2 draw in the
  // order they were added.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.z < b.z; });
  if (ax.axis_on) draw_grid(ax);
  bool axis_done = false;
  for (const Item& item : items) {
    // The decoration is drawn once, before the first artist at z 2.5 or above. With z values 1, 2
    // and 3 it lands between 2 and 3.
    if (!axis_done && item.z >= kAxisZorder) {
      if (ax.axis_on) draw_axis_decor(ax);
      axis_done = true;
    }
    draw_artist(ax, item.kind, item.i);
  }
  // When no artist reaches 2.5, or there are none, the decoration goes on top of everything.
  if (!axis_done && ax.axis_on) draw_axis_decor(ax);
  if (ax.get_legend()) draw_legend(ax, *ax.get_legend());
}

void Renderer::draw_artist(const Axes& ax, ArtistKind kind, std::size_t i) {
  // Texts and annotations may stand outside the axes; data artists are clipped to them.
  if (kind == kText) {
    draw_text(ax.texts()[i], &ax);
    return;
  }
  if (kind == kAnnotation) {
    draw_annotation(ax.annotations()[i]);
    return;
  }
  // Texts and annotations return above, so every push_clip here is matched by the pop in unclip.
  clip();
  switch (kind) {
    case kLine: draw_line(ax.lines()[i]); break;
    case kCollection: draw_scatter(ax.collections()[i]); break;
    case kStem: draw_stem(ax.stems()[i]); break;
    case kBar: draw_bars(ax.bars()[i]); break;
    case kFill: draw_fill(ax.fills()[i]); break;
    case kText:
    case kAnnotation: break;
  }
  unclip();
}

}  // namespace tessera::figure::detail
