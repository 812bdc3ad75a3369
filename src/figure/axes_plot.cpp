// The drawing calls of an axes: each checks its options, resolves the look
// of its artist (options, format, style, colour cycle) and adds it.

#include <cmath>

#include "axes_impl.hpp"
#include "data_range.hpp"
#include "figure_impl.hpp"
#include "option_parsing.hpp"
#include "tessera/core/errors.hpp"
#include "text_props.hpp"

namespace tessera::figure {

using namespace detail;

namespace {

// Only lengths are compared; the message reports them as one-dimensional shapes.
void check_lengths(const Values& x, const Values& y) {
  if (x.size() != y.size())
    throw ValueError("x and y must have same first dimension, but have shapes (" + std::to_string(x.size()) +
                     ",) and (" + std::to_string(y.size()) + ",)");
}

std::string checked_marker(std::string marker) {
  if (!is_marker(marker)) throw ValueError("Unrecognized marker style '" + marker + "'");
  return marker;
}

// The look bars and fills share. `next_color` is called only when no colour
// is given, as it advances the colour cycle.
template <class Patch>
void set_patch_look(Patch& p, const DrawOptions& o, AxesImpl& ax) {
  // Edge colour stays empty when not given. Width and zorder fall back to the patch defaults, and
  // the label to empty.
  auto color = opt_color(o, kPatchColor);
  p.facecolor = color ? *color : ax.next_color();
  p.edgecolor = opt_color(o, kEdgeColor);
  p.linewidth = opt_number(o, kLineWidth).value_or(defaults::kPatchEdgeWidth);
  p.alpha = opt_alpha(o);
  p.label = opt_text(o, kLabel).value_or("");
  p.zorder = opt_number(o, kZorder).value_or(defaults::kPatchZorder);
}

}  // namespace

// Each look field takes the first source that has it. Colour comes from the option, then the
// format string, then the cycle, which advances only in that last case. Line style and marker come
// from the option, then the format, then the style.
Line2D& Axes::plot(const Values& x, const Values& y, std::string_view fmt, const DrawOptions& opts) {
  check_options(opts, "plot", kLineOptions);
  check_lengths(x, y);
  AxesImpl& m = impl(*this);
  const LineFormat f = parse_line_format(fmt);
  const StyleTable& st = m.figure_->style_;
  Line2D line;
  auto color = opt_color(opts, kColor);
  line.color = color ? *color : f.color ? to_rgba(*f.color) : m.next_color();
  line.linewidth = opt_number(opts, kLineWidth).value_or(st.get_number("lines.linewidth"));
  line.linestyle =
      normalize_linestyle(opt_text(opts, kLineStyle).value_or(f.linestyle.value_or(st.get_text("lines.linestyle"))));
  line.marker = checked_marker(opt_text(opts, kMarker).value_or(f.marker.value_or(st.get_text("lines.marker"))));
  // After validation, an empty, blank or "none" marker is stored as kNoMarker.
  if (line.marker.empty() || line.marker == " " || line.marker == "none") line.marker = defaults::kNoMarker;
  line.markersize = opt_number(opts, kMarkerSize).value_or(st.get_number("lines.markersize"));
  line.markeredgewidth = opt_number(opts, kMarkerEdgeWidth).value_or(st.get_number("lines.markeredgewidth"));
  line.markerfacecolor = opt_color(opts, kMarkerFaceColor);
  line.markeredgecolor = opt_color(opts, kMarkerEdgeColor);
  line.alpha = opt_alpha(opts);
  line.label = opt_text(opts, kLabel).value_or("");
  line.zorder = opt_number(opts, kZorder).value_or(defaults::kLineZorder);
  // visible must be a bool; any other kind throws TypeError, and leaving it out keeps the Line2D
  // default.
  if (const OptionValue* v = find_option(opts, kVisible)) {
    if (const bool* b = std::get_if<bool>(v)) line.visible = *b;
    else
      throw TypeError("option 'visible' takes a flag");
  }
  // Either axis may become a date axis here; for x, this reaches every axes sharing it.
  m.note_x(x);
  m.note_y(y);
  line.x = x.data();
  line.y = y.data();
  // add appends to the deque and records (kLine, index) in draw_order_. push_back on a std::deque
  // keeps references to earlier elements valid, so references returned by earlier calls stay
  // usable.
  return m.add(m.lines_, kLine, std::move(line));
}

PathCollection& Axes::scatter(const Values& x, const Values& y, const DrawOptions& opts, std::span<const double> s) {
  check_options(opts, "scatter", kScatterOptions);
  check_lengths(x, y);
  // s may be empty, a single value, or one value per point: with 5 points, 3 sizes throw.
  if (!s.empty() && s.size() != 1 && s.size() != x.size())
    throw ValueError("s must be a scalar, or float array-like with the same size as x and y");
  AxesImpl& m = impl(*this);
  const StyleTable& st = m.figure_->style_;
  PathCollection pc;
  auto color = opt_color(opts, kColor);
  pc.facecolor = color ? *color : m.next_color();
  // Sizes come from s, then the area option, then the style markersize squared, as sizes are
  // areas: markersize 6 gives 36.
  if (!s.empty()) pc.sizes.assign(s.begin(), s.end());
  else if (auto n = opt_number(opts, kScatterArea))
    pc.sizes = {*n};
  else
    pc.sizes = {std::pow(st.get_number("lines.markersize"), 2.0)};
  pc.marker = checked_marker(opt_text(opts, kMarker).value_or(st.get_text("scatter.marker")));
  pc.edgecolor = opt_color(opts, kEdgeColors);
  pc.linewidth = opt_number(opts, kLineWidths).value_or(defaults::kScatterEdgeWidth);
  pc.alpha = opt_alpha(opts);
  pc.label = opt_text(opts, kLabel).value_or("");
  pc.zorder = opt_number(opts, kZorder).value_or(defaults::kPatchZorder);
  m.note_x(x);
  m.note_y(y);
  pc.x = x.data();
  pc.y = y.data();
  return m.add(m.collections_, kCollection, std::move(pc));
}

// Takes no draw options. Each of the three formats falls back to its default as a whole when
// empty. A given format missing its colour, style or marker takes that part from the default.
StemContainer& Axes::stem(const Values& x, const Values& y, std::string_view linefmt, std::string_view markerfmt,
                          std::string_view basefmt, std::string label, double bottom) {
  check_lengths(x, y);
  AxesImpl& m = impl(*this);
  const StyleTable& st = m.figure_->style_;
  // A part a format leaves out takes the part of the default format.
  const LineFormat line_default = parse_line_format(defaults::kStemLineFormat);
  const LineFormat marker_default = parse_line_format(defaults::kStemMarkerFormat);
  const LineFormat base_default = parse_line_format(defaults::kStemBaseFormat);
  const LineFormat lf = linefmt.empty() ? line_default : parse_line_format(linefmt);
  const LineFormat mf = markerfmt.empty() ? marker_default : parse_line_format(markerfmt);
  const LineFormat bf = basefmt.empty() ? base_default : parse_line_format(basefmt);
  StemContainer sc;
  sc.x = x.data();
  sc.y = y.data();
  sc.bottom = bottom;
  sc.stem_color = to_rgba(lf.color.value_or(*line_default.color));
  sc.stem_linestyle = lf.linestyle.value_or(*line_default.linestyle);
  sc.stem_linewidth = st.get_number("lines.linewidth");
  sc.markerline.x = sc.x;
  sc.markerline.y = sc.y;
  sc.markerline.color = to_rgba(mf.color.value_or(*marker_default.color));
  // The marker line draws only markers, as its line style is "None".
  sc.markerline.linestyle = "None";
  sc.markerline.marker = mf.marker.value_or(std::string(defaults::kNoMarker));
  sc.markerline.markersize = st.get_number("lines.markersize");
  sc.markerline.zorder = defaults::kLineZorder;
  // The baseline spans the finite x range at height bottom: x {3, 1, 2} gives a line from 1 to 3.
  // With no finite x, the baseline is empty.
  const auto [lo, hi] = finite_range(sc.x);
  sc.baseline.x = lo <= hi ? std::vector<double>{lo, hi} : std::vector<double>{};
  sc.baseline.y = lo <= hi ? std::vector<double>{bottom, bottom} : std::vector<double>{};
  sc.baseline.color = to_rgba(bf.color.value_or(*base_default.color));
  sc.baseline.linestyle = bf.linestyle.value_or(*base_default.linestyle);
  sc.baseline.linewidth = st.get_number("lines.linewidth");
  sc.label = std::move(label);
  m.note_x(x);
  m.note_y(y);
  return m.add(m.stems_, kStem, std::move(sc));
}

// Each bar is centred on its x with base 0: x 2 and width 0.8 give a rectangle from 1.6 to 2.4.
// Only x is checked for dates; heights never make the y axis a date axis.
BarContainer& Axes::bar(const Values& x, const Values& height, double width, const DrawOptions& opts) {
  check_options(opts, "bar", kPatchOptions);
  check_lengths(x, height);
  AxesImpl& m = impl(*this);
  BarContainer bc;
  set_patch_look(bc, opts, m);
  for (std::size_t i = 0; i < x.size(); ++i) bc.bars.push_back({x.data()[i] - width / 2, 0.0, width, height.data()[i]});
  m.note_x(x);
  return m.add(m.bars_, kBar, std::move(bc));
}

// Categories sit at 0, 1, ..., n-1, and a fixed locator and formatter put each label under its
// bar. If heights differ in length from labels, the inner bar throws before the axis is touched.
BarContainer& Axes::bar(const std::vector<std::string>& labels, const Values& height, double width,
                        const DrawOptions& opts) {
  std::vector<double> pos(labels.size());
  for (std::size_t i = 0; i < pos.size(); ++i) pos[i] = static_cast<double>(i);
  BarContainer& bc = bar(Values(pos), height, width, opts);
  xaxis().set_major_locator(std::make_shared<FixedLocator>(pos));
  xaxis().set_major_formatter(std::make_shared<FixedFormatter>(labels));
  return bc;
}

// x is in axes fractions, so the line spans xmin..xmax of the axes width whatever the x limits.
// data_xlim skips such lines, while their y still counts in data_ylim.
Line2D& Axes::axhline(double y, const DrawOptions& opts, double xmin, double xmax) {
  check_options(opts, "axhline", kLineOptions);
  AxesImpl& m = impl(*this);
  Line2D line;
  const StyleTable& st = m.figure_->style_;
  auto color = opt_color(opts, kColor);
  line.color = color ? *color : m.next_color();
  line.linewidth = opt_number(opts, kLineWidth).value_or(st.get_number("lines.linewidth"));
  line.linestyle = normalize_linestyle(opt_text(opts, kLineStyle).value_or(std::string(defaults::kLineStyle)));
  line.marker = opt_text(opts, kMarker).value_or(std::string(defaults::kNoMarker));
  line.alpha = opt_alpha(opts);
  line.label = opt_text(opts, kLabel).value_or("");
  line.zorder = opt_number(opts, kZorder).value_or(defaults::kLineZorder);
  line.x = {xmin, xmax};
  line.y = {y, y};
  line.x_axes_fraction = true;
  return m.add(m.lines_, kLine, std::move(line));
}

FillBetween& Axes::fill_between(const Values& x, const Values& y1, double y2, const DrawOptions& opts) {
  // The scalar y2 is repeated once per x value, so fill_between(x, y1, 0) fills down to zero.
  std::vector<double> level(x.size(), y2);
  return fill_between(x, y1, Values(level), opts);
}

FillBetween& Axes::fill_between(const Values& x, const Values& y1, const Values& y2, const DrawOptions& opts) {
  check_options(opts, "fill_between", kPatchOptions);
  // Both curves must match x in length; only x is checked for dates.
  check_lengths(x, y1);
  check_lengths(x, y2);
  AxesImpl& m = impl(*this);
  FillBetween fb;
  set_patch_look(fb, opts, m);
  m.note_x(x);
  fb.x = x.data();
  fb.y1 = y1.data();
  fb.y2 = y2.data();
  return m.add(m.fills_, kFill, std::move(fb));
}

// Coordinates are stored as given in coords. The style's text look is applied first with the
// options over it, and zorder defaults to the text zorder.
Text& Axes::text(double x, double y, std::string s, const DrawOptions& opts, Coords coords) {
  AxesImpl& m = impl(*this);
  Text t;
  t.text = std::move(s);
  t.x = x;
  t.y = y;
  t.coords = coords;
  t.props = default_text_props(m.figure_->style_);
  apply_text_options(t.props, opts, m.figure_->style_, "text");
  t.zorder = opt_number(opts, kZorder).value_or(defaults::kTextZorder);
  return m.add(m.texts_, kText, std::move(t));
}

Text& Axes::text(Timestamp x, double y, std::string s, const DrawOptions& opts) {
  // A date x is converted to a number and always placed in data coordinates.
  return text(date2num(x), y, std::move(s), opts, Coords::Data);
}

Annotation& Axes::annotate(std::string s, double x, double y, const AnnotateOptions& opts) {
  AxesImpl& m = impl(*this);
  Annotation a;
  a.text = std::move(s);
  a.x = x;
  a.y = y;
  a.xycoords = opts.xycoords;
  // Text coordinates default to the point's own coordinate system.
  a.textcoords = opts.textcoords.value_or(opts.xycoords);
  // The text goes at xytext if given. With offset points and no xytext, the offset is zero;
  // otherwise the text sits on the point it annotates.
  if (opts.xytext) {
    a.xytext_x = opts.xytext->first;
    a.xytext_y = opts.xytext->second;
  } else if (a.textcoords == Coords::OffsetPoints) {
    a.xytext_x = a.xytext_y = 0.0;
  } else {
    a.xytext_x = x;
    a.xytext_y = y;
  }
  a.props = default_text_props(m.figure_->style_);
  apply_text_options(a.props, opts.props, m.figure_->style_, "annotate");
  a.zorder = opt_number(opts.props, kZorder).value_or(defaults::kTextZorder);
  // An arrow exists only when arrowprops is given. Its colour defaults to the text colour, and its
  // style must be one of the five listed.
  if (opts.arrowprops) {
    const DrawOptions& ap = *opts.arrowprops;
    check_options(ap, "arrowprops", kArrowOptions);
    ArrowProps arrow;
    arrow.arrowstyle = opt_text(ap, kArrowStyle).value_or(std::string(defaults::kArrowStyle));
    if (arrow.arrowstyle != "->" && arrow.arrowstyle != "-|>" && arrow.arrowstyle != "-" && arrow.arrowstyle != "<-" &&
        arrow.arrowstyle != "<->")
      throw ValueError("Unknown arrowstyle '" + arrow.arrowstyle + "'");
    arrow.color = opt_color(ap, kColorOnly).value_or(a.props.color);
    arrow.linewidth = opt_number(ap, kLineWidth).value_or(defaults::kArrowLineWidth);
    arrow.alpha = opt_alpha(ap);
    arrow.shrinkA = opt_number(ap, kShrinkA).value_or(defaults::kArrowShrink);
    arrow.shrinkB = opt_number(ap, kShrinkB).value_or(defaults::kArrowShrink);
    a.arrow = arrow;
  }
  return m.add(m.annotations_, kAnnotation, std::move(a));
}

Annotation& Axes::annotate(std::string s, Timestamp x, double y, const AnnotateOptions& opts) {
  // Only x is converted; the coordinate systems come from opts unchanged.
  return annotate(std::move(s), date2num(x), y, opts);
}

}  // namespace tessera::figure
