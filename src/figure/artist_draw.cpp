// Drawing the data artists: lines, markers, stems, bars and fills.

#include <algorithm>
#include <cmath>
#include <limits>

#include "line_band.hpp"
#include "line_reduction.hpp"
#include "markers.hpp"
#include "paint.hpp"
#include "renderer.hpp"

namespace tessera::figure::detail {

// Reduces the points into the reused kept_ list, in which kPenUp marks breaks. When the reduction
// leaves many points per pixel column, the line is drawn as a filled band of half the stroke width
// in pixels instead of a stroked path.
void Renderer::draw_polyline(const std::vector<double>& xs, const std::vector<double>& ys, bool x_fraction,
                             const Stroke& stroke) {
  const double scale = c_.raster_scale();
  // A scale of 0 gives no pixel columns, and line_points is then given no columns.
  const PixelColumns columns = scale > 0 ? t_.columns(scale, x_fraction) : PixelColumns{};
  const bool reduced = line_points(xs, ys, scale > 0 ? &columns : nullptr, kept_);
  Path p;
  // A dashed stroke keeps the path form, because a filled band has no dash pattern.
  if (reduced && stroke.dashes.empty()) {
    // Many points per column: fill the outline of what the stroke covers.
    line_band(xs, ys, kept_, columns, t_.rows(scale), stroke.width * scale / 2, 1.0 / scale, band_, p);
    c_.draw_path(p, stroke.color, nullptr);
    return;
  }
  p.xy.reserve(2 * kept_.size());
  p.ops.reserve(kept_.size());
  bool pen = false;
  for (const std::size_t i : kept_) {
    // A break lifts the pen, so the next kept point starts a new subpath with move_to.
    if (i == kPenUp) {
      pen = false;
      continue;
    }
    // An x given as an axes fraction maps into the box: 0 lands at bx, 0.5 at bx + bw/2.
    const double X = x_fraction ? t_.bx + xs[i] * t_.bw : t_.px(xs[i]);
    if (pen) p.line_to(X, t_.py(ys[i]));
    else
      p.move_to(X, t_.py(ys[i]));
    pen = true;
  }
  c_.draw_path(p, std::nullopt, &stroke);
}

void Renderer::draw_markers(const std::vector<double>& xs, const std::vector<double>& ys, const std::string& marker,
                            const std::vector<double>& sizes, bool area, const Color& face, const Color& edge,
                            double ew, bool x_fraction) {
  // "None", the empty string and a single space all mean that no marker is drawn.
  if (marker == "None" || marker.empty() || marker == " ") return;
  const bool filled = filled_marker(marker);
  Stroke st;
  // An unfilled marker is only lines, so it takes the face colour when that is visible and the
  // edge colour otherwise.
  st.color = filled ? edge : (face.a > 0 ? face : edge);
  st.width = ew;
  st.cap = Cap::Butt;
  const std::optional<Color> fill = filled ? std::optional<Color>(face) : std::nullopt;
  // A filled marker with zero edge width gets no outline, while an unfilled one is always stroked.
  const Stroke* stroke = !filled || ew > 0 ? &st : nullptr;
  // The diameter of marker i in points, NaN when it is not drawn.
  auto size = [&](std::size_t i) {
    // No sizes means the default size, one size applies to every point, and otherwise each point
    // has its own size. Scatter sizes are areas, so 36 gives a diameter of 6.
    const double s = sizes.empty() ? defaults::kMarkerSize : sizes.size() == 1 ? sizes[0] : sizes[i];
    if (!std::isfinite(s) || s < 0) return std::numeric_limits<double>::quiet_NaN();
    return area ? std::sqrt(s) : s;
  };
  const std::size_t n = std::min(xs.size(), ys.size());
  auto ok = [&](std::size_t i) { return std::isfinite(xs[i]) && std::isfinite(ys[i]); };
  auto px = [&](std::size_t i) { return x_fraction ? t_.bx + xs[i] * t_.bw : t_.px(xs[i]); };
  Path p;
  if (sizes.size() <= 1) {
    // One shape for all: the canvas may draw it once and stamp it.
    const double s = size(0);
    if (std::isnan(s)) return;
    // The shape is built once around the origin and placed at each centre in centres_, a reused
    // buffer.
    marker_path(p, marker, 0, 0, s);
    centres_.clear();
    for (std::size_t i = 0; i < n; ++i)
      if (ok(i)) {
        centres_.push_back(px(i));
        centres_.push_back(t_.py(ys[i]));
      }
    c_.draw_markers(p, centres_, fill, stroke);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double s = size(i);
    if (!ok(i) || std::isnan(s)) continue;
    p.clear();
    // Each point gets its own path, centred on the point.
    marker_path(p, marker, px(i), t_.py(ys[i]), s);
    c_.draw_path(p, fill, stroke);
  }
}

void Renderer::draw_line(const Line2D& l) {
  if (!l.visible) return;
  const Color color = with_alpha(l.color, l.alpha);
  if (l.linestyle != "None" && l.linewidth > 0) {
    // The line is drawn before the markers, so the markers sit on top.
    draw_polyline(l.x, l.y, l.x_axes_fraction, line_stroke(color, l.linewidth, l.linestyle));
  }
  const Color face = with_alpha(l.markerfacecolor.value_or(l.color), l.alpha);
  const Color edge = with_alpha(l.markeredgecolor.value_or(l.color), l.alpha);
  // The one marker size is passed as a one-element list, so all markers share one shape.
  draw_markers(l.x, l.y, l.marker, {l.markersize}, false, face, edge, l.markeredgewidth, l.x_axes_fraction);
}

void Renderer::draw_scatter(const PathCollection& pc) {
  const Color face = with_alpha(pc.facecolor, pc.alpha);
  const Color edge = with_alpha(pc.edgecolor.value_or(pc.facecolor), pc.alpha);
  // Scatter sizes are areas, and a missing edge colour falls back to the face colour.
  draw_markers(pc.x, pc.y, pc.marker, pc.sizes, true, face, edge, pc.linewidth, false);
}

void Renderer::draw_stem(const StemContainer& s) {
  if (s.stem_linestyle != "None") {
    Path p;
    // All stems go into one path, from s.bottom up to each finite point, and are drawn in one
    // call.
    for (std::size_t i = 0; i < s.x.size() && i < s.y.size(); ++i) {
      if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
      p.move_to(t_.px(s.x[i]), t_.py(s.bottom));
      p.line_to(t_.px(s.x[i]), t_.py(s.y[i]));
    }
    Stroke st = line_stroke(s.stem_color, s.stem_linewidth, s.stem_linestyle);
    // Butt caps end each stem exactly at its base and tip.
    st.cap = Cap::Butt;
    c_.draw_path(p, std::nullopt, &st);
  }
  // The marker line follows the stems so that its markers cover the stem ends.
  draw_line(s.markerline);
  if (s.baseline.linestyle != "None") draw_line(s.baseline);
}

namespace {

// Fills `p` with `face`, outlined when the patch has an edge.
void draw_patch(Canvas& c, const Path& p, const Color& face, const std::optional<Color>& edge, double width,
                const std::optional<double>& alpha, bool round_join) {
  // An outline is drawn only when an edge colour is set and the width is positive.
  if (edge && width > 0) {
    Stroke st;
    st.color = with_alpha(*edge, alpha);
    st.width = width;
    st.round_join = round_join;
    c.draw_path(p, face, &st);
  } else {
    c.draw_path(p, face, nullptr);
  }
}

}  // namespace

void Renderer::draw_bars(const BarContainer& b) {
  Path p;
  for (const Rectangle& r : b.bars) {
    if (!std::isfinite(r.height) || !std::isfinite(r.x)) continue;
    const double xa = t_.px(r.x), xb = t_.px(r.x + r.width), ya = t_.py(r.y), yb = t_.py(r.y + r.height);
    // min and abs put each rectangle in order when its width or height is negative or an axis is
    // flipped; for example, a height of -3 still gives a positive pixel height.
    p.rect(std::min(xa, xb), std::min(ya, yb), std::abs(xb - xa), std::abs(yb - ya));
  }
  draw_patch(c_, p, with_alpha(b.facecolor, b.alpha), b.edgecolor, b.linewidth, b.alpha, false);
}

void Renderer::draw_fill(const FillBetween& f) {
  Path p;
  const std::size_t n = std::min({f.x.size(), f.y1.size(), f.y2.size()});
  auto ok = [&](std::size_t k) { return std::isfinite(f.x[k]) && std::isfinite(f.y1[k]) && std::isfinite(f.y2[k]); };
  std::size_t i = 0;
  // Splits the points into runs of finite values; with a NaN at index 2 of 5 points, the runs are
  // [0,2) and [3,5), giving two polygons.
  while (i < n) {
    while (i < n && !ok(i)) ++i;
    std::size_t j = i;
    while (j < n && ok(j)) ++j;
    if (j > i) {
      p.move_to(t_.px(f.x[i]), t_.py(f.y1[i]));
      for (std::size_t k = i + 1; k < j; ++k) p.line_to(t_.px(f.x[k]), t_.py(f.y1[k]));
      // Walks back from j-1 down to i along y2, so that close() joins the end of the y2 edge to
      // the start of the y1 edge.
      for (std::size_t k = j; k-- > i;) p.line_to(t_.px(f.x[k]), t_.py(f.y2[k]));
      p.close();
    }
    i = j;
  }
  // Round joins keep the outline from spiking at sharp turns of the edge.
  draw_patch(c_, p, with_alpha(f.facecolor, f.alpha), f.edgecolor, f.linewidth, f.alpha, true);
}

}  // namespace tessera::figure::detail
