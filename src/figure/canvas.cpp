/*
 * Implements three canvases. CairoCanvas forwards paths and text to a Cairo context. BoxCanvas
 * draws nothing and grows a bounding box, clipped by a stack of nested clip rectangles. SvgCanvas
 * writes SVG elements to a ByteSink. A Path is read the same way by all three: op 0 moves, op 1
 * draws a line, and each of these consumes the next two entries of xy; op 2 closes the subpath and
 * takes no coordinates. Each push_clip must be matched by a pop_clip, and SvgCanvas needs finish()
 * to close any open groups and the root element.
 */
#include "canvas.hpp"
#include "xml_escape.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tessera::figure::detail {
namespace {

void set_color(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Any op other than 0 or 1 is treated as close. The index k advances two per move or line, so xy
// must hold two numbers for each such op.
void build(cairo_t* cr, const Path& p) {
  cairo_new_path(cr);
  std::size_t k = 0;
  for (unsigned char op : p.ops) {
    if (op == 0) {
      cairo_move_to(cr, p.xy[k], p.xy[k + 1]);
      k += 2;
    } else if (op == 1) {
      cairo_line_to(cr, p.xy[k], p.xy[k + 1]);
      k += 2;
    } else {
      cairo_close_path(cr);
    }
  }
}

// Prints three decimals, then strips trailing zeros and a bare dot. For example, 1.5 becomes
// "1.500" and then "1.5", 10.0 becomes "10", and -0.0004 becomes "-0.000", then "-0", then "0".
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}


// Gives the colour without alpha; callers add fill-opacity or stroke-opacity when alpha is below
// 1.
std::string rgb(const Color& c) { return to_hex(c); }

// A CSS family list: names with spaces quoted, generic names bare.
std::string css_families(const std::string& comma_list) {
  // Splits on commas and skips empty names, so "a,,b" gives "a,b". Names containing a space are
  // quoted, e.g. "My Font,serif" becomes "'My Font',serif". Looping while start <= size handles
  // the piece after the last comma. The result is escaped because it is placed inside an XML
  // attribute.
  std::string out;
  std::size_t start = 0;
  while (start <= comma_list.size()) {
    std::size_t end = comma_list.find(',', start);
    if (end == std::string::npos) end = comma_list.size();
    const std::string name = comma_list.substr(start, end - start);
    if (!name.empty()) {
      if (!out.empty()) out += ',';
      out += name.find(' ') != std::string::npos ? "'" + name + "'" : name;
    }
    start = end + 1;
  }
  return xml_escape(out);
}

}  // namespace

// ---- Cairo -----------------------------------------------------------------

void CairoCanvas::push_clip(double x, double y, double w, double h) {
  // The save lets pop_clip's restore remove the clip. Starting a new path keeps any leftover path
  // out of the clip shape.
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
}

void CairoCanvas::pop_clip() { cairo_restore(cr_); }

void CairoCanvas::draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) {
  if (path.empty()) return;
  build(cr_, path);
  if (fill) {
    set_color(cr_, *fill);
    // With a stroke to follow, fill_preserve keeps the path for cairo_stroke.
    if (stroke) cairo_fill_preserve(cr_);
    else cairo_fill(cr_);
  }
  // Batching is used only for unfilled strokes, because splitting the path would break a fill. For
  // example, 40 ops exceeds kStrokeBatch (32) and the path is batched.
  if (stroke && !fill && path.ops.size() > kStrokeBatch) {
    stroke_in_batches(path, *stroke);
    return;
  }
  if (stroke) {
    set_color(cr_, stroke->color);
    cairo_set_line_width(cr_, stroke->width);
    cairo_set_line_cap(cr_, stroke->cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                            : stroke->cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, stroke->round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    // An empty dash vector gives a count of 0, which Cairo treats as a solid line.
    cairo_set_dash(cr_, stroke->dashes.data(), static_cast<int>(stroke->dashes.size()), 0.0);
    cairo_stroke(cr_);
  }
  // Clears whatever path remains so the next draw starts empty.
  cairo_new_path(cr_);
}

void CairoCanvas::stroke_in_batches(const Path& path, const Stroke& stroke) {
  // Cairo's stroker slows down sharply on long self-overlapping polylines
  // (dense data); pieces of a few hundred vertices draw the same, each
  // piece starting where the last ended.
  set_color(cr_, stroke.color);
  cairo_set_line_width(cr_, stroke.width);
  cairo_set_line_cap(cr_, stroke.cap == Cap::Round    ? CAIRO_LINE_CAP_ROUND
                          : stroke.cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, stroke.round_join ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
  cairo_set_dash(cr_, stroke.dashes.data(), static_cast<int>(stroke.dashes.size()), 0.0);
  cairo_new_path(cr_);
  std::size_t k = 0, in_batch = 0;
  double lx = 0, ly = 0;
  bool have_last = false;
  for (unsigned char op : path.ops) {
    // Close ops take no coordinates and do not count toward the batch size.
    if (op == 2) {
      cairo_close_path(cr_);
      continue;
    }
    const double x = path.xy[k], y = path.xy[k + 1];
    k += 2;
    if (op == 0) cairo_move_to(cr_, x, y);
    else cairo_line_to(cr_, x, y);
    lx = x;
    ly = y;
    have_last = true;
    // After each kStrokeBatch vertices, the piece is stroked and the pen moves back to the last
    // point so the next piece joins it. For example, 70 vertices are stroked at 32, 64 and then
    // the final 6.
    if (++in_batch >= kStrokeBatch) {
      cairo_stroke(cr_);
      in_batch = 0;
      if (have_last) cairo_move_to(cr_, lx, ly);
    }
  }
  cairo_stroke(cr_);
  cairo_new_path(cr_);
}

void CairoCanvas::draw_text(const TextLayout& layout, double x, double y, double degrees, const Color& color) {
  // The translation puts the layout's corner at (x, y). Rotating by minus the angle in a y-down
  // space turns the text counter-clockwise on screen. Save and restore undo both transforms and
  // the colour.
  if (layout.empty()) return;
  cairo_save(cr_);
  cairo_translate(cr_, x, y);
  cairo_rotate(cr_, -degrees * std::numbers::pi / 180.0);
  cairo_move_to(cr_, 0, 0);
  set_color(cr_, color);
  show_layout(cr_, layout);
  cairo_restore(cr_);
}

// ---- bounding boxes ---------------------------------------------------------------

void BoxCanvas::push_clip(double x, double y, double w, double h) {
  // Each new clip is intersected with the enclosing one. The result may be empty (x0 > x1), in
  // which case add rejects everything until the clip is popped.
  Clip c{x, y, x + w, y + h};
  if (!clips_.empty()) {
    const Clip& o = clips_.back();
    c = {std::max(c.x0, o.x0), std::max(c.y0, o.y0), std::min(c.x1, o.x1), std::min(c.y1, o.y1)};
  }
  clips_.push_back(c);
}

// An unmatched pop does nothing.
void BoxCanvas::pop_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

void BoxCanvas::add(double ax0, double ay0, double ax1, double ay1) {
  if (!clips_.empty()) {
    const Clip& c = clips_.back();
    ax0 = std::max(ax0, c.x0);
    ay0 = std::max(ay0, c.y0);
    ax1 = std::min(ax1, c.x1);
    ay1 = std::min(ay1, c.y1);
    // A box that lies wholly outside the clip leaves the union unchanged.
    if (ax0 > ax1 || ay0 > ay1) return;
  }
  // The members start at ±1e300, so the first add sets the box; until then empty() sees x0_ > x1_.
  x0_ = std::min(x0_, ax0);
  y0_ = std::min(y0_, ay0);
  x1_ = std::max(x1_, ax1);
  y1_ = std::max(y1_, ay1);
}

void BoxCanvas::draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) {
  if (path.empty() || (!fill && !stroke)) return;
  // A fill with zero alpha and no visible stroke contributes nothing. A stroke alone is counted
  // whatever its alpha.
  if (fill && fill->a == 0.0 && (!stroke || stroke->color.a == 0.0)) return;
  // Pads every side by half the stroke width, e.g. width 2 adds 1 point each way.
  const double w = stroke ? stroke->width / 2 : 0.0;
  double a0 = 1e300, b0 = 1e300, a1 = -1e300, b1 = -1e300;
  for (std::size_t i = 0; i + 1 < path.xy.size(); i += 2) {
    const double x = path.xy[i], y = path.xy[i + 1];
    // Non-finite points are skipped. If every point is non-finite, a0 stays above a1 and the early
    // return leaves the box untouched.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    a0 = std::min(a0, x);
    a1 = std::max(a1, x);
    b0 = std::min(b0, y);
    b1 = std::max(b1, y);
  }
  if (a0 > a1) return;
  add(a0 - w, b0 - w, a1 + w, b1 + w);
}

void BoxCanvas::draw_text(const TextLayout& layout, double x, double y, double degrees, const Color&) {
  if (layout.empty() || layout.ink_w <= 0) return;
  // Rotates the four corners of the ink rectangle about (x, y) and takes their axis-aligned bound.
  // At 90 degrees, c = 0 and s = 1, so rx = x + py and ry = y − px.
  const double t = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  double a0 = 1e300, b0 = 1e300, a1 = -1e300, b1 = -1e300;
  const double xs[2] = {layout.ink_x, layout.ink_x + layout.ink_w};
  const double ys[2] = {layout.ink_y, layout.ink_y + layout.ink_h};
  for (double px : xs)
    for (double py : ys) {
      // Counter-clockwise on screen with y down.
      const double rx = x + px * c + py * s;
      const double ry = y - px * s + py * c;
      a0 = std::min(a0, rx);
      a1 = std::max(a1, rx);
      b0 = std::min(b0, ry);
      b1 = std::max(b1, ry);
    }
  // Text is not clipped to the axes.
  auto saved = std::move(clips_);
  clips_.clear();
  add(a0, b0, a1, b1);
  clips_ = std::move(saved);
}

// ---- SVG ---------------------------------------------------------------------------

SvgCanvas::SvgCanvas(ByteSink& sink, double w, double h) : sink_(sink) {
  sink_.write("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n");
  // Width and height are in pt and the viewBox uses the same numbers, so one user unit equals one
  // point, matching the canvas coordinates.
  sink_.write("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
              num(w) + "pt\" height=\"" + num(h) + "pt\" viewBox=\"0 0 " + num(w) + " " + num(h) +
              "\" version=\"1.1\">\n");
}

void SvgCanvas::push_clip(double x, double y, double w, double h) {
  // A counter gives each clip a unique id. Each push writes its own defs and opens a group that
  // pop_clip closes. depth_ counts the open groups, so a pop with none open writes nothing.
  const std::string id = "clip" + std::to_string(++clip_id_);
  sink_.write("<defs><clipPath id=\"" + id + "\"><rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" +
              num(w) + "\" height=\"" + num(h) + "\"/></clipPath></defs>\n<g clip-path=\"url(#" + id + ")\">\n");
  ++depth_;
}

void SvgCanvas::pop_clip() {
  if (depth_ == 0) return;
  sink_.write("</g>\n");
  --depth_;
}

void SvgCanvas::draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) {
  if (path.empty()) return;
  std::string d;
  d.reserve(path.ops.size() * 16);
  std::size_t k = 0;
  for (unsigned char op : path.ops) {
    if (op == 2) {
      d += "Z ";
      continue;
    }
    // Emits "M x y" or "L x y" per vertex and "Z" per close, each followed by a space.
    d += op == 0 ? 'M' : 'L';
    d += num(path.xy[k]) + " " + num(path.xy[k + 1]) + " ";
    k += 2;
  }
  std::string el = "<path d=\"" + d + "\"";
  if (fill) {
    el += " fill=\"" + rgb(*fill) + "\"";
    // Opacity attributes are written only when alpha is below 1.
    if (fill->a < 1) el += " fill-opacity=\"" + num(fill->a) + "\"";
  } else {
    el += " fill=\"none\"";
  }
  if (stroke) {
    el += " stroke=\"" + rgb(stroke->color) + "\" stroke-width=\"" + num(stroke->width) + "\"";
    if (stroke->color.a < 1) el += " stroke-opacity=\"" + num(stroke->color.a) + "\"";
    el += stroke->cap == Cap::Round    ? " stroke-linecap=\"round\""
          : stroke->cap == Cap::Square ? " stroke-linecap=\"square\""
                                       : " stroke-linecap=\"butt\"";
    el += stroke->round_join ? " stroke-linejoin=\"round\"" : " stroke-linejoin=\"miter\"";
    if (!stroke->dashes.empty()) {
      el += " stroke-dasharray=\"";
      // Dash lengths are joined with commas, e.g. {6, 2} gives "6,2".
      for (std::size_t i = 0; i < stroke->dashes.size(); ++i) el += (i ? "," : "") + num(stroke->dashes[i]);
      el += "\"";
    }
  }
  sink_.write(el + "/>\n");
}

void SvgCanvas::draw_text(const TextLayout& layout, double x, double y, double degrees, const Color& color) {
  if (layout.empty()) return;
  const TextProps& p = layout.props();
  std::string g = "<g transform=\"translate(" + num(x) + " " + num(y) + ")";
  // SVG rotates clockwise in y-down space, so the angle is negated to turn the text
  // counter-clockwise as the Canvas contract requires.
  if (degrees != 0) g += " rotate(" + num(-degrees) + ")";
  g += "\">\n";
  sink_.write(g);
  for (const auto& line : layout.lines()) {
    // Each layout line becomes a text element at its x and baseline, measured from the layout's
    // top-left corner, which the group translate places at (x, y).
    std::string t = "<text x=\"" + num(line.x) + "\" y=\"" + num(line.baseline) + "\" style=\"font-family:" +
                    css_families(layout.families()) + ";font-size:" + num(p.size) + "px;font-weight:" +
                    std::to_string(layout.weight()) + ";font-style:" + p.style + "\" fill=\"" + rgb(color) + "\"";
    if (color.a < 1) t += " fill-opacity=\"" + num(color.a) + "\"";
    t += " xml:space=\"preserve\">";
    // The run range is also bounded by runs().size(), so a line's end_run past the end stops at
    // the last run.
    for (std::size_t i = line.first_run; i < line.end_run && i < layout.runs().size(); ++i) {
      const Run& r = layout.runs()[i];
      std::string span = "<tspan";
      if (r.math) span += " font-family=\"" + css_families(layout.math_family()) + "\"";
      if (r.math) span += r.italic ? " font-style=\"italic\"" : " font-style=\"normal\"";
      // Scale and rise are multiples of the font size. For example, size 10 with scale 0.7 gives
      // 7px, and rise 0.3 gives a baseline shift of 3.
      if (r.scale != 1.0) span += " font-size=\"" + num(p.size * r.scale) + "px\"";
      if (r.rise != 0.0) span += " baseline-shift=\"" + num(p.size * r.rise) + "\"";
      t += span + ">" + xml_escape(r.text) + "</tspan>";
    }
    sink_.write(t + "</text>\n");
  }
  sink_.write("</g>\n");
}

void SvgCanvas::finish() {
  // Later calls do nothing. Clip groups left open are closed before the root element so the
  // document nests correctly.
  if (finished_) return;
  while (depth_ > 0) pop_clip();
  sink_.write("</svg>\n");
  finished_ = true;
}

}  // namespace tessera::figure::detail
