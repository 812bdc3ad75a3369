// Draws the figure model on a canvas, and the figure operations that need
// drawing: tight layout, tight bounding box, saving.

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <numbers>

#include "canvas.hpp"
#include "png.hpp"
#include "detail.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/figure/figure.hpp"
#include "text_engine.hpp"

namespace tessera::figure {

using detail::BoxCanvas;
using detail::Canvas;
using detail::Cap;
using detail::Path;
using detail::Stroke;
using detail::TextLayout;

// Read access to the private parts of the model for the renderer.
struct AxesAccess {
  // Each entry pairs an artist kind (kLine, kBar and so on) with an index into that kind's list,
  // in the order the artists were added; draw_axes sorts a copy by zorder and leaves this list
  // untouched.
  static const std::vector<std::pair<int, std::size_t>>& order(const Axes& a) { return a.draw_order_; }
  static const std::vector<Axes*>& twins(const Axes& a) { return a.twins_; }
  // tight_layout reads these as panels stacked from top to bottom: the top margin comes from the
  // first entry and the bottom margin from the last.
  static const std::vector<Axes*>& column(const Figure& f) { return f.column_; }
  // Marks a draw in progress; the axes keep their data limits meanwhile.
  class DrawScope {
   public:
    // Only the outermost scope clears the drawn limits, on entry and again on exit. For example,
    // print_to_string opens a scope and then frame_for calls tight_bbox, which opens a second one
    // (counter 1 to 2, no clear). Limits fixed while measuring therefore carry into the real draw.
    explicit DrawScope(const Figure& f) : f_(f) {
      if (f_.drawing_++ == 0) clear();
    }
    ~DrawScope() {
      if (--f_.drawing_ == 0) clear();
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

   private:
    void clear() {
      for (const auto& ax : f_.axes_) {
        ax->drawn_xlim_.reset();
        ax->drawn_ylim_.reset();
      }
    }
    const Figure& f_;
  };
  // All five values are figure fractions, with hspace relative to the panel height; relayout then
  // recomputes the axes positions from them.
  static void set_margins(Figure& f, double l, double r, double b, double t, double h) {
    f.left_ = l;
    f.right_ = r;
    f.bottom_ = b;
    f.top_ = t;
    f.hspace_ = h;
    f.relayout();
  }
};

namespace {

constexpr double kPi = std::numbers::pi;
using namespace detail;  // artist kinds
// The axis lines and ticks sit between the data (zorder < 2.5) and text.
constexpr double kAxisZorder = 2.5;
// Raster lines with more points than this many per pixel column are reduced.
constexpr double kReducePointsPerColumn = 4.0;

// Returns a copy of `c` whose alpha is replaced only when `a` is set, so an unset alpha keeps the
// colour's own.
Color with_alpha(Color c, const std::optional<double>& a) {
  if (a) c.a = *a;
  return c;
}

// Any style other than the three listed, such as "-" or "None", gives an empty pattern, which
// means a solid line.
std::vector<double> dash_pattern(const std::string& style, double lw) {
  // Dash lengths in units of the line width.
  std::vector<double> d;
  if (style == "--") d = {3.7, 1.6};
  else if (style == ":") d = {1.0, 1.65};
  else if (style == "-.") d = {6.4, 1.6, 1.0, 1.6};
  // The factor never falls below 0.1, so hairlines keep visible dashes. For example, "--" at lw 2
  // gives {7.4, 3.2}, while at lw 0.05 it gives {0.37, 0.16}.
  const double k = std::max(lw, 0.1);
  for (double& v : d) v *= k;
  return d;
}

Stroke line_stroke(const Color& c, double lw, const std::string& style) {
  Stroke s;
  s.color = c;
  s.width = lw;
  s.dashes = dash_pattern(style, lw);
  // Square caps carry a solid line half a width past its ends. Butt caps keep each dash exactly as
  // long as the pattern says.
  s.cap = s.dashes.empty() ? Cap::Square : Cap::Butt;
  s.round_join = true;
  return s;
}

// These markers are plain strokes with no inside, so they are stroked and never filled; ',' is in
// the list and is stroked too.
bool filled_marker(const std::string& m) {
  return m != "+" && m != "x" && m != "|" && m != "_" && m != "1" && m != "2" && m != "3" && m != "4" && m != ",";
}

// Places `n` vertices evenly on a circle, starting at `start_deg` and turning counter-clockwise on
// screen (y is negated because canvas y grows downward). A positive `inner` doubles the vertex
// count and puts odd vertices at that radius, giving a star: '*' uses 10 vertices, alternating r
// and 0.4r.
void polygon(Path& p, double cx, double cy, double r, int n, double start_deg, double inner = 0.0) {
  const int k = inner > 0 ? 2 * n : n;
  for (int i = 0; i < k; ++i) {
    const double rr = inner > 0 && (i % 2) ? inner : r;
    const double a = (start_deg + 360.0 * i / k) * kPi / 180.0;
    const double x = cx + rr * std::cos(a), y = cy - rr * std::sin(a);
    if (i == 0) p.move_to(x, y);
    else p.line_to(x, y);
  }
  p.close();
}

// Adds marker `m` of diameter `size` points centred at (cx, cy).
void marker_path(Path& p, const std::string& m, double cx, double cy, double size) {
  const double r = size / 2;
  // Only the first character selects the shape, and an empty name draws a circle. Circles are
  // 24-sided polygons.
  switch (m.empty() ? 'o' : m[0]) {
    case 'o': polygon(p, cx, cy, r, 24, 0); break;
    case '.': polygon(p, cx, cy, r * 0.5, 16, 0); break;
    // The pixel marker is always a 1×1 point square and ignores `size`.
    case ',': p.rect(cx - 0.5, cy - 0.5, 1, 1); break;
    case 's': p.rect(cx - r * 0.9, cy - r * 0.9, r * 1.8, r * 1.8); break;
    case '^': polygon(p, cx, cy, r, 3, 90); break;
    case 'v': polygon(p, cx, cy, r, 3, 270); break;
    case '<': polygon(p, cx, cy, r, 3, 180); break;
    case '>': polygon(p, cx, cy, r, 3, 0); break;
    case 'D': polygon(p, cx, cy, r * 0.9, 4, 0); break;
    case 'd':
      // A thin diamond whose half-width is 0.6 of its half-height.
      p.move_to(cx, cy - r); p.line_to(cx + r * 0.6, cy); p.line_to(cx, cy + r); p.line_to(cx - r * 0.6, cy); p.close();
      break;
    case 'p': polygon(p, cx, cy, r, 5, 90); break;
    case 'h': polygon(p, cx, cy, r, 6, 90); break;
    case 'H': polygon(p, cx, cy, r, 6, 0); break;
    case '8': polygon(p, cx, cy, r, 8, 22.5); break;
    case '*': polygon(p, cx, cy, r, 5, 90, r * 0.4); break;
    case '+': p.move_to(cx - r, cy); p.line_to(cx + r, cy); p.move_to(cx, cy - r); p.line_to(cx, cy + r); break;
    case 'x': {
      const double d = r * 0.7071;
      p.move_to(cx - d, cy - d); p.line_to(cx + d, cy + d); p.move_to(cx - d, cy + d); p.line_to(cx + d, cy - d);
      break;
    }
    case '|': p.move_to(cx, cy - r); p.line_to(cx, cy + r); break;
    case '_': p.move_to(cx - r, cy); p.line_to(cx + r, cy); break;
    case '1': case '2': case '3': case '4': {
      // Sets the direction of the first of three spokes set 120° apart: '1' points down, '2' up,
      // '3' left and '4' right.
      const double start = m[0] == '1' ? 270 : m[0] == '2' ? 90 : m[0] == '3' ? 180 : 0;
      for (int i = 0; i < 3; ++i) {
        const double a = (start + 120.0 * i) * kPi / 180.0;
        p.move_to(cx, cy);
        p.line_to(cx + r * std::cos(a), cy - r * std::sin(a));
      }
      break;
    }
    // An unknown marker name draws a circle.
    default: polygon(p, cx, cy, r, 24, 0); break;
  }
}

// Where the top-left corner of a layout goes so that its (rotated) box is
// aligned at (ax, ay) by ha/va; also returns the box.
struct Placed {
  double x = 0, y = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Rotates the layout's four corners about its top-left corner to get the box a0..a1, b0..b1. It
// picks the anchor inside that box from ha/va, then shifts so that the anchor lands on (ax, ay).
// For example, an unrotated 40×12 layout with center/top at (100, 50) gives x = 80, y = 50 and a
// box from 80..120 by 50..62.
Placed place(const TextLayout& L, double ax, double ay, const std::string& ha, const std::string& va, double deg) {
  const double t = deg * kPi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  auto rot = [&](double px, double py) { return std::pair{px * c + py * s, -px * s + py * c}; };
  double a0 = 1e300, b0 = 1e300, a1 = -1e300, b1 = -1e300;
  for (double px : {0.0, L.width()})
    for (double py : {0.0, L.height()}) {
      auto [rx, ry] = rot(px, py);
      a0 = std::min(a0, rx);
      a1 = std::max(a1, rx);
      b0 = std::min(b0, ry);
      b1 = std::max(b1, ry);
    }
  double hx = ha == "right" ? a1 : ha == "center" ? (a0 + a1) / 2 : a0;
  double vy;
  if (va == "top") vy = b0;
  else if (va == "bottom") vy = b1;
  else if (va == "center") vy = (b0 + b1) / 2;
  else if (va == "center_baseline") vy = deg == 0 ? L.baseline() - 0.36 * L.props().size : (b0 + b1) / 2;
  else vy = deg == 0 ? L.baseline() : b1;  // baseline; rotated text sits on its box
  Placed p;
  p.x = ax - hx;
  p.y = ay - vy;
  p.x0 = p.x + a0;
  p.x1 = p.x + a1;
  p.y0 = p.y + b0;
  p.y1 = p.y + b1;
  return p;
}

TextProps tick_props(const Figure& fig, const Axis& axis) {
  // Tick labels use the style's default text properties, with only size and colour taken from the
  // axis.
  TextProps p = detail::default_text_props(fig.style());
  p.size = axis.tick_label_size;
  p.color = axis.tick_label_color;
  return p;
}

void rounded_rect(Path& p, double x, double y, double w, double h, double r) {
  // The radius is clamped to half the width and half the height, so a 10×4 box with r = 3 gets
  // corners of radius 2. A zero or negative radius gives a plain rectangle.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    p.rect(x, y, w, h);
    return;
  }
  const int seg = 6;
  // Quarter circles, clockwise on screen (y grows downwards).
  auto arc = [&](double cx, double cy, double a0) {
    // Each quarter circle has 7 points (seg + 1). Its first point is joined with line_to, which
    // also draws the straight edge leading into that corner.
    for (int i = 0; i <= seg; ++i) {
      const double a = (a0 - 90.0 * i / seg) * kPi / 180.0;
      p.line_to(cx + r * std::cos(a), cy - r * std::sin(a));
    }
  };
  // Starts on the top edge just right of the top-left corner, then turns top-right (90° to 0°),
  // bottom-right, bottom-left and top-left, and closes.
  p.move_to(x + r, y);
  arc(x + w - r, y + r, 90);
  arc(x + w - r, y + h - r, 0);
  arc(x + r, y + h - r, -90);
  arc(x + r, y + r, -180);
  p.close();
}

}  // namespace

// ---- the renderer ------------------------------------------------------------

class Renderer {
 public:
  // The canvas size in points is the figure size in inches × 72.
  Renderer(const Figure& fig, Canvas& canvas) : fig_(fig), c_(canvas), W_(fig.width() * 72), H_(fig.height() * 72) {}

  void draw_figure(bool background) {
    // Only output passes true. tight_bbox passes false so that the full-figure background does not
    // become the measured box.
    if (background) {
      Path p;
      p.rect(0, 0, W_, H_);
      c_.draw_path(p, to_rgba(fig_.style().get_text("figure.facecolor")), nullptr);
    }
    for (const auto& ax : fig_.axes())
      if (ax->axis_on || ax->has_data()) draw_axes(*ax);
    for (const Text& t : fig_.texts()) draw_text(t, nullptr);
    if (fig_.get_suptitle()) draw_text(*fig_.get_suptitle(), nullptr);
  }

  // Draw order is: patch, grid, artists below kAxisZorder, axis decor (spines, ticks, tick labels,
  // title), the remaining artists, and finally the legend. With a line at zorder 2 and a text at
  // 3, the line is drawn before the ticks and the text after them.
  void draw_axes(const Axes& ax) {
    set_transform(ax);
    if (ax.patch_visible && ax.axis_on) {
      Path p;
      p.rect(bx_, by_, bw_, bh_);
      c_.draw_path(p, ax.facecolor, nullptr);
    }
    // Artists in zorder, stable in insertion order.
    std::vector<std::pair<double, std::pair<int, std::size_t>>> items;
    for (const auto& e : AxesAccess::order(ax)) items.emplace_back(zorder(ax, e), e);
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (ax.axis_on) draw_grid(ax);
    bool axis_done = false;
    for (const auto& [z, e] : items) {
      // The decor goes in just before the first artist at zorder 2.5 or above. If there is none,
      // it is drawn after the loop.
      if (!axis_done && z >= kAxisZorder) {
        if (ax.axis_on) draw_axis_decor(ax);
        axis_done = true;
      }
      draw_artist(ax, e.first, e.second);
    }
    if (!axis_done && ax.axis_on) draw_axis_decor(ax);
    if (ax.get_legend()) draw_legend(ax, *ax.get_legend());
  }

 private:
  const Figure& fig_;
  Canvas& c_;
  double W_, H_;
  // These hold the current axes box in canvas points (origin top-left, y down) and its view
  // limits. They are valid only after set_transform and are read by px, py and to_canvas.
  double bx_ = 0, by_ = 0, bw_ = 1, bh_ = 1;
  double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1;

  void set_transform(const Axes& ax) {
    const auto b = ax.position();
    bx_ = b.x0 * W_;
    bw_ = b.w * W_;
    bh_ = b.h * H_;
    // Figure fractions grow upward, so the top of the box is flipped. For example, with H 288, y0
    // 0.1 and h 0.8, by = 288 − 0.9·288 = 28.8.
    by_ = H_ - (b.y0 + b.h) * H_;
    std::tie(x0_, x1_) = ax.get_xlim();
    std::tie(y0_, y1_) = ax.get_ylim();
    // Equal limits are widened by one unit so that px and py never divide by zero.
    if (x1_ == x0_) x1_ = x0_ + 1;
    if (y1_ == y0_) y1_ = y0_ + 1;
  }
  // Maps linearly from the limits to the box. With x0 0, x1 10, bx 50 and bw 200, x = 5 goes to
  // 150. In py, y0 maps to the bottom edge.
  double px(double x) const { return bx_ + (x - x0_) / (x1_ - x0_) * bw_; }
  double py(double y) const { return by_ + bh_ - (y - y0_) / (y1_ - y0_) * bh_; }

  std::pair<double, double> to_canvas(double x, double y, Coords coords) const {
    switch (coords) {
      case Coords::Data: return {px(x), py(y)};
      case Coords::AxesFraction: return {bx_ + x * bw_, by_ + (1 - y) * bh_};
      case Coords::FigureFraction: return {x * W_, (1 - y) * H_};
      // Offset points are returned relative to the origin with y flipped. draw_annotation adds
      // them to the anchor itself.
      case Coords::OffsetPoints: return {x, -y};
    }
    return {x, y};
  }

  static double zorder(const Axes& ax, std::pair<int, std::size_t> e) {
    switch (e.first) {
      case kLine: return ax.lines()[e.second].zorder;
      case kCollection: return ax.collections()[e.second].zorder;
      // Stems have no stored zorder and always sort at 2.0, as do unknown kinds.
      case kStem: return 2.0;
      case kBar: return ax.bars()[e.second].zorder;
      case kFill: return ax.fills()[e.second].zorder;
      case kText: return ax.texts()[e.second].zorder;
      case kAnnotation: return ax.annotations()[e.second].zorder;
    }
    return 2.0;
  }

  void clip() { c_.push_clip(bx_, by_, bw_, bh_); }
  void unclip() { c_.pop_clip(); }

  // Data artists are clipped to the axes box, with each push matched by a pop. Texts and
  // annotations are not clipped, so they may lie outside the axes.
  void draw_artist(const Axes& ax, int kind, std::size_t i) {
    switch (kind) {
      case kLine: clip(); draw_line(ax.lines()[i]); unclip(); break;
      case kCollection: clip(); draw_scatter(ax.collections()[i]); unclip(); break;
      case kStem: clip(); draw_stem(ax.stems()[i]); unclip(); break;
      case kBar: clip(); draw_bars(ax.bars()[i]); unclip(); break;
      case kFill: clip(); draw_fill(ax.fills()[i]); unclip(); break;
      case kText: draw_text(ax.texts()[i], &ax); break;
      case kAnnotation: draw_annotation(ax.annotations()[i]); break;
      default: break;
    }
  }

  // Polyline through the points, broken at NaN; on raster canvases, long
  // runs with many points per pixel column keep each column's first, lowest,
  // highest and last point, in their original order, which draws the same.
  Path polyline(const std::vector<double>& xs, const std::vector<double>& ys, bool x_fraction) const {
    Path p;
    const std::size_t n = std::min(xs.size(), ys.size());
    auto X = [&](std::size_t i) { return x_fraction ? bx_ + xs[i] * bw_ : px(xs[i]); };
    const double scale = c_.raster_scale();
    // Reduction needs a raster canvas (raster_scale > 0) and more than four points per device
    // column. For example, bw 400 pt at scale 2 gives 800 columns, so lines of more than 3200
    // points are reduced.
    bool reduce = scale > 0 && static_cast<double>(n) > kReducePointsPerColumn * bw_ * scale;
    if (reduce) {
      double last = -1e300;
      // The finite x values must never decrease. Otherwise one column's points would not form a
      // single contiguous run, and reduction is dropped.
      for (std::size_t i = 0; i < n && reduce; ++i) {
        if (std::isnan(xs[i])) continue;
        if (xs[i] < last) reduce = false;
        last = xs[i];
      }
    }
    // When reducing, each column emits at most four points of two coordinates each.
    p.xy.reserve(reduce ? static_cast<std::size_t>(bw_ * scale * 8) + 16 : 2 * n);
    p.ops.reserve(reduce ? static_cast<std::size_t>(bw_ * scale * 4) + 8 : n);
    bool pen = false;
    // After a break the pen is up, so the next point starts a new sub-path with move_to.
    auto emit = [&](double x, double y) {
      if (pen) p.line_to(x, y);
      else p.move_to(x, y);
      pen = true;
    };
    if (!reduce) {
      for (std::size_t i = 0; i < n; ++i) {
        // Any NaN or infinite coordinate breaks the line, and the next finite point starts afresh.
        if (std::isnan(xs[i]) || std::isnan(ys[i]) || std::isinf(xs[i]) || std::isinf(ys[i])) {
          pen = false;
          continue;
        }
        emit(X(i), py(ys[i]));
      }
      return p;
    }
    // Column state: indices of first, min, max and last point.
    long col = 0;
    bool open = false;
    std::size_t first = 0, lo = 0, hi = 0, lastp = 0;
    // Only lo and hi are sorted, by index. Since first ≤ lo, hi ≤ last, the four indices come out
    // in original order and any repeats sit side by side, which lets them be skipped.
    auto flush = [&]() {
      if (!open) return;
      std::size_t idx[4] = {first, lo, hi, lastp};
      std::sort(idx + 1, idx + 3);
      std::size_t prev = static_cast<std::size_t>(-1);
      for (std::size_t k : idx) {
        if (k == prev) continue;
        emit(X(k), py(ys[k]));
        prev = k;
      }
      open = false;
    };
    // Device column of x: X(x) * scale folded into one multiply-add.
    const double unit = x_fraction ? bw_ : bw_ / (x1_ - x0_);
    const double ka = unit * scale;
    const double kb = (x_fraction ? bx_ : bx_ - x0_ * unit) * scale;
    for (std::size_t i = 0; i < n; ++i) {
      const double y = ys[i];
      if (!std::isfinite(xs[i]) || !std::isfinite(y)) {
        flush();
        pen = false;
        continue;
      }
      const double v = xs[i] * ka + kb;
      // The cast truncates toward zero, so negative fractions are stepped down. For v = −2.3 the
      // cast gives −2, and v < −2 makes it −3.
      long c = static_cast<long>(v);  // floor without a libm call: v is finite here
      if (v < static_cast<double>(c)) --c;
      // The first point of a new column serves as its first, lowest, highest and last point
      // together.
      if (!open || c != col) {
        flush();
        open = true;
        col = c;
        first = lo = hi = lastp = i;
        continue;
      }
      // Strict comparisons keep the earliest index when y values tie.
      if (y < ys[lo]) lo = i;
      if (y > ys[hi]) hi = i;
      lastp = i;
    }
    // Emits the column still open when the input ends.
    flush();
    return p;
  }

  void draw_markers(const std::vector<double>& xs, const std::vector<double>& ys, const std::string& marker,
                    const std::vector<double>& sizes, bool area, const Color& face, const Color& edge, double ew,
                    bool x_fraction) {
    // "None", an empty name and a space all mean no markers.
    if (marker == "None" || marker.empty() || marker == " ") return;
    const bool filled = filled_marker(marker);
    const std::size_t n = std::min(xs.size(), ys.size());
    // Markers with one size and colour go in one path.
    Path p;
    for (std::size_t i = 0; i < n; ++i) {
      if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
      // No sizes gives 6 points, and a single size is shared by every marker. Non-finite or
      // negative sizes skip that marker.
      double s = sizes.empty() ? 6.0 : sizes.size() == 1 ? sizes[0] : sizes[i];
      if (!std::isfinite(s) || s < 0) continue;
      // Scatter sizes are areas in points squared, and the root gives the diameter: 36 becomes 6
      // points.
      if (area) s = std::sqrt(s);
      const double X = x_fraction ? bx_ + xs[i] * bw_ : px(xs[i]);
      marker_path(p, marker, X, py(ys[i]), s);
    }
    if (p.empty()) return;
    Stroke st;
    // Unfilled markers are stroked in the face colour when it is visible, and in the edge colour
    // otherwise.
    st.color = filled ? edge : (face.a > 0 ? face : edge);
    st.width = ew;
    st.cap = Cap::Butt;
    // A filled marker's edge is stroked only when the edge width is positive.
    if (filled) c_.draw_path(p, face, ew > 0 ? &st : nullptr);
    else c_.draw_path(p, std::nullopt, &st);
  }

  void draw_line(const Line2D& l) {
    if (!l.visible) return;
    const Color color = with_alpha(l.color, l.alpha);
    // With linestyle "None" or zero width, only markers are drawn.
    if (l.linestyle != "None" && l.linewidth > 0) {
      Path p = polyline(l.x, l.y, l.x_axes_fraction);
      Stroke s = line_stroke(color, l.linewidth, l.linestyle);
      c_.draw_path(p, std::nullopt, &s);
    }
    const Color face = with_alpha(l.markerfacecolor.value_or(l.color), l.alpha);
    const Color edge = with_alpha(l.markeredgecolor.value_or(l.color), l.alpha);
    // markersize goes in as a one-element size list with area false, so it is read as a diameter.
    draw_markers(l.x, l.y, l.marker, {l.markersize}, false, face, edge, l.markeredgewidth, l.x_axes_fraction);
  }

  void draw_scatter(const PathCollection& pc) {
    const Color face = with_alpha(pc.facecolor, pc.alpha);
    // The edge colour defaults to the face colour.
    const Color edge = with_alpha(pc.edgecolor.value_or(pc.facecolor), pc.alpha);
    draw_markers(pc.x, pc.y, pc.marker, pc.sizes, true, face, edge, pc.linewidth, false);
  }

  void draw_stem(const StemContainer& s) {
    if (s.stem_linestyle != "None") {
      Path p;
      for (std::size_t i = 0; i < s.x.size() && i < s.y.size(); ++i) {
        if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
        // Each stem runs from the baseline value `bottom` to its y; points with a non-finite
        // coordinate get no stem.
        p.move_to(px(s.x[i]), py(s.bottom));
        p.line_to(px(s.x[i]), py(s.y[i]));
      }
      Stroke st = line_stroke(s.stem_color, s.stem_linewidth, s.stem_linestyle);
      // Butt caps stop each stem exactly at the baseline and at its tip.
      st.cap = Cap::Butt;
      c_.draw_path(p, std::nullopt, &st);
    }
    draw_line(s.markerline);
    if (s.baseline.linestyle != "None") draw_line(s.baseline);
  }

  void draw_bars(const BarContainer& b) {
    Path p;
    for (const Rectangle& r : b.bars) {
      if (!std::isfinite(r.height) || !std::isfinite(r.x)) continue;
      const double xa = px(r.x), xb = px(r.x + r.width), ya = py(r.y), yb = py(r.y + r.height);
      // Taking min and abs lets negative widths and heights draw the same rectangle as positive
      // ones.
      p.rect(std::min(xa, xb), std::min(ya, yb), std::abs(xb - xa), std::abs(yb - ya));
    }
    const Color face = with_alpha(b.facecolor, b.alpha);
    if (b.edgecolor && b.linewidth > 0) {
      Stroke st;
      st.color = with_alpha(*b.edgecolor, b.alpha);
      st.width = b.linewidth;
      // Bar corners are not rounded.
      st.round_join = false;
      c_.draw_path(p, face, &st);
    } else {
      c_.draw_path(p, face, nullptr);
    }
  }

  void draw_fill(const FillBetween& f) {
    Path p;
    const std::size_t n = std::min({f.x.size(), f.y1.size(), f.y2.size()});
    std::size_t i = 0;
    // Splits the points into runs where x, y1 and y2 are all finite. Each run becomes one closed
    // polygon, forward along y1 and back along y2. With five points and index 2 NaN, the runs are
    // [0,2) and [3,5).
    while (i < n) {
      auto ok = [&](std::size_t k) { return std::isfinite(f.x[k]) && std::isfinite(f.y1[k]) && std::isfinite(f.y2[k]); };
      while (i < n && !ok(i)) ++i;
      std::size_t j = i;
      while (j < n && ok(j)) ++j;
      if (j > i) {
        p.move_to(px(f.x[i]), py(f.y1[i]));
        for (std::size_t k = i + 1; k < j; ++k) p.line_to(px(f.x[k]), py(f.y1[k]));
        for (std::size_t k = j; k-- > i;) p.line_to(px(f.x[k]), py(f.y2[k]));
        p.close();
      }
      i = j;
    }
    const Color face = with_alpha(f.facecolor, f.alpha);
    if (f.edgecolor && f.linewidth > 0) {
      Stroke st;
      st.color = with_alpha(*f.edgecolor, f.alpha);
      st.width = f.linewidth;
      c_.draw_path(p, face, &st);
    } else {
      c_.draw_path(p, face, nullptr);
    }
  }

  // With draw false the text is only measured. The returned box lets axis code stack labels away
  // from tick labels.
  Placed draw_text_at(const std::string& s, const TextProps& props, double x, double y, bool draw = true) {
    TextLayout L(s, props, fig_.style());
    Placed pl = place(L, x, y, props.ha, props.va, props.rotation);
    if (draw) c_.draw_text(L, pl.x, pl.y, props.rotation, with_alpha(props.color, props.alpha));
    return pl;
  }

  void draw_text(const Text& t, const Axes* ax) {
    if (!t.visible || t.text.empty()) return;
    // Figure-level texts pass null and so use whatever transform was last set.
    if (ax) set_transform(*ax);
    auto [x, y] = to_canvas(t.x, t.y, t.coords);
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    draw_text_at(t.text, t.props, x, y);
  }

  void draw_annotation(const Annotation& a) {
    auto [pxp, pyp] = to_canvas(a.x, a.y, a.xycoords);
    // An anchor that is not finite hides the whole annotation.
    if (!std::isfinite(pxp) || !std::isfinite(pyp)) return;
    // A point outside the axes hides its annotation, as data outside the view is hidden.
    if (a.xycoords == Coords::Data &&
        (pxp < bx_ - 1e-6 || pxp > bx_ + bw_ + 1e-6 || pyp < by_ - 1e-6 || pyp > by_ + bh_ + 1e-6))
      return;
    double tx, ty;
    if (a.textcoords == Coords::OffsetPoints) {
      tx = pxp + a.xytext_x;
      // Offsets are added to the anchor, with y negated because canvas y grows downward.
      ty = pyp - a.xytext_y;
    } else {
      std::tie(tx, ty) = to_canvas(a.xytext_x, a.xytext_y, a.textcoords);
    }
    TextLayout L(a.text, a.props, fig_.style());
    Placed pl = place(L, tx, ty, a.props.ha, a.props.va, a.props.rotation);
    // The arrow is drawn first so that the text lies on top of it.
    if (a.arrow) draw_arrow(*a.arrow, pl, pxp, pyp, a.props.size);
    c_.draw_text(L, pl.x, pl.y, a.props.rotation, with_alpha(a.props.color, a.props.alpha));
  }

  // Leaves the text box where the ray from its centre crosses the box edge, at t_exit =
  // min(hw/|dx|, hh/|dy|); a 40-wide box and a rightward ray give t_exit = 20. shrinkA and shrinkB
  // then trim both ends, and no arrow is drawn if nothing remains.
  void draw_arrow(const ArrowProps& ar, const Placed& box, double ex, double ey, double fontsize) {
    // From the text box centre, leaving the box, to the point.
    double sx = (box.x0 + box.x1) / 2, sy = (box.y0 + box.y1) / 2;
    double dx = ex - sx, dy = ey - sy;
    const double len = std::hypot(dx, dy);
    if (len <= 0) return;
    dx /= len;
    dy /= len;
    // Parameter where the ray leaves the box.
    double t_exit = len;
    const double hw = (box.x1 - box.x0) / 2, hh = (box.y1 - box.y0) / 2;
    if (dx != 0) t_exit = std::min(t_exit, hw / std::abs(dx));
    if (dy != 0) t_exit = std::min(t_exit, hh / std::abs(dy));
    const double t0 = t_exit + ar.shrinkA, t1 = len - ar.shrinkB;
    if (t1 <= t0) return;
    const double ax0 = sx + dx * t0, ay0 = sy + dy * t0, ax1 = sx + dx * t1, ay1 = sy + dy * t1;
    const Color col = with_alpha(ar.color, ar.alpha);
    Stroke st;
    st.color = col;
    st.width = ar.linewidth;
    st.cap = Cap::Butt;
    Path p;
    p.move_to(ax0, ay0);
    p.line_to(ax1, ay1);
    // Head length is 0.4 × font size and half-width 0.2 × font size, so a 10-point font gives a
    // head 4 points long and 2 points to each side.
    const double hl = 0.4 * fontsize, hwid = 0.2 * fontsize;
    auto head = [&](double hx, double hy, double ux, double uy, bool filled) {
      const double bxh = hx - ux * hl, byh = hy - uy * hl;
      // (nx, ny) is perpendicular to the direction, scaled to the head's half-width.
      const double nx = -uy * hwid, ny = ux * hwid;
      if (filled) {
        Path h;
        h.move_to(bxh + nx, byh + ny);
        h.line_to(hx, hy);
        h.line_to(bxh - nx, byh - ny);
        h.close();
        // A filled head is its own filled and stroked path. An open head's two strokes join the
        // shaft path.
        c_.draw_path(h, col, &st);
      } else {
        p.move_to(bxh + nx, byh + ny);
        p.line_to(hx, hy);
        p.line_to(bxh - nx, byh - ny);
      }
    };
    const bool filled = ar.arrowstyle == "-|>";
    // Only "-|>" has a filled head. The end head of "<->" and every start head are open, and other
    // styles draw just the shaft.
    if (ar.arrowstyle == "->" || ar.arrowstyle == "-|>" || ar.arrowstyle == "<->") head(ax1, ay1, dx, dy, filled);
    if (ar.arrowstyle == "<-" || ar.arrowstyle == "<->") head(ax0, ay0, -dx, -dy, false);
    c_.draw_path(p, std::nullopt, &st);
  }

  void draw_grid(const Axes& ax) {
    const GridLines& g = ax.gridlines();
    // Grid lines sit at the major tick positions, span the whole axes box and are clipped to it.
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

  // Returns the tick's (inner, outer) offsets from the spine, measured outward: "in" gives
  // −size..0, "inout" gives ±size/2, and any other string draws outward ticks, 0..size.
  static std::pair<double, double> tick_span(const Axis& a) {
    if (a.tick_direction == "in") return {-a.tick_size, 0.0};
    if (a.tick_direction == "inout") return {-a.tick_size / 2, a.tick_size / 2};
    return {0.0, a.tick_size};
  }

  void draw_axis_decor(const Axes& ax) {
    // Spines.
    const char* names[4] = {"left", "right", "bottom", "top"};
    // Each visible spine is stroked on its own along its edge of the axes box.
    for (const char* name : names) {
      const Spine& s = ax.spine(name);
      if (!s.visible) continue;
      Path p;
      const std::string n = name;
      if (n == "left") { p.move_to(bx_, by_); p.line_to(bx_, by_ + bh_); }
      if (n == "right") { p.move_to(bx_ + bw_, by_); p.line_to(bx_ + bw_, by_ + bh_); }
      if (n == "bottom") { p.move_to(bx_, by_ + bh_); p.line_to(bx_ + bw_, by_ + bh_); }
      if (n == "top") { p.move_to(bx_, by_); p.line_to(bx_ + bw_, by_); }
      Stroke st;
      st.color = s.color;
      st.width = s.linewidth;
      // Square caps carry the spine ends over the corners where spines meet.
      st.cap = Cap::Square;
      st.round_join = false;
      c_.draw_path(p, std::nullopt, &st);
    }
    draw_x_axis(ax);
    draw_y_axis(ax);
    // Title above the axes.
    const Text& title = ax.title();
    if (!title.text.empty()) {
      TextProps p = title.props;
      p.va = "baseline";
      // The title's baseline sits title_pad points above the top of the axes box.
      draw_text_at(title.text, p, bx_ + bw_ / 2, by_ - ax.title_pad());
    }
  }

  void draw_x_axis(const Axes& ax) {
    const Axis& a = ax.xaxis();
    // The opposite-side flag moves ticks, labels and the axis label to the top edge. dir is the
    // outward direction in canvas y.
    const bool top = a.label_on_opposite_side;
    const double base = top ? by_ : by_ + bh_;
    const double dir = top ? -1.0 : 1.0;
    auto [inner, outer] = tick_span(a);
    double edge = base + dir * std::max(outer, 0.0);
    const auto ticks = a.major_ticks();
    if (a.ticks_visible) {
      Path p;
      for (const Tick& t : ticks) {
        const double X = px(t.value);
        p.move_to(X, base + dir * inner);
        p.line_to(X, base + dir * outer);
      }
      Stroke st;
      st.color = a.tick_color;
      st.width = a.tick_width;
      c_.draw_path(p, std::nullopt, &st);
    }
    TextProps tp = tick_props(fig_, a);
    tp.rotation = a.tick_label_rotation();
    tp.ha = a.tick_label_ha().empty() ? "center" : a.tick_label_ha();
    tp.va = top ? "bottom" : "top";
    // Follows the outermost extent of the tick labels, starting at the tick tips, so the offset
    // text and axis label clear them.
    double label_edge = base + dir * (std::max(outer, 0.0));
    for (const Tick& t : ticks) {
      if (t.label.empty()) continue;
      // Labels sit tick_pad beyond the outer tick end; inward ticks count as zero. va top or
      // bottom keeps each label on the outer side of its anchor.
      Placed pl = draw_text_at(t.label, tp, px(t.value), base + dir * (std::max(outer, 0.0) + a.tick_pad));
      label_edge = top ? std::min(label_edge, pl.y0) : std::max(label_edge, pl.y1);
    }
    edge = label_edge;
    const std::string off = a.offset_text();
    if (!off.empty()) {
      TextProps op = tp;
      op.rotation = 0;
      op.ha = "right";
      // Right-aligned at the axes' right edge, 2 points beyond the tick labels. The edge then
      // moves past it so the axis label clears it too.
      Placed pl = draw_text_at(off, op, bx_ + bw_, edge + dir * 2.0);
      edge = top ? pl.y0 : pl.y1;
    }
    const Text& label = a.label();
    if (!label.text.empty()) {
      TextProps lp = label.props;
      lp.ha = "center";
      lp.va = top ? "bottom" : "top";
      lp.rotation = 0;
      draw_text_at(label.text, lp, bx_ + bw_ / 2, edge + dir * a.labelpad());
    }
  }

  void draw_y_axis(const Axes& ax) {
    const Axis& a = ax.yaxis();
    const bool right = a.label_on_opposite_side;
    const double base = right ? bx_ + bw_ : bx_;
    const double dir = right ? 1.0 : -1.0;
    auto [inner, outer] = tick_span(a);
    const auto ticks = a.major_ticks();
    if (a.ticks_visible) {
      Path p;
      for (const Tick& t : ticks) {
        const double Y = py(t.value);
        p.move_to(base + dir * inner, Y);
        p.line_to(base + dir * outer, Y);
      }
      Stroke st;
      st.color = a.tick_color;
      st.width = a.tick_width;
      c_.draw_path(p, std::nullopt, &st);
    }
    TextProps tp = tick_props(fig_, a);
    tp.rotation = a.tick_label_rotation();
    tp.ha = right ? "left" : "right";
    // center_baseline centres a tick label vertically on its tick.
    tp.va = "center_baseline";
    double edge = base + dir * std::max(outer, 0.0);
    for (const Tick& t : ticks) {
      if (t.label.empty()) continue;
      Placed pl = draw_text_at(t.label, tp, base + dir * (std::max(outer, 0.0) + a.tick_pad), py(t.value));
      // Keeps the farthest horizontal extent of the tick labels, where the rotated axis label is
      // placed.
      edge = right ? std::max(edge, pl.x1) : std::min(edge, pl.x0);
    }
    const std::string off = a.offset_text();
    if (!off.empty()) {
      TextProps op = tp;
      op.rotation = 0;
      op.ha = right ? "right" : "left";
      op.va = "bottom";
      // The offset text sits 2 points above the top of the axes, aligned on the axis side.
      draw_text_at(off, op, base, by_ - 2.0);
    }
    const Text& label = a.label();
    if (!label.text.empty()) {
      TextProps lp = label.props;
      lp.rotation = 90;
      lp.ha = right ? "left" : "right";
      lp.va = "center";
      // The axis label is rotated 90° and placed labelpad beyond the widest tick label.
      draw_text_at(label.text, lp, edge + dir * a.labelpad(), by_ + bh_ / 2);
    }
  }

  // Count of data points of the axes inside a canvas box.
  static std::size_t points_inside(const Axes& ax, const Renderer& r, double x0, double y0, double x1, double y1) {
    // Sampling caps the work at about 2000 tests per artist, and each hit counts for `stride`
    // points. With 10000 points the stride is 5 and each hit adds 5. Bars and texts are not
    // counted, and fills test only their y1 curve.
    std::size_t count = 0;
    auto test = [&](const std::vector<double>& xs, const std::vector<double>& ys, bool frac) {
      const std::size_t n = std::min(xs.size(), ys.size());
      const std::size_t stride = std::max<std::size_t>(1, n / 2000);
      for (std::size_t i = 0; i < n; i += stride) {
        const double X = frac ? r.bx_ + xs[i] * r.bw_ : r.px(xs[i]);
        const double Y = r.py(ys[i]);
        if (X >= x0 && X <= x1 && Y >= y0 && Y <= y1) count += stride;
      }
    };
    for (const auto& l : ax.lines()) {
      if (l.x_axes_fraction) {
        const double Y = r.py(l.y.empty() ? 0 : l.y[0]);
        // Lines in axes-fraction x are tested only at their first y, and count as 50 points when
        // that y falls inside the band.
        if (Y >= y0 && Y <= y1) count += 50;
      } else {
        test(l.x, l.y, false);
      }
    }
    for (const auto& c : ax.collections()) test(c.x, c.y, false);
    for (const auto& s : ax.stems()) test(s.x, s.y, false);
    for (const auto& f : ax.fills()) test(f.x, f.y1, false);
    return count;
  }

  void draw_legend(const Axes& ax, const Legend& lg) {
    set_transform(ax);
    // Every legend metric scales with the font size. At fs 10: pad 4, row spacing 5, handle 20×7,
    // handle-to-text gap 8, inset 5, column spacing 20.
    const double fs = lg.text_props.size;
    const double pad = 0.4 * fs, spacing = 0.5 * fs, hlen = 2.0 * fs, hheight = 0.7 * fs, htpad = 0.8 * fs,
                 axpad = 0.5 * fs, colsp = 2.0 * fs;
    std::vector<std::unique_ptr<TextLayout>> labels;
    double row_h = hheight, label_w = 0;
    for (const auto& e : lg.entries) {
      labels.push_back(std::make_unique<TextLayout>(e.label, lg.text_props, fig_.style()));
      // A row is as tall as the taller of the handle and the tallest label.
      row_h = std::max(row_h, labels.back()->height());
      label_w = std::max(label_w, labels.back()->width());
    }
    std::unique_ptr<TextLayout> title;
    if (!lg.title.empty()) title = std::make_unique<TextLayout>(lg.title, lg.title_props, fig_.style());
    // A legend with no entries and no title draws nothing.
    if (lg.entries.empty() && !title) return;
    const std::size_t n = lg.entries.size();
    // The column count is capped at the entry count. rows is a ceiling, so 5 entries in 2 columns
    // give 3 rows.
    const std::size_t ncol = std::min<std::size_t>(static_cast<std::size_t>(lg.ncol), std::max<std::size_t>(n, 1));
    const std::size_t rows = (n + ncol - 1) / ncol;
    const double col_w = hlen + htpad + label_w;
    const double dcol = static_cast<double>(ncol), drows = static_cast<double>(rows);
    double inner_w = dcol * col_w + (dcol - 1) * colsp;
    double inner_h = rows ? drows * row_h + (drows - 1) * spacing : 0;
    double title_h = 0;
    if (title) {
      inner_w = std::max(inner_w, title->width());
      // The title adds row spacing below itself only when entries follow it.
      title_h = title->height() + (n ? spacing : 0);
    }
    const double w = inner_w + 2 * pad, h = inner_h + title_h + 2 * pad;
    // Gives the top-left corner of the legend box for a location, inset by axpad from the axes
    // box. Unknown names centre it.
    auto origin = [&](const std::string& loc) -> std::pair<double, double> {
      const double left = bx_ + axpad, right = bx_ + bw_ - axpad - w, cx = bx_ + (bw_ - w) / 2;
      const double topy = by_ + axpad, bottom = by_ + bh_ - axpad - h, cy = by_ + (bh_ - h) / 2;
      if (loc == "upper right") return {right, topy};
      if (loc == "upper left") return {left, topy};
      if (loc == "lower left") return {left, bottom};
      if (loc == "lower right") return {right, bottom};
      if (loc == "right" || loc == "center right") return {right, cy};
      if (loc == "center left") return {left, cy};
      if (loc == "lower center") return {cx, bottom};
      if (loc == "upper center") return {cx, topy};
      return {cx, cy};
    };
    std::string loc = lg.loc;
    // Tries the candidates in order and keeps the one covering the fewest data points. A later
    // candidate replaces it only if strictly fewer, so earlier ones win ties, and the search stops
    // at the first that covers none.
    if (loc == "best") {
      static const char* kOrder[] = {"upper right", "upper left",  "lower left",   "lower right", "right",
                                     "center left", "center right", "lower center", "upper center", "center"};
      std::size_t best = static_cast<std::size_t>(-1);
      for (const char* cand : kOrder) {
        auto [ox, oy] = origin(cand);
        const std::size_t c = points_inside(ax, *this, ox, oy, ox + w, oy + h);
        if (c < best) {
          best = c;
          loc = cand;
        }
        if (c == 0) break;
      }
    }
    auto [ox, oy] = origin(loc);
    if (lg.frameon) {
      Path frame;
      rounded_rect(frame, ox, oy, w, h, lg.fancybox ? 0.2 * fs : 0.0);
      Stroke st;
      // framealpha multiplies the alpha of both the frame edge and its face.
      st.color = lg.edgecolor.with_alpha(lg.edgecolor.a * lg.framealpha);
      st.width = 1.0;
      c_.draw_path(frame, lg.facecolor.with_alpha(lg.facecolor.a * lg.framealpha), &st);
    }
    double y = oy + pad;
    if (title) {
      c_.draw_text(*title, ox + (w - title->width()) / 2, y, 0, with_alpha(lg.title_props.color, lg.title_props.alpha));
      y += title_h;
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Entries fill columns first: with 3 rows, entries 0–2 go in the first column and 3–4 in the
      // second.
      const std::size_t r = i % rows, col = i / rows;
      const double x = ox + pad + static_cast<double>(col) * (col_w + colsp);
      const double ry = y + static_cast<double>(r) * (row_h + spacing);
      const double cy = ry + row_h / 2;
      const LegendEntry& e = lg.entries[i];
      const Color color = with_alpha(e.color, e.alpha);
      if (e.kind == LegendEntry::Kind::Patch) {
        Path p;
        p.rect(x, cy - hheight / 2, hlen, hheight);
        c_.draw_path(p, color, nullptr);
      } else if (e.kind == LegendEntry::Kind::Markers) {
        Path p;
        marker_path(p, e.marker, x + hlen / 2, cy, e.markersize);
        // Unfilled markers are stroked with the default stroke settings, in the entry colour.
        if (filled_marker(e.marker)) c_.draw_path(p, color, nullptr);
        else {
          Stroke st;
          st.color = color;
          c_.draw_path(p, std::nullopt, &st);
        }
      } else {
        if (e.linestyle != "None") {
          Path p;
          p.move_to(x, cy);
          p.line_to(x + hlen, cy);
          Stroke st = line_stroke(color, e.linewidth, e.linestyle);
          st.cap = Cap::Butt;
          c_.draw_path(p, std::nullopt, &st);
        }
        if (e.marker != "None") {
          Path p;
          marker_path(p, e.marker, x + hlen / 2, cy, e.markersize);
          // A line entry's marker is always filled, whatever its kind.
          c_.draw_path(p, color, nullptr);
        }
      }
      const TextLayout& L = *labels[i];
      // Each label is centred vertically on its row.
      c_.draw_text(L, x + hlen + htpad, cy - L.height() / 2, 0, with_alpha(lg.text_props.color, lg.text_props.alpha));
    }
  }

  friend struct TightAccess;
};

namespace {

// Box of everything drawn for the axes (and its twins), in canvas points.
BoxCanvas axes_box(const Figure& fig, const Axes& ax) {
  // Draws the axes and its twins onto a box canvas under its own scope, collecting the extent of
  // everything drawn.
  AxesAccess::DrawScope scope(fig);
  BoxCanvas box;
  Renderer r(fig, box);
  r.draw_axes(ax);
  for (const Axes* t : AxesAccess::twins(ax)) r.draw_axes(*t);
  return box;
}

}  // namespace

// Runs two passes, because new margins change positions and tick labels. Each pass measures how
// far every panel's drawing reaches past its axes box. Left and right use the widest overhang of
// any panel, top comes from the first panel, bottom from the last, and the gap from the largest
// bottom-plus-top overhang of neighbouring panels.
void Figure::tight_layout(double pad) {
  const auto& column = AxesAccess::column(*this);
  if (column.empty()) return;
  const double W = width_ * 72, H = height_ * 72;
  // The pad is given in font sizes: pad 1 with a 10-point font gives 10 points.
  const double padpt = pad * style_.get_number("font.size");
  for (int iter = 0; iter < 2; ++iter) {
    const std::size_t n = column.size();
    std::vector<double> l(n), r(n), t(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
      BoxCanvas box = axes_box(*this, *column[i]);
      const auto pos = column[i]->position();
      const double bx = pos.x0 * W, bw = pos.w * W, bh = pos.h * H, by = H - (pos.y0 + pos.h) * H;
      // A panel that drew nothing keeps zero overhang.
      if (box.empty()) continue;
      l[i] = std::max(0.0, bx - box.x0_);
      r[i] = std::max(0.0, box.x1_ - (bx + bw));
      t[i] = std::max(0.0, by - box.y0_);
      b[i] = std::max(0.0, box.y1_ - (by + bh));
    }
    double top = t[0] + padpt;
    if (suptitle_) {
      TextLayout L(suptitle_->text, suptitle_->props, style_);
      // Leaves room for the figure title's offset from the top plus its height: at y 0.98 and H
      // 288, that is 5.76 points plus the height.
      top += (1 - suptitle_->y) * H + L.height();  // room for the figure title above the first panel
    }
    const double left = *std::max_element(l.begin(), l.end()) + padpt;
    const double right = *std::max_element(r.begin(), r.end()) + padpt;
    const double bottom = b[n - 1] + padpt;
    double gap = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) gap = std::max(gap, b[i] + t[i + 1] + padpt);
    // Height left for the panels. For example, H 288, top 30, bottom 40 and two panels with gap 50
    // leave 168, so each panel gets 84 and hspace becomes 50/84 ≈ 0.6.
    const double avail = H - top - bottom - static_cast<double>(n - 1) * gap;
    // If the margins do not fit, the pass returns without change. On the second pass the first
    // pass's margins stay in place.
    if (left + right >= W * 0.9 || avail <= H * 0.05) return;  // does not fit: keep the layout
    const double panel = avail / static_cast<double>(n);
    // A single panel keeps its current hspace.
    AxesAccess::set_margins(*this, left / W, 1 - right / W, bottom / H, 1 - top / H, n > 1 ? gap / panel : hspace_);
  }
}

// ---- output ------------------------------------------------------------------

namespace {

struct Frame {
  double ox = 0, oy = 0;  // translation of the figure on the page, points
  double w = 0, h = 0;    // page size, points
};

// An empty or "standard" box gives the whole figure. "tight" gives a page that is the tight box
// plus the pad on every side, shifted so the box starts at (pad, pad). For a 4-inch-high figure
// with box x0 0.2, y1 3.9 and pad 0.1: ox = −7.2, oy = 0.
Frame frame_for(const Figure& fig, const SaveOptions& opts) {
  Frame f;
  if (opts.bbox_inches.empty() || opts.bbox_inches == "standard") {
    f.w = fig.width() * 72;
    f.h = fig.height() * 72;
    return f;
  }
  if (opts.bbox_inches != "tight")
    throw ValueError("bbox_inches must be 'tight' or empty, got '" + opts.bbox_inches + "'");
  const BBox b = fig.tight_bbox();
  const double pad = opts.pad_inches;
  f.w = (b.width() + 2 * pad) * 72;
  f.h = (b.height() + 2 * pad) * 72;
  f.ox = -(b.x0 - pad) * 72;
  f.oy = -((fig.height() - b.y1) - pad) * 72;
  return f;
}

// Cairo write callback: each block is appended to the string passed as closure, and it always
// reports success.
cairo_status_t write_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}


// Lower-cases the text after the last dot, but only when that dot follows the last '/'.
// "out/fig.PNG" gives "png"; "dir.v2/plot" gives "".
std::string lower_ext(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string e(path.substr(dot + 1));
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

void check_status(cairo_status_t st, const char* what) {
  if (st != CAIRO_STATUS_SUCCESS) throw RuntimeError(std::string(what) + ": " + cairo_status_to_string(st));
}

}  // namespace

// Draws without the background onto a box canvas. If nothing is drawn, the whole figure is
// returned.
BBox Figure::tight_bbox() const {
  AxesAccess::DrawScope scope(*this);
  BoxCanvas box;
  Renderer r(*this, box);
  r.draw_figure(false);
  // The conversion flips y: for a 4-inch-high figure, a box bottom at 270 points becomes 4 − 3.75
  // = 0.25 inches.
  if (box.empty()) return {0, 0, width_, height_};
  // Canvas points (y down) to inches (y up).
  return {box.x0_ / 72, height_ - box.y1_ / 72, box.x1_ / 72, height_ - box.y0_ / 72};
}

std::string Figure::print_to_string(std::string_view format_in, const SaveOptions& opts) const {
  std::string format(format_in);
  for (char& c : format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (format != "png" && format != "pdf" && format != "svg" && format != "ps" && format != "eps")
    throw ValueError("Format '" + format + "' is not supported (supported formats: eps, pdf, png, ps, svg)");
  // This scope spans frame_for and the draw, so limits fixed while measuring the tight box are the
  // ones drawn.
  AxesAccess::DrawScope scope(*this);
  const Frame f = frame_for(*this, opts);
  std::string out;
  // With svg.fonttype "none", the own SVG canvas is used; every other case goes through cairo.
  if (format == "svg" && style_.get_text("svg.fonttype") == "none") {
    detail::StringSink sink;
    detail::SvgCanvas canvas(sink, f.w, f.h);
    // The translation of a tight box goes on one group around everything.
    sink.write("<g transform=\"translate(" + std::to_string(f.ox) + " " + std::to_string(f.oy) + ")\">\n");
    Renderer r(*this, canvas);
    r.draw_figure(true);
    sink.write("</g>\n");
    canvas.finish();
    return std::move(sink.out);
  }
  cairo_surface_t* surface = nullptr;
  double scale = 1.0;
  // Stays zero for vector formats, which turns off polyline reduction.
  double raster = 0.0;
  if (format == "png") {
    double dpi = dpi_;
    if (opts.dpi) dpi = *opts.dpi;
    else if (const double* d = std::get_if<double>(&style_.get("savefig.dpi"))) dpi = *d;
    // `!(dpi > 0)` also catches NaN.
    if (!(dpi > 0) || !std::isfinite(dpi)) throw ValueError("dpi must be positive, got " + format_repr(dpi));
    scale = dpi / 72.0;
    raster = scale;
    // A 6×4-inch figure at 100 dpi gives 432 × 100/72 = 600 by 400 pixels. Above 4e8 pixels, or
    // 1.6e9 bytes at four bytes each, the save fails.
    const int wpx = std::max(1, static_cast<int>(std::lround(f.w * scale)));
    const int hpx = std::max(1, static_cast<int>(std::lround(f.h * scale)));
    if (static_cast<double>(wpx) * hpx > 4.0e8) throw ValueError("image of " + std::to_string(wpx) + "x" +
                                                                   std::to_string(hpx) + " pixels is too large");
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wpx, hpx);
  } else if (format == "pdf") {
    surface = cairo_pdf_surface_create_for_stream(write_to_string, &out, f.w, f.h);
  } else if (format == "svg") {
    surface = cairo_svg_surface_create_for_stream(write_to_string, &out, f.w, f.h);
  } else {
    surface = cairo_ps_surface_create_for_stream(write_to_string, &out, f.w, f.h);
    if (format == "eps") cairo_ps_surface_set_eps(surface, 1);
  }
  check_status(cairo_surface_status(surface), "cannot create the drawing surface");
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // The translation is applied after scaling, so the frame offsets stay in points.
  cairo_translate(cr, f.ox, f.oy);
  {
    // The block ends the canvas and renderer before the context's status is read and the context
    // is destroyed.
    detail::CairoCanvas canvas(cr, raster);
    Renderer r(*this, canvas);
    r.draw_figure(true);
  }
  const cairo_status_t draw_status = cairo_status(cr);
  cairo_destroy(cr);
  if (format == "png") {
    // On a drawing error the surface is freed before check_status throws.
    if (draw_status != CAIRO_STATUS_SUCCESS) cairo_surface_destroy(surface);
    check_status(draw_status, "drawing failed");
    try {
      // scale × 72 is the chosen dpi, written into the PNG's pHYs chunk.
      out = detail::encode_png(surface, scale * 72.0);
    } catch (...) {
      cairo_surface_destroy(surface);
      throw;
    }
    cairo_surface_destroy(surface);
    return out;
  }
  // Finishing makes the vector surfaces flush their output into `out`. The surface is destroyed
  // before any throw, and drawing errors are reported ahead of write errors.
  cairo_surface_finish(surface);
  const cairo_status_t st = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  check_status(draw_status, "drawing failed");
  check_status(st, "cannot write the figure");
  return out;
}

void Figure::savefig(const std::string& path, const SaveOptions& opts) const {
  // The format comes from the options first, then from the path's extension, and defaults to png.
  std::string format = opts.format.empty() ? lower_ext(path) : opts.format;
  if (format.empty()) format = "png";
  // Rendering finishes before the file is opened, so a bad format or dpi neither creates nor
  // truncates the file.
  const std::string bytes = print_to_string(format, opts);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    const int e = errno;
    throw OSError("[Errno " + std::to_string(e) + "] " + std::strerror(e) + ": '" + path + "'", e);
  }
  const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // errno is taken right after a short write, before fclose can change it. It is 0 when the write
  // was whole and only the close failed.
  const int e = written != bytes.size() ? errno : 0;
  if (std::fclose(f) != 0 || written != bytes.size()) {
    // A partly written file is deleted before the error is thrown.
    std::remove(path.c_str());
    throw OSError("[Errno " + std::to_string(e) + "] " + std::strerror(e) + ": '" + path + "'", e);
  }
}

}  // namespace tessera::figure
