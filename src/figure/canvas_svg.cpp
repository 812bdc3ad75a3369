// The canvas that writes SVG text, with real text elements.

#include "canvas.hpp"
#include "xml_escape.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tessera::figure::detail {
namespace {

// Formats a number with at most three decimals and no trailing zeros to keep the output short. For
// example, 2.5 prints "2.500" and is cut to "2.5", 3.0 becomes "3", and -0.0004 prints "-0.000",
// is cut to "-0" and is then written as "0". The cut stops at the decimal point, which "%.3f"
// always writes, so zeros of the integer part, as in 100, stay.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string rgb(const Color& c) { return to_hex(c); }

// A CSS family list: names with spaces quoted, generic names bare.
std::string css_families(const std::string& comma_list) {
  // Splits on commas and skips empty names, so "a,,b," gives "a,b". Names with a space are quoted:
  // "My Font,serif" gives "'My Font',serif". The final escape turns those quotes into &apos;, so
  // the list can sit inside a double-quoted style attribute.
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

// Width and height are written in points and the viewBox uses the same numbers, so one user unit
// of every later coordinate is one point.
SvgCanvas::SvgCanvas(ByteSink& sink, double w, double h) : sink_(sink) {
  sink_.write("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n");
  sink_.write("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
              num(w) + "pt\" height=\"" + num(h) + "pt\" viewBox=\"0 0 " + num(w) + " " + num(h) +
              "\" version=\"1.1\">\n");
}

// Each clip gets a fresh id from the counter, and its rectangle is defined before a group that
// refers to it by that id. Everything written until the matching pop_clip lies inside that group
// and is clipped. depth_ counts the groups still open.
void SvgCanvas::push_clip(double x, double y, double w, double h) {
  const std::string id = "clip" + std::to_string(++clip_id_);
  sink_.write("<defs><clipPath id=\"" + id + "\"><rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) +
              "\" height=\"" + num(h) + "\"/></clipPath></defs>\n<g clip-path=\"url(#" + id + ")\">\n");
  ++depth_;
}

void SvgCanvas::pop_clip() {
  // An unmatched pop is ignored, so the group tags stay balanced.
  if (depth_ == 0) return;
  sink_.write("</g>\n");
  --depth_;
}

void SvgCanvas::draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) {
  if (path.empty()) return;
  std::string d;
  d.reserve(path.ops.size() * 16);
  std::size_t k = 0;
  // Ops 0 and 1 each take the next two numbers of xy as a point (M and L); op 2 closes the
  // sub-path and takes none.
  for (unsigned char op : path.ops) {
    if (op == 2) {
      d += "Z ";
      continue;
    }
    d += op == 0 ? 'M' : 'L';
    d += num(path.xy[k]) + " " + num(path.xy[k + 1]) + " ";
    k += 2;
  }
  std::string el = "<path d=\"" + d + "\"";
  if (fill) {
    el += " fill=\"" + rgb(*fill) + "\"";
    if (fill->a < 1) el += " fill-opacity=\"" + num(fill->a) + "\"";
  } else {
    // SVG fills a path black unless told otherwise, so the absence of a fill must be written out.
    el += " fill=\"none\"";
  }
  // Stroke opacity goes in its own attribute, written only below 1. Dashes are written as
  // comma-separated lengths with no offset.
  if (stroke) {
    el += " stroke=\"" + rgb(stroke->color) + "\" stroke-width=\"" + num(stroke->width) + "\"";
    if (stroke->color.a < 1) el += " stroke-opacity=\"" + num(stroke->color.a) + "\"";
    el += stroke->cap == Cap::Round    ? " stroke-linecap=\"round\""
          : stroke->cap == Cap::Square ? " stroke-linecap=\"square\""
                                       : " stroke-linecap=\"butt\"";
    el += stroke->round_join ? " stroke-linejoin=\"round\"" : " stroke-linejoin=\"miter\"";
    if (!stroke->dashes.empty()) {
      el += " stroke-dasharray=\"";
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
  // SVG's rotate turns clockwise in its y-down space, so the angle is negated: a positive degrees
  // turns the text counter-clockwise on the page.
  if (degrees != 0) g += " rotate(" + num(-degrees) + ")";
  g += "\">\n";
  sink_.write(g);
  // Each layout line becomes one text element placed relative to the group's origin, and its runs
  // become tspans; run indices past the end of runs() are skipped. xml:space keeps the runs'
  // spaces as they are.
  for (const auto& line : layout.lines()) {
    std::string t = "<text x=\"" + num(line.x) + "\" y=\"" + num(line.baseline) +
                    "\" style=\"font-family:" + css_families(layout.families()) + ";font-size:" + num(p.size) +
                    "px;font-weight:" + std::to_string(layout.weight()) + ";font-style:" + p.style + "\" fill=\"" +
                    rgb(color) + "\"";
    if (color.a < 1) t += " fill-opacity=\"" + num(color.a) + "\"";
    t += " xml:space=\"preserve\">";
    for (std::size_t i = line.first_run; i < line.end_run && i < layout.runs().size(); ++i) {
      const Run& r = layout.runs()[i];
      std::string span = "<tspan";
      // Math runs get the math family and an explicit font style, so the element's style does not
      // carry over into them. Scale and rise are fractions of the font size: scale 0.7 at size 10
      // writes 7px.
      if (r.math) span += " font-family=\"" + css_families(layout.math_family()) + "\"";
      if (r.math) span += r.italic ? " font-style=\"italic\"" : " font-style=\"normal\"";
      if (r.scale != 1.0) span += " font-size=\"" + num(p.size * r.scale) + "px\"";
      if (r.rise != 0.0) span += " baseline-shift=\"" + num(p.size * r.rise) + "\"";
      t += span + ">" + xml_escape(r.text) + "</tspan>";
    }
    sink_.write(t + "</text>\n");
  }
  sink_.write("</g>\n");
}

void SvgCanvas::finish() {
  // A second call writes nothing. Clip groups still open are closed first, so every group ends
  // before the root element does.
  if (finished_) return;
  while (depth_ > 0) pop_clip();
  sink_.write("</svg>\n");
  finished_ = true;
}

}  // namespace tessera::figure::detail
