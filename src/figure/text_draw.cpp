// Drawing texts: placement by alignment and rotation, free texts,
// annotations and their arrows.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "paint.hpp"
#include "renderer.hpp"

namespace tessera::figure::detail {

namespace {

constexpr double kPi = std::numbers::pi;
// Arrow heads in units of the annotation's font size.
constexpr double kHeadLength = 0.4;
constexpr double kHeadHalfWidth = 0.2;
// The baseline of "center_baseline" text lies this many font sizes below its centre.
constexpr double kCenterBaselineDrop = 0.36;

}  // namespace

// Rotates the four corners of the layout's logical box by deg, where positive turns
// counter-clockwise on a y-down canvas, and takes their bounding box. It then picks the point on
// that box named by ha and va and shifts the origin so that point lands on (ax, ay). Example: deg
// 0, a 40×12 layout, ha "center", va "top" and anchor (100, 50) give hx = 20 and vy = 0, so the
// origin is (80, 50) and the box spans x 80..120, y 50..62.
Placed place(const TextLayout& L, double ax, double ay, const std::string& ha, const std::string& va, double deg) {
  const double t = deg * kPi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  auto rot = [&](double px, double py) { return std::pair{px * c + py * s, -px * s + py * c}; };
  // Start beyond any coordinate so the first corner sets every bound.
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
  else if (va == "bottom")
    vy = b1;
  else if (va == "center")
    vy = (b0 + b1) / 2;
  else if (va == "center_baseline")
    vy = deg == 0 ? L.baseline() - kCenterBaselineDrop * L.props().size : (b0 + b1) / 2;
  else
    vy = deg == 0 ? L.baseline() : b1;  // baseline; rotated text sits on its box
  // x and y are the layout's top-left origin for drawing. x0..y1 are the rotated box on the
  // canvas, which draw_arrow uses to start the arrow at its edge.
  Placed p;
  p.x = ax - hx;
  p.y = ay - vy;
  p.x0 = p.x + a0;
  p.x1 = p.x + a1;
  p.y0 = p.y + b0;
  p.y1 = p.y + b1;
  return p;
}

// Returns the placement even when draw is false, so callers can measure a text's canvas box
// without painting it.
Placed Renderer::draw_text_at(const std::string& s, const TextProps& props, double x, double y, bool draw) {
  TextLayout L(s, props, fig_.style());
  Placed pl = place(L, x, y, props.ha, props.va, props.rotation);
  if (draw) c_.draw_text(L, pl.x, pl.y, props.rotation, with_alpha(props.color, props.alpha));
  return pl;
}

void Renderer::draw_text(const Text& t, const Axes* ax) {
  if (!t.visible || t.text.empty()) return;
  // The axes transform must be set before mapping, because data and axes coordinates depend on it.
  if (ax) set_transform(*ax);
  auto [x, y] = t_.to_canvas(t.x, t.y, t.coords);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  draw_text_at(t.text, t.props, x, y);
}

void Renderer::draw_annotation(const Annotation& a) {
  auto [pxp, pyp] = t_.to_canvas(a.x, a.y, a.xycoords);
  if (!std::isfinite(pxp) || !std::isfinite(pyp)) return;
  // A point outside the axes hides its annotation, as data outside the view is hidden.
  if (a.xycoords == Coords::Data &&
      (pxp < t_.bx - 1e-6 || pxp > t_.bx + t_.bw + 1e-6 || pyp < t_.by - 1e-6 || pyp > t_.by + t_.bh + 1e-6))
    return;
  double tx, ty;
  // Offsets are in points with y pointing up, while canvas y grows downward, hence the minus.
  // Point (100, 200) with offset (10, 20) puts the text anchor at (110, 180).
  if (a.textcoords == Coords::OffsetPoints) {
    tx = pxp + a.xytext_x;
    ty = pyp - a.xytext_y;
  } else {
    std::tie(tx, ty) = t_.to_canvas(a.xytext_x, a.xytext_y, a.textcoords);
  }
  TextLayout L(a.text, a.props, fig_.style());
  Placed pl = place(L, tx, ty, a.props.ha, a.props.va, a.props.rotation);
  // The arrow is drawn first so that the text paints over it.
  if (a.arrow) draw_arrow(*a.arrow, pl, pxp, pyp, a.props.size);
  c_.draw_text(L, pl.x, pl.y, a.props.rotation, with_alpha(a.props.color, a.props.alpha));
}

void Renderer::draw_arrow(const ArrowProps& ar, const Placed& box, double ex, double ey, double fontsize) {
  // From the text box centre, leaving the box, to the point.
  double sx = (box.x0 + box.x1) / 2, sy = (box.y0 + box.y1) / 2;
  // Unit direction from the box centre to the point. A point exactly at the centre draws no arrow.
  double dx = ex - sx, dy = ey - sy;
  const double len = std::hypot(dx, dy);
  if (len <= 0) return;
  dx /= len;
  dy /= len;
  // Parameter where the ray leaves the box.
  double t_exit = len;
  // The ray leaves the box at whichever half-extent it reaches first, capped at the full length.
  // Example: a 40×12 box and a point 50 away in direction (0.6, 0.8) give 20/0.6 ≈ 33.3 and 6/0.8
  // = 7.5, so t_exit = 7.5.
  const double hw = (box.x1 - box.x0) / 2, hh = (box.y1 - box.y0) / 2;
  if (dx != 0) t_exit = std::min(t_exit, hw / std::abs(dx));
  if (dy != 0) t_exit = std::min(t_exit, hh / std::abs(dy));
  const double t0 = t_exit + ar.shrinkA, t1 = len - ar.shrinkB;
  // Shrinking both ends can use up the whole segment, and then nothing is drawn.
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
  // Font size 10 gives heads 4 long and 4 wide.
  const double hl = kHeadLength * fontsize, hwid = kHeadHalfWidth * fontsize;
  // A filled head is its own closed path, filled and outlined in the arrow colour. An open head
  // becomes two strokes added to the shaft path.
  auto head = [&](double hx, double hy, double ux, double uy, bool filled) {
    const double bxh = hx - ux * hl, byh = hy - uy * hl;
    const double nx = -uy * hwid, ny = ux * hwid;
    if (filled) {
      Path h;
      h.move_to(bxh + nx, byh + ny);
      h.line_to(hx, hy);
      h.line_to(bxh - nx, byh - ny);
      h.close();
      c_.draw_path(h, col, &st);
    } else {
      p.move_to(bxh + nx, byh + ny);
      p.line_to(hx, hy);
      p.line_to(bxh - nx, byh - ny);
    }
  };
  // Only "-|>" fills its head. The tail head of "<-" and "<->" is always open, and any other style
  // draws a bare line.
  const bool filled = ar.arrowstyle == "-|>";
  if (ar.arrowstyle == "->" || ar.arrowstyle == "-|>" || ar.arrowstyle == "<->") head(ax1, ay1, dx, dy, filled);
  if (ar.arrowstyle == "<-" || ar.arrowstyle == "<->") head(ax0, ay0, -dx, -dy, false);
  c_.draw_path(p, std::nullopt, &st);
}

}  // namespace tessera::figure::detail
