#pragma once
// Draws the figure model on a canvas. The renderer's parts live in files by
// job: the figure and axes walk (renderer.cpp), artists (artist_draw.cpp),
// texts and annotations (text_draw.cpp), axis lines, ticks and labels
// (axis_draw.cpp, axes_frame.cpp) and legends (legend_draw.cpp); the axes
// geometry they share is transform.hpp.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "axes_impl.hpp"
#include "canvas.hpp"
#include "tessera/figure/figure.hpp"
#include "text_engine.hpp"
#include "transform.hpp"

namespace tessera::figure::detail {

/// Where a text lands: the top-left corner to draw its layout at, and the
/// box it covers (rotation included), in canvas points.
struct Placed {
  double x = 0, y = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

/// Where the layout `L` goes so that its box, turned `deg` degrees, is
/// aligned at (ax, ay) by `ha` and `va`.
Placed place(const TextLayout& L, double ax, double ay, const std::string& ha, const std::string& va, double deg);

class Renderer {
public:
  /// Draws `fig` on `canvas`, which both must outlive the renderer. Call
  /// within a `DrawScope` of the figure.
  Renderer(const Figure& fig, Canvas& canvas);

  /// The figure: its face when `background`, every axes, the figure texts.
  void draw_figure(bool background);
  /// One axes: face, grid, artists in z-order with the axis decoration
  /// between the data and the texts, legend.
  void draw_axes(const Axes& ax);

private:
  // ---- the walk (renderer.cpp) -----------------------------------------------
  /// Makes `ax` the current axes of the drawing calls below.
  void set_transform(const Axes& ax) { t_ = AxesTransform::of(ax, t_.W, t_.H); }
  /// Clips to the current axes' box.
  void clip() { c_.push_clip(t_.bx, t_.by, t_.bw, t_.bh); }
  void unclip() { c_.pop_clip(); }
  void draw_artist(const Axes& ax, ArtistKind kind, std::size_t i);

  // ---- artists (artist_draw.cpp) ---------------------------------------------
  /// Strokes a polyline, broken at NaN; on rasters a line of many points per
  /// column is reduced (see `line_points`) and, when solid, filled as its band
  /// (see `line_band`).
  void draw_polyline(const std::vector<double>& xs, const std::vector<double>& ys, bool x_fraction,
                     const Stroke& stroke);
  void draw_markers(const std::vector<double>& xs, const std::vector<double>& ys, const std::string& marker,
                    const std::vector<double>& sizes, bool area, const Color& face, const Color& edge, double ew,
                    bool x_fraction);
  void draw_line(const Line2D& l);
  void draw_scatter(const PathCollection& pc);
  void draw_stem(const StemContainer& s);
  void draw_bars(const BarContainer& b);
  void draw_fill(const FillBetween& f);

  // ---- texts (text_draw.cpp) -------------------------------------------------
  /// Lays out `s`, places it at (x, y) and draws it when `draw`; returns where it went.
  Placed draw_text_at(const std::string& s, const TextProps& props, double x, double y, bool draw = true);
  void draw_text(const Text& t, const Axes* ax);
  void draw_annotation(const Annotation& a);
  void draw_arrow(const ArrowProps& ar, const Placed& box, double ex, double ey, double fontsize);

  // ---- axis decoration (axes_frame.cpp, axis_draw.cpp) -----------------------
  void draw_grid(const Axes& ax);
  /// Spines, both axes and the title.
  void draw_axis_decor(const Axes& ax);
  /// Ticks, tick labels, offset text and label of the x (`vertical` false) or y axis.
  void draw_axis(const Axis& a, bool vertical);

  // ---- legend (legend_draw.cpp) ----------------------------------------------
  void draw_legend(const Axes& ax, const Legend& lg);
  /// About how many data points of `ax` fall in the canvas box (x0, y0)-(x1, y1).
  std::size_t points_inside(const Axes& ax, double x0, double y0, double x1, double y1) const;

  const Figure& fig_;
  Canvas& c_;
  AxesTransform t_;                // of the current axes
  std::vector<std::size_t> kept_;  // points of the line being drawn
  BandScratch band_;               // columns of the line being drawn as a band
  std::vector<double> centres_;    // of the markers being drawn
};

}  // namespace tessera::figure::detail
