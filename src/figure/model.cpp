/*
 * Builds the plotting model: a Figure owns its Axes, each Axes owns an x and a y Axis plus its
 * artists, kept in one vector per kind with draw_order_ recording (kind, index) in creation order
 * for the legend. Plotting calls check their options against a per-call list, then take each
 * property from an option, a format string, the style table or the colour cycle, in that order of
 * precedence. Axes created with sharex point sharex_ at one lead Axes, and x limits, margins,
 * inversion, tick locators and date mode are kept on the lead or applied to the whole group.
 * Limits are computed from the data plus margins unless set, and are cached only while the figure
 * is drawing.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "detail.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/figure/figure.hpp"

namespace tessera::figure {

using detail::apply_font;
using detail::apply_text_options;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using namespace detail;  // artist kinds

// Options each call accepts, handed to DrawOptions::check together with the call's name; aliases
// such as "lw" for "linewidth" sit in the same list.
constexpr std::string_view kLineOptions[] = {
    "color", "c", "linewidth", "lw", "linestyle", "ls", "alpha", "marker", "markersize", "ms",
    "markerfacecolor", "mfc", "markeredgecolor", "mec", "markeredgewidth", "mew", "label", "zorder", "visible"};
constexpr std::string_view kScatterOptions[] = {"s",     "color", "c",          "marker",     "alpha",
                                                "label", "zorder", "linewidths", "edgecolors", "edgecolor"};
constexpr std::string_view kPatchOptions[] = {"color", "facecolor", "edgecolor", "linewidth", "lw",
                                              "alpha", "label",     "zorder"};
constexpr std::string_view kArrowOptions[] = {"arrowstyle", "color", "linewidth", "lw", "alpha", "shrinkA", "shrinkB"};
constexpr std::string_view kGridOptions[] = {"color", "linestyle", "ls", "linewidth", "lw", "alpha"};

// Returns the first name in `names` that is present, so when both "color" and "c" are given the
// first alias listed wins and the other is ignored.
const OptionValue* first_of(const DrawOptions& o, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (const OptionValue* v = o.find(n)) return v;
  return nullptr;
}

double number_of(const OptionValue& v, std::string_view name) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  throw TypeError("option '" + std::string(name) + "' takes a number");
}

std::string text_of(const OptionValue& v, std::string_view name) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  throw TypeError("option '" + std::string(name) + "' takes a text");
}

// The error always names the first alias even when a later one matched: {"linewidth", "lw"} with
// lw given as text reports "option 'linewidth' takes a number".
std::optional<double> opt_number(const DrawOptions& o, std::initializer_list<std::string_view> names) {
  if (const OptionValue* v = first_of(o, names)) return number_of(*v, *names.begin());
  return std::nullopt;
}

std::optional<std::string> opt_text(const DrawOptions& o, std::initializer_list<std::string_view> names) {
  if (const OptionValue* v = first_of(o, names)) return text_of(*v, *names.begin());
  return std::nullopt;
}

// A colour option must be text; it is converted by to_rgba, and a non-text value throws TypeError
// from text_of.
std::optional<Color> opt_color(const DrawOptions& o, std::initializer_list<std::string_view> names) {
  if (auto t = opt_text(o, names)) return to_rgba(*t);
  return std::nullopt;
}

// Both ends are allowed: alpha 0 and alpha 1 pass, 1.5 or -0.1 throw ValueError.
std::optional<double> opt_alpha(const DrawOptions& o) {
  auto a = opt_number(o, {"alpha"});
  if (a && (*a < 0.0 || *a > 1.0)) throw ValueError("alpha (" + format_repr(*a) + ") is outside 0-1 range");
  return a;
}

// The look bars and fills share. `next_color` is called only when no colour
// is given, as it advances the colour cycle.
template <class Patch, class NextColor>
void set_patch_look(Patch& p, const DrawOptions& o, NextColor&& next_color) {
  auto color = opt_color(o, {"color", "facecolor"});
  // Calling next_color only in the else branch keeps an explicit colour from consuming a cycle
  // entry.
  p.facecolor = color ? *color : next_color();
  p.edgecolor = opt_color(o, {"edgecolor"});
  // Bars and fills default to no edge width and zorder 1, below lines at zorder 2.
  p.linewidth = opt_number(o, {"linewidth", "lw"}).value_or(0.0);
  p.alpha = opt_alpha(o);
  p.label = opt_text(o, {"label"}).value_or("");
  p.zorder = opt_number(o, {"zorder"}).value_or(1.0);
}

// Only lengths are compared; values, NaNs or date flags are not checked.
void check_lengths(const Values& x, const Values& y) {
  if (x.size() != y.size())
    throw ValueError("x and y must have same first dimension, but have shapes (" + std::to_string(x.size()) +
                     ",) and (" + std::to_string(y.size()) + ",)");
}

// Ignores NaN and infinities. With no finite value the result is {inf, -inf}, an empty range whose
// first exceeds its second; callers test lo <= hi, and grow() with such a range leaves its target
// unchanged.
std::pair<double, double> finite_range(const std::vector<double>& v) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (double d : v)
    if (std::isfinite(d)) {
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  return {lo, hi};
}

void grow(std::pair<double, double>& r, std::pair<double, double> add) {
  r.first = std::min(r.first, add.first);
  r.second = std::max(r.second, add.second);
}

}  // namespace

// ---- style helpers ---------------------------------------------------------

namespace detail {

// A number is used as-is; a size name scales `base`, so "large" with base 10 gives 12; any other
// text is parsed as a decimal, so "14" gives 14; a parse that is not finite throws ValueError, and
// any other type throws TypeError.
double font_size_value(const StyleValue& v, double base) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    static const std::pair<std::string_view, double> kScale[] = {
        {"xx-small", 0.579}, {"x-small", 0.694}, {"small", 0.833}, {"medium", 1.0},   {"large", 1.2},
        {"x-large", 1.44},   {"xx-large", 1.728}, {"larger", 1.2},  {"smaller", 0.833}};
    for (const auto& [name, k] : kScale)
      if (*s == name) return base * k;
    const double n = parse_decimal(*s);
    if (std::isfinite(n)) return n;
    throw ValueError("'" + *s + "' is not a valid font size");
  }
  throw TypeError("a font size is a number or a size name");
}

// Resolves the style entry `key` against the current font.size, so relative names such as "small"
// follow it.
double style_size(const StyleTable& style, std::string_view key) {
  return font_size_value(style.get(key), style.get_number("font.size"));
}

TextProps default_text_props(const StyleTable& style) {
  TextProps p;
  const StyleValue& fam = style.get("font.family");
  // A single family name becomes a one-element list; otherwise the value is taken as a list, and
  // std::get throws bad_variant_access if it is neither.
  if (const auto* s = std::get_if<std::string>(&fam)) p.family = {*s};
  else p.family = std::get<std::vector<std::string>>(fam);
  p.size = style.get_number("font.size");
  p.weight = style.get_text("font.weight");
  p.style = style.get_text("font.style");
  p.color = to_rgba(style.get_text("text.color"));
  return p;
}

namespace {
std::string weight_text(const StyleValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  // A numeric weight is truncated to an integer and written as text, so 700.0 becomes "700".
  if (const double* d = std::get_if<double>(&v)) return std::to_string(static_cast<int>(*d));
  throw TypeError("a font weight is a name or a number");
}
}  // namespace

// Each entry accepts both the short key and its "font"-prefixed form; an unknown key throws
// TypeError after any earlier entries have already been applied to `p`.
void apply_font(TextProps& p, const FontProperties& font, const StyleTable& style) {
  for (const auto& [k, v] : font.entries()) {
    if (k == "family" || k == "fontfamily") {
      if (const auto* s = std::get_if<std::string>(&v)) p.family = {*s};
      else if (const auto* l = std::get_if<std::vector<std::string>>(&v)) p.family = *l;
      else throw TypeError("font family is a name or a list of names");
    } else if (k == "size" || k == "fontsize") {
      p.size = font_size_value(v, style.get_number("font.size"));
    } else if (k == "weight" || k == "fontweight") {
      p.weight = weight_text(v);
    } else if (k == "style" || k == "fontstyle") {
      p.style = text_of(v, k);
    } else if (k == "color") {
      p.color = to_rgba(text_of(v, k));
    } else {
      throw TypeError("unknown font property '" + k + "'");
    }
  }
}

void apply_text_options(TextProps& p, const DrawOptions& o, const StyleTable& style, std::string_view call) {
  static constexpr std::string_view kKnown[] = {
      "color", "c", "fontsize", "size", "fontweight", "weight", "fontstyle", "style", "fontfamily", "family",
      "alpha", "rotation", "ha", "horizontalalignment", "va", "verticalalignment", "zorder"};
  // zorder is in the accepted list but not applied here; callers such as Axes::text and
  // Axes::annotate read it themselves.
  o.check(call, kKnown);
  if (auto c = opt_color(o, {"color", "c"})) p.color = *c;
  if (const OptionValue* v = first_of(o, {"fontsize", "size"}))
    p.size = font_size_value(*v, style.get_number("font.size"));
  if (const OptionValue* v = first_of(o, {"fontweight", "weight"})) p.weight = weight_text(*v);
  if (auto s = opt_text(o, {"fontstyle", "style"})) p.style = *s;
  if (const OptionValue* v = first_of(o, {"fontfamily", "family"})) {
    if (const auto* l = std::get_if<std::vector<std::string>>(v)) p.family = *l;
    else p.family = {text_of(*v, "family")};
  }
  if (auto a = opt_alpha(o)) p.alpha = a;
  if (const OptionValue* v = first_of(o, {"rotation"})) {
    // Text rotation is either "vertical", giving 90 degrees, or any other text, giving 0; a number
    // is used as degrees.
    if (const auto* s = std::get_if<std::string>(v)) p.rotation = *s == "vertical" ? 90.0 : 0.0;
    else p.rotation = number_of(*v, "rotation");
  }
  if (auto s = opt_text(o, {"ha", "horizontalalignment"})) {
    if (*s != "left" && *s != "center" && *s != "right")
      throw ValueError("'" + *s + "' is not a valid value for horizontalalignment");
    p.ha = *s;
  }
  if (auto s = opt_text(o, {"va", "verticalalignment"})) {
    if (*s != "top" && *s != "center" && *s != "bottom" && *s != "baseline" && *s != "center_baseline")
      throw ValueError("'" + *s + "' is not a valid value for verticalalignment");
    p.va = *s;
  }
}

// Expands the generic names serif, sans-serif (or sans) and monospace into the style's list for
// them followed by the generic name itself; other names pass through. With font.serif = [A, B],
// ["serif", "C"] gives [A, B, "serif", "C"]. Names equal to the generic one are skipped so it
// appears once, at the end of its group.
std::vector<std::string> resolve_families(const std::vector<std::string>& family, const StyleTable& style) {
  std::vector<std::string> out;
  for (const auto& f : family) {
    std::string_view key;
    if (f == "serif") key = "font.serif";
    else if (f == "sans-serif" || f == "sans") key = "font.sans-serif";
    else if (f == "monospace") key = "font.monospace";
    if (key.empty()) {
      out.push_back(f);
      continue;
    }
    for (const auto& name : style.get_list(key))
      if (name != f) out.push_back(name);
    out.push_back(f == "sans" ? "sans-serif" : f);
  }
  // An empty family list still resolves to one usable family.
  if (out.empty()) out.push_back("sans-serif");
  return out;
}

}  // namespace detail

// ---- Values ------------------------------------------------------------------

Values::Values(std::span<const double> v) : data_(v.begin(), v.end()) {}
Values::Values(std::span<const float> v) : data_(v.begin(), v.end()) {}
// Timestamps are stored as date2num values and the flag makes note_x and note_y switch the axis to
// dates.
Values::Values(std::span<const Timestamp> v) : dates_(true) {
  data_.reserve(v.size());
  for (Timestamp t : v) data_.push_back(date2num(t));
}

// ---- Axis --------------------------------------------------------------------

// The group of axes sharing one x axis.
struct AxesGroup {
  // The lead is whatever sharex_ points to, one level only; twinx and add_subplots both point
  // sharex_ at the lead itself, never at another member.
  static Axes* lead(Axes& a) { return a.sharex_ ? a.sharex_ : &a; }
  // The lead first, then every axes in the figure whose sharex_ is the lead, in the figure's
  // order.
  static std::vector<Axes*> members(Axes& lead) {
    std::vector<Axes*> out{&lead};
    for (const auto& ax : lead.figure_->axes_)
      if (ax->sharex_ == &lead) out.push_back(ax.get());
    return out;
  }
};

Axis::Axis(Axes* owner, bool vertical)
    : owner_(owner), vertical_(vertical), locator_(std::make_shared<MaxNLocator>()),
      formatter_(std::make_shared<ScalarFormatter>()) {}

namespace {
// The x axes that share with `axis` (itself included); a y axis stands alone.
template <class F>
void for_shared_x(Axes& owner, bool vertical, Axis& axis, F f) {
  // A y axis is never shared, so only `axis` itself is updated; an x axis updates every member of
  // its group, including this one.
  if (vertical) {
    f(axis);
    return;
  }
  Axes* lead = AxesGroup::lead(owner);
  for (Axes* ax : AxesGroup::members(*lead)) f(ax->xaxis());
}
}  // namespace

// Every axes in the group gets the same shared locator object, and locator_set_ stops a later
// axis_date from replacing it.
void Axis::set_major_locator(std::shared_ptr<Locator> locator) {
  if (!locator) throw ValueError("locator must not be null");
  for_shared_x(*owner_, vertical_, *this, [&](Axis& a) {
    a.locator_ = locator;
    a.locator_set_ = true;
  });
}

void Axis::set_major_formatter(std::shared_ptr<Formatter> formatter) {
  if (!formatter) throw ValueError("formatter must not be null");
  for_shared_x(*owner_, vertical_, *this, [&](Axis& a) {
    a.formatter_ = formatter;
    a.formatter_set_ = true;
  });
}

const Locator& Axis::major_locator() const { return *locator_; }
const Formatter& Axis::major_formatter() const { return *formatter_; }

// Runs once per axis; it swaps in the date locator and formatter only where the user has not set
// one, so explicit choices survive a later date plot.
void Axis::axis_date() {
  if (date_) return;
  date_ = true;
  if (!locator_set_) locator_ = std::make_shared<AutoDateLocator>();
  if (!formatter_set_) formatter_ = std::make_shared<AutoDateFormatter>();
}

// An empty `ha` is accepted and stored as empty; any other value must be left, center or right.
void Axis::set_tick_label_rotation(double degrees, std::string ha) {
  if (!ha.empty() && ha != "left" && ha != "center" && ha != "right")
    throw ValueError("'" + ha + "' is not a valid value for horizontalalignment");
  tick_rotation_ = degrees;
  tick_ha_ = std::move(ha);
}

std::vector<Tick> Axis::major_ticks() const {
  const Axes& ax = *owner_;
  auto lim = vertical_ ? ax.get_ylim() : ax.get_xlim();
  TickContext ctx;
  ctx.vmin = std::min(lim.first, lim.second);
  ctx.vmax = std::max(lim.first, lim.second);
  const Figure& fig = ax.figure();
  const auto box = ax.position();
  // Axis length in points: the axes' fraction of the figure times the figure size in inches times
  // 72, e.g. 0.775 × 6.4 × 72 ≈ 357 points.
  ctx.length_points = (vertical_ ? box.h * fig.height() : box.w * fig.width()) * 72.0;
  ctx.label_size = tick_label_size;
  ctx.vertical = vertical_;
  std::vector<double> values;
  // A tolerance of 1e-10 of the span keeps ticks that land on a limit but miss it by rounding;
  // non-finite values are dropped.
  for (double v : locator_->tick_values(ctx))
    if (std::isfinite(v) && v >= ctx.vmin - (ctx.vmax - ctx.vmin) * 1e-10 &&
        v <= ctx.vmax + (ctx.vmax - ctx.vmin) * 1e-10)
      values.push_back(v);
  std::vector<std::string> labels = formatter_->format_ticks(values, locator_.get());
  const bool unicode_minus = fig.style().get_bool("axes.unicode_minus");
  const bool scalar = dynamic_cast<const ScalarFormatter*>(formatter_.get()) != nullptr;
  std::vector<Tick> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Hidden labels still yield ticks at each position, with empty text; a formatter returning
    // fewer labels than values leaves the rest empty.
    std::string label = tick_labels_visible && i < labels.size() ? labels[i] : std::string();
    // Only the leading hyphen is swapped for the minus sign, and only for ScalarFormatter output,
    // so text labels keep their hyphens.
    if (scalar && unicode_minus && !label.empty() && label[0] == '-') label.replace(0, 1, "\u2212");
    out.push_back({values[i], std::move(label)});
  }
  return out;
}

std::string Axis::offset_text() const {
  if (!tick_labels_visible) return {};
  std::string s = formatter_->offset_text();
  if (owner_->figure().style().get_bool("axes.unicode_minus")) {
    // Every hyphen is replaced; the minus sign is three bytes in UTF-8, so the search resumes
    // three bytes on, past the inserted character.
    for (std::size_t p = s.find('-'); p != std::string::npos; p = s.find('-', p + 3)) s.replace(p, 1, "\u2212");
  }
  return s;
}

// ---- Axes ----------------------------------------------------------------------

Axes::Axes(Figure* fig, Box position)
    : figure_(fig), position_(position), xaxis_(this, false), yaxis_(this, true) {
  const StyleTable& st = fig->style();
  xmargin_ = st.get_number("axes.xmargin");
  ymargin_ = st.get_number("axes.ymargin");
  // The order left, right, bottom, top must match the indices used by spine().
  const char* names[4] = {"left", "right", "bottom", "top"};
  for (int i = 0; i < 4; ++i) {
    spines_[i].visible = st.get_bool(std::string("axes.spines.") + names[i]);
    spines_[i].color = to_rgba(st.get_text("axes.edgecolor"));
    spines_[i].linewidth = st.get_number("axes.linewidth");
  }
  facecolor = to_rgba(st.get_text("axes.facecolor"));
  for (Axis* a : {&xaxis_, &yaxis_}) {
    // The same style keys are read for both axes, differing only in the "xtick." or "ytick."
    // prefix.
    const std::string p = a == &xaxis_ ? "xtick." : "ytick.";
    a->tick_direction = st.get_text(p + "direction");
    a->tick_size = st.get_number(p + "major.size");
    a->tick_width = st.get_number(p + "major.width");
    a->tick_pad = st.get_number(p + "major.pad");
    a->tick_color = to_rgba(st.get_text(p + "color"));
    a->tick_label_color = a->tick_color;
    a->tick_label_size = detail::style_size(st, p + "labelsize");
    a->label_.props = detail::default_text_props(st);
    a->label_.props.size = detail::style_size(st, "axes.labelsize");
    a->label_.props.color = to_rgba(st.get_text("axes.labelcolor"));
    a->label_.coords = Coords::AxesFraction;
    a->labelpad_ = st.get_number("axes.labelpad");
  }
  title_.props = detail::default_text_props(st);
  title_.props.size = detail::style_size(st, "axes.titlesize");
  // axes.titleweight is used only when it is text; otherwise the weight from font.weight stays.
  if (const auto* w = std::get_if<std::string>(&st.get("axes.titleweight"))) title_.props.weight = *w;
  title_.props.ha = "center";
  title_.coords = Coords::AxesFraction;
  title_pad_ = st.get_number("axes.titlepad");
  grid_.color = to_rgba(st.get_text("grid.color"));
  grid_.linewidth = st.get_number("grid.linewidth");
  grid_.linestyle = normalize_linestyle(st.get_text("grid.linestyle"));
  grid_.alpha = st.get_number("grid.alpha");
  if (st.get_bool("axes.grid")) grid_.x = grid_.y = true;
}

// Each call consumes one entry: with a three-colour cycle the fourth call wraps to index 0. An
// empty cycle list falls back to cycle_color with the same counter.
Color Axes::next_color() {
  const auto& cycle = figure_->style().get_list("axes.prop_cycle");
  if (cycle.empty()) return cycle_color(cycle_++);
  return to_rgba(cycle[cycle_++ % cycle.size()]);
}

// Date x data on any member turns the whole shared group into date axes, found from the lead.
void Axes::note_x(const Values& v) {
  if (!v.is_dates()) return;
  // Axes that share x share its unit: all of them become date axes.
  Axes* lead = sharex_ ? sharex_ : this;
  lead->xaxis_.axis_date();
  for (const auto& ax : figure_->axes_)
    if (ax->sharex_ == lead) ax->xaxis_.axis_date();
}

// The y axis is never shared, so only this axes changes.
void Axes::note_y(const Values& v) {
  if (v.is_dates()) yaxis_.axis_date();
}

Line2D& Axes::plot(const Values& x, const Values& y, std::string_view fmt, const DrawOptions& opts) {
  opts.check("plot", kLineOptions);
  check_lengths(x, y);
  const LineFormat f = parse_line_format(fmt);
  const StyleTable& st = figure_->style();
  Line2D line;
  auto color = opt_color(opts, {"color", "c"});
  // Colour precedence: the color option, then the colour in the format string, then the next cycle
  // colour.
  line.color = color ? *color : f.color ? to_rgba(*f.color) : next_color();
  line.linewidth = opt_number(opts, {"linewidth", "lw"}).value_or(st.get_number("lines.linewidth"));
  line.linestyle = normalize_linestyle(
      opt_text(opts, {"linestyle", "ls"}).value_or(f.linestyle.value_or(st.get_text("lines.linestyle"))));
  // Marker precedence: the option, then the format string, then lines.marker; the empty, blank and
  // "none" spellings are checked by is_marker first and then all stored as "None".
  line.marker = opt_text(opts, {"marker"}).value_or(f.marker.value_or(st.get_text("lines.marker")));
  if (!is_marker(line.marker)) throw ValueError("Unrecognized marker style '" + line.marker + "'");
  if (line.marker.empty() || line.marker == " " || line.marker == "none") line.marker = "None";
  line.markersize = opt_number(opts, {"markersize", "ms"}).value_or(st.get_number("lines.markersize"));
  line.markeredgewidth = opt_number(opts, {"markeredgewidth", "mew"}).value_or(st.get_number("lines.markeredgewidth"));
  line.markerfacecolor = opt_color(opts, {"markerfacecolor", "mfc"});
  line.markeredgecolor = opt_color(opts, {"markeredgecolor", "mec"});
  line.alpha = opt_alpha(opts);
  line.label = opt_text(opts, {"label"}).value_or("");
  line.zorder = opt_number(opts, {"zorder"}).value_or(2.0);
  // visible must be a flag; any other type throws rather than being read as true or false.
  if (const OptionValue* v = opts.find("visible")) {
    if (const bool* b = std::get_if<bool>(v)) line.visible = *b;
    else throw TypeError("option 'visible' takes a flag");
  }
  note_x(x);
  note_y(y);
  line.x = x.data();
  line.y = y.data();
  lines_.push_back(std::move(line));
  // The (kind, index) pair gives the legend and drawing the creation order across the per-kind
  // vectors.
  draw_order_.emplace_back(kLine, lines_.size() - 1);
  return lines_.back();
}

PathCollection& Axes::scatter(const Values& x, const Values& y, const DrawOptions& opts, std::span<const double> s) {
  opts.check("scatter", kScatterOptions);
  check_lengths(x, y);
  // s may be empty (use the s option or the default), a single size for all points, or one size
  // per point.
  if (!s.empty() && s.size() != 1 && s.size() != x.size())
    throw ValueError("s must be a scalar, or float array-like with the same size as x and y");
  const StyleTable& st = figure_->style();
  PathCollection pc;
  auto color = opt_color(opts, {"color", "c"});
  pc.facecolor = color ? *color : next_color();
  if (!s.empty()) pc.sizes.assign(s.begin(), s.end());
  else if (auto n = opt_number(opts, {"s"})) pc.sizes = {*n};
  else pc.sizes = {std::pow(st.get_number("lines.markersize"), 2.0)};
  pc.marker = opt_text(opts, {"marker"}).value_or(st.get_text("scatter.marker"));
  if (!is_marker(pc.marker)) throw ValueError("Unrecognized marker style '" + pc.marker + "'");
  pc.edgecolor = opt_color(opts, {"edgecolors", "edgecolor"});
  // linewidths is read as one number here; a list value throws TypeError from number_of.
  pc.linewidth = opt_number(opts, {"linewidths"}).value_or(1.0);
  pc.alpha = opt_alpha(opts);
  pc.label = opt_text(opts, {"label"}).value_or("");
  pc.zorder = opt_number(opts, {"zorder"}).value_or(1.0);
  note_x(x);
  note_y(y);
  pc.x = x.data();
  pc.y = y.data();
  collections_.push_back(std::move(pc));
  draw_order_.emplace_back(kCollection, collections_.size() - 1);
  return collections_.back();
}

StemContainer& Axes::stem(const Values& x, const Values& y, std::string_view linefmt, std::string_view markerfmt,
                          std::string_view basefmt, std::string label, double bottom) {
  check_lengths(x, y);
  const StyleTable& st = figure_->style();
  // Empty format strings fall back to "C0-" for the stems, "C0o" for the markers and "C3-" for the
  // baseline.
  const LineFormat lf = parse_line_format(linefmt.empty() ? "C0-" : linefmt);
  const LineFormat mf = parse_line_format(markerfmt.empty() ? "C0o" : markerfmt);
  const LineFormat bf = parse_line_format(basefmt.empty() ? "C3-" : basefmt);
  StemContainer sc;
  sc.x = x.data();
  sc.y = y.data();
  sc.bottom = bottom;
  sc.stem_color = to_rgba(lf.color.value_or("C0"));
  sc.stem_linestyle = lf.linestyle.value_or("-");
  sc.stem_linewidth = st.get_number("lines.linewidth");
  sc.markerline.x = sc.x;
  sc.markerline.y = sc.y;
  sc.markerline.color = to_rgba(mf.color.value_or("C0"));
  sc.markerline.linestyle = "None";
  sc.markerline.marker = mf.marker.value_or("None");
  sc.markerline.markersize = st.get_number("lines.markersize");
  sc.markerline.zorder = 2.0;
  auto [lo, hi] = finite_range(sc.x);
  // The baseline runs across the finite x range at `bottom`; with no finite x it has no points at
  // all.
  sc.baseline.x = lo <= hi ? std::vector<double>{lo, hi} : std::vector<double>{};
  sc.baseline.y = lo <= hi ? std::vector<double>{bottom, bottom} : std::vector<double>{};
  sc.baseline.color = to_rgba(bf.color.value_or("C3"));
  sc.baseline.linestyle = bf.linestyle.value_or("-");
  sc.baseline.linewidth = st.get_number("lines.linewidth");
  sc.label = std::move(label);
  note_x(x);
  note_y(y);
  stems_.push_back(std::move(sc));
  draw_order_.emplace_back(kStem, stems_.size() - 1);
  return stems_.back();
}

BarContainer& Axes::bar(const Values& x, const Values& height, double width, const DrawOptions& opts) {
  opts.check("bar", kPatchOptions);
  check_lengths(x, height);
  BarContainer bc;
  set_patch_look(bc, opts, [this] { return next_color(); });
  for (std::size_t i = 0; i < x.size(); ++i)
    bc.bars.push_back({x.data()[i] - width / 2, 0.0, width, height.data()[i]});
  // Only x is noted; date heights do not turn the y axis into a date axis here.
  note_x(x);
  bars_.push_back(std::move(bc));
  draw_order_.emplace_back(kBar, bars_.size() - 1);
  return bars_.back();
}

BarContainer& Axes::bar(const std::vector<std::string>& labels, const Values& height, double width,
                        const DrawOptions& opts) {
  // Categories are placed at 0, 1, 2 … in label order, and the fixed locator and formatter put
  // each label under its bar for the whole shared x group.
  std::vector<double> pos(labels.size());
  for (std::size_t i = 0; i < pos.size(); ++i) pos[i] = static_cast<double>(i);
  BarContainer& bc = bar(Values(pos), height, width, opts);
  xaxis_.set_major_locator(std::make_shared<FixedLocator>(pos));
  xaxis_.set_major_formatter(std::make_shared<FixedFormatter>(labels));
  return bc;
}

// xmin and xmax are fractions of the axes width, so the line is left out of data_xlim; its y still
// counts in data_ylim.
Line2D& Axes::axhline(double y, const DrawOptions& opts, double xmin, double xmax) {
  opts.check("axhline", kLineOptions);
  Line2D line;
  const StyleTable& st = figure_->style();
  auto color = opt_color(opts, {"color", "c"});
  line.color = color ? *color : next_color();
  line.linewidth = opt_number(opts, {"linewidth", "lw"}).value_or(st.get_number("lines.linewidth"));
  // Unlike plot, style defaults for linestyle and marker are not used: it is solid with no marker
  // unless told otherwise.
  line.linestyle = normalize_linestyle(opt_text(opts, {"linestyle", "ls"}).value_or("-"));
  line.marker = opt_text(opts, {"marker"}).value_or("None");
  line.alpha = opt_alpha(opts);
  line.label = opt_text(opts, {"label"}).value_or("");
  line.zorder = opt_number(opts, {"zorder"}).value_or(2.0);
  line.x = {xmin, xmax};
  line.y = {y, y};
  line.x_axes_fraction = true;
  lines_.push_back(std::move(line));
  draw_order_.emplace_back(kLine, lines_.size() - 1);
  return lines_.back();
}

FillBetween& Axes::fill_between(const Values& x, const Values& y1, double y2, const DrawOptions& opts) {
  // A constant lower level becomes a vector as long as x, so the length check in the other
  // overload passes.
  std::vector<double> level(x.size(), y2);
  return fill_between(x, y1, Values(level), opts);
}

FillBetween& Axes::fill_between(const Values& x, const Values& y1, const Values& y2, const DrawOptions& opts) {
  opts.check("fill_between", kPatchOptions);
  check_lengths(x, y1);
  check_lengths(x, y2);
  FillBetween fb;
  set_patch_look(fb, opts, [this] { return next_color(); });
  note_x(x);
  fb.x = x.data();
  fb.y1 = y1.data();
  fb.y2 = y2.data();
  fills_.push_back(std::move(fb));
  draw_order_.emplace_back(kFill, fills_.size() - 1);
  return fills_.back();
}

Text& Axes::text(double x, double y, std::string s, const DrawOptions& opts, Coords coords) {
  Text t;
  t.text = std::move(s);
  t.x = x;
  t.y = y;
  t.coords = coords;
  t.props = detail::default_text_props(figure_->style());
  apply_text_options(t.props, opts, figure_->style(), "text");
  // Default zorder 3 puts text above lines (2) and patches (1).
  t.zorder = opt_number(opts, {"zorder"}).value_or(3.0);
  texts_.push_back(std::move(t));
  draw_order_.emplace_back(kText, texts_.size() - 1);
  return texts_.back();
}

Text& Axes::text(Timestamp x, double y, std::string s, const DrawOptions& opts) {
  return text(date2num(x), y, std::move(s), opts, Coords::Data);
}

Annotation& Axes::annotate(std::string s, double x, double y, const AnnotateOptions& opts) {
  Annotation a;
  a.text = std::move(s);
  a.x = x;
  a.y = y;
  a.xycoords = opts.xycoords;
  // textcoords defaults to xycoords.
  a.textcoords = opts.textcoords.value_or(opts.xycoords);
  if (opts.xytext) {
    a.xytext_x = opts.xytext->first;
    a.xytext_y = opts.xytext->second;
  } else if (a.textcoords == Coords::OffsetPoints) {
    a.xytext_x = a.xytext_y = 0.0;
  } else {
    a.xytext_x = x;
    a.xytext_y = y;
  }
  a.props = detail::default_text_props(figure_->style());
  apply_text_options(a.props, opts.props, figure_->style(), "annotate");
  a.zorder = opt_number(opts.props, {"zorder"}).value_or(3.0);
  if (opts.arrowprops) {
    const DrawOptions& ap = *opts.arrowprops;
    ap.check("arrowprops", kArrowOptions);
    ArrowProps arrow;
    arrow.arrowstyle = opt_text(ap, {"arrowstyle"}).value_or("->");
    // Only these five styles are accepted; anything else throws before the annotation is stored.
    if (arrow.arrowstyle != "->" && arrow.arrowstyle != "-|>" && arrow.arrowstyle != "-" &&
        arrow.arrowstyle != "<-" && arrow.arrowstyle != "<->")
      throw ValueError("Unknown arrowstyle '" + arrow.arrowstyle + "'");
    if (auto c = opt_color(ap, {"color"})) arrow.color = *c;
    else arrow.color = a.props.color;
    arrow.linewidth = opt_number(ap, {"linewidth", "lw"}).value_or(1.0);
    arrow.alpha = opt_alpha(ap);
    arrow.shrinkA = opt_number(ap, {"shrinkA"}).value_or(2.0);
    arrow.shrinkB = opt_number(ap, {"shrinkB"}).value_or(2.0);
    a.arrow = arrow;
  }
  annotations_.push_back(std::move(a));
  draw_order_.emplace_back(kAnnotation, annotations_.size() - 1);
  return annotations_.back();
}

Annotation& Axes::annotate(std::string s, Timestamp x, double y, const AnnotateOptions& opts) {
  return annotate(std::move(s), date2num(x), y, opts);
}

Legend& Axes::legend(const LegendOptions& opts) {
  const StyleTable& st = figure_->style();
  static constexpr std::string_view kLocs[] = {"best",         "upper right",  "upper left",   "lower left",
                                               "lower right",  "right",        "center left",  "center right",
                                               "lower center", "upper center", "center"};
  if (std::find(std::begin(kLocs), std::end(kLocs), opts.loc) == std::end(kLocs))
    throw ValueError("'" + opts.loc + "' is not a valid value for loc");
  Legend lg;
  lg.title = opts.title;
  lg.loc = opts.loc;
  lg.text_props = detail::default_text_props(st);
  // Text size comes from legend.fontsize, then from the font properties, then from the fontsize
  // option, each overriding the one before.
  lg.text_props.size = detail::style_size(st, "legend.fontsize");
  apply_font(lg.text_props, opts.prop, st);
  if (opts.fontsize) lg.text_props.size = *opts.fontsize;
  lg.title_props = lg.text_props;
  lg.framealpha = opts.framealpha.value_or(st.get_number("legend.framealpha"));
  lg.frameon = opts.frameon.value_or(st.get_bool("legend.frameon"));
  lg.fancybox = st.get_bool("legend.fancybox");
  lg.edgecolor = to_rgba(st.get_text("legend.edgecolor"));
  lg.facecolor = to_rgba(st.get_text("legend.facecolor"));
  lg.ncol = std::max(1, opts.ncol);
  // Labels that are empty or start with an underscore are left out of the legend.
  auto labelled = [](const std::string& l) { return !l.empty() && l[0] != '_'; };
  // Entries follow draw order; texts and annotations have no legend entry and are skipped.
  for (const auto& [kind, i] : draw_order_) {
    LegendEntry e;
    if (kind == kLine) {
      const Line2D& l = lines_[i];
      if (!labelled(l.label)) continue;
      e = {LegendEntry::Kind::Line, l.label, l.color, l.linewidth, l.linestyle, l.marker, l.markersize, l.alpha};
    } else if (kind == kCollection) {
      const PathCollection& c = collections_[i];
      if (!labelled(c.label)) continue;
      e.kind = LegendEntry::Kind::Markers;
      e.label = c.label;
      e.color = c.facecolor;
      e.marker = c.marker;
      // Scatter sizes are areas, so the legend marker uses their square root: a first size of 36
      // gives 6; with no sizes 36 is assumed.
      e.markersize = std::sqrt(c.sizes.empty() ? 36.0 : c.sizes.front());
      e.alpha = c.alpha;
    } else if (kind == kStem) {
      const StemContainer& s = stems_[i];
      if (!labelled(s.label)) continue;
      e = {LegendEntry::Kind::Line, s.label, s.stem_color, s.stem_linewidth, s.stem_linestyle,
           s.markerline.marker, s.markerline.markersize, std::nullopt};
    } else if (kind == kBar || kind == kFill) {
      const std::string& label = kind == kBar ? bars_[i].label : fills_[i].label;
      if (!labelled(label)) continue;
      e.kind = LegendEntry::Kind::Patch;
      e.label = label;
      e.color = kind == kBar ? bars_[i].facecolor : fills_[i].facecolor;
      e.alpha = kind == kBar ? bars_[i].alpha : fills_[i].alpha;
    } else {
      continue;
    }
    lg.entries.push_back(std::move(e));
  }
  legend_ = std::move(lg);
  return *legend_;
}

void Axes::grid(bool visible, std::string_view axis, const DrawOptions& opts) {
  opts.check("grid", kGridOptions);
  if (axis != "both" && axis != "x" && axis != "y")
    throw ValueError("axis must be 'both', 'x' or 'y', got '" + std::string(axis) + "'");
  // "x" sets only the x grid, "y" only the y grid, and "both" sets both.
  if (axis != "y") grid_.x = visible;
  if (axis != "x") grid_.y = visible;
  if (auto c = opt_color(opts, {"color"})) grid_.color = *c;
  if (auto s = opt_text(opts, {"linestyle", "ls"})) grid_.linestyle = normalize_linestyle(*s);
  if (auto w = opt_number(opts, {"linewidth", "lw"})) grid_.linewidth = *w;
  // Style options change the grid only when given, whatever `visible` is.
  if (auto a = opt_alpha(opts)) grid_.alpha = a;
}

void Axes::set_title(std::string title, const FontProperties& font, std::optional<double> pad) {
  title_.text = std::move(title);
  apply_font(title_.props, font, figure_->style());
  // The pad changes only when given; font properties apply on top of the current title properties.
  if (pad) title_pad_ = *pad;
}

void Axes::set_xlabel(std::string label, const FontProperties& font, std::optional<double> labelpad) {
  xaxis_.label_.text = std::move(label);
  apply_font(xaxis_.label_.props, font, figure_->style());
  if (labelpad) xaxis_.labelpad_ = *labelpad;
}

void Axes::set_ylabel(std::string label, const FontProperties& font, std::optional<double> labelpad) {
  yaxis_.label_.text = std::move(label);
  apply_font(yaxis_.label_.props, font, figure_->style());
  if (labelpad) yaxis_.labelpad_ = *labelpad;
}

void Axes::set_xlim(double lo, double hi) {
  Axes* lead = sharex_ ? sharex_ : this;
  // Writes to the lead, so setting limits on any member of a shared group changes all of them, and
  // any earlier inversion is cleared.
  lead->xlim_ = {lo, hi};
  lead->xinverted_ = false;
}

void Axes::set_xlim(Timestamp lo, Timestamp hi) {
  // Marks only this axes' x axis as a date axis before storing the converted limits on the lead.
  xaxis_.axis_date();
  set_xlim(date2num(lo), date2num(hi));
}

void Axes::set_ylim(double lo, double hi) {
  ylim_ = {lo, hi};
  yinverted_ = false;
}

void Axes::set_xmargin(double m) {
  // At -0.5 the margin would shrink the range to one point: span 10 gives d = -5, so both ends
  // meet at the middle.
  if (m <= -0.5) throw ValueError("margin must be greater than -0.5");
  (sharex_ ? sharex_ : this)->xmargin_ = m;
}

void Axes::set_ymargin(double m) {
  if (m <= -0.5) throw ValueError("margin must be greater than -0.5");
  ymargin_ = m;
}

// Goes through set_major_locator, so fixed x ticks are shared across the x group while y ticks
// stay with this axes.
void Axes::set_xticks(std::vector<double> ticks) { xaxis_.set_major_locator(std::make_shared<FixedLocator>(std::move(ticks))); }
void Axes::set_yticks(std::vector<double> ticks) { yaxis_.set_major_locator(std::make_shared<FixedLocator>(std::move(ticks))); }

void Axes::invert_yaxis() { yinverted_ = !yinverted_; }
// Inversion is read from the effective limits, so set_ylim(5, 0) also reports an inverted axis.
bool Axes::yaxis_inverted() const {
  auto [a, b] = get_ylim();
  return a > b;
}
void Axes::invert_xaxis() {
  Axes* lead = sharex_ ? sharex_ : this;
  lead->xinverted_ = !lead->xinverted_;
}
bool Axes::xaxis_inverted() const {
  auto [a, b] = get_xlim();
  return a > b;
}

void Axes::tick_params(std::string_view axis, const DrawOptions& opts) {
  static constexpr std::string_view kKnown[] = {"colors", "color", "labelcolor", "labelsize", "direction",
                                                "length", "width", "rotation", "labelbottom", "labelleft"};
  opts.check("tick_params", kKnown);
  if (axis != "both" && axis != "x" && axis != "y")
    throw ValueError("axis must be 'both', 'x' or 'y', got '" + std::string(axis) + "'");
  for (Axis* a : {&xaxis_, &yaxis_}) {
    if ((axis == "x" && a != &xaxis_) || (axis == "y" && a != &yaxis_)) continue;
    // "colors" sets both tick and label colour; "color" and "labelcolor" are applied afterwards
    // and so override it.
    if (auto c = opt_color(opts, {"colors"})) a->tick_color = a->tick_label_color = *c;
    if (auto c = opt_color(opts, {"color"})) a->tick_color = *c;
    if (auto c = opt_color(opts, {"labelcolor"})) a->tick_label_color = *c;
    if (const OptionValue* v = opts.find("labelsize"))
      a->tick_label_size = detail::font_size_value(*v, figure_->style().get_number("font.size"));
    if (auto d = opt_text(opts, {"direction"})) {
      if (*d != "in" && *d != "out" && *d != "inout") throw ValueError("direction must be 'in', 'out' or 'inout'");
      a->tick_direction = *d;
    }
    if (auto n = opt_number(opts, {"length"})) a->tick_size = *n;
    if (auto n = opt_number(opts, {"width"})) a->tick_width = *n;
    if (auto n = opt_number(opts, {"rotation"})) a->tick_rotation_ = *n;
    // The x axis reads labelbottom and the y axis labelleft; each must be a flag.
    const OptionValue* lv = opts.find(a == &xaxis_ ? "labelbottom" : "labelleft");
    if (lv) {
      if (const bool* b = std::get_if<bool>(lv)) a->tick_labels_visible = *b;
      else throw TypeError("label visibility takes a flag");
    }
  }
}

Spine& Axes::spine(std::string_view name) {
  // Shares the lookup with the const overload.
  return const_cast<Spine&>(static_cast<const Axes*>(this)->spine(name));
}

const Spine& Axes::spine(std::string_view name) const {
  if (name == "left") return spines_[0];
  if (name == "right") return spines_[1];
  if (name == "bottom") return spines_[2];
  if (name == "top") return spines_[3];
  throw KeyError(std::string(name), "'" + std::string(name) + "' is not a spine (left, right, bottom, top)");
}

Axes& Axes::twinx() {
  // The twin sits at the same position, and Figure::relayout keeps it there because it is listed
  // in twins_.
  auto ax = std::unique_ptr<Axes>(new Axes(figure_, position_));
  Axes& t = *ax;
  // The twin joins this axes' x group through its lead and hides its own x ticks and labels,
  // showing only its y axis on the opposite side.
  t.sharex_ = sharex_ ? sharex_ : this;
  t.twin_parent_ = this;
  t.patch_visible = false;
  t.yaxis_.label_on_opposite_side = true;
  t.xaxis_.ticks_visible = false;
  t.xaxis_.tick_labels_visible = false;
  if (xaxis_.is_date()) t.xaxis_.axis_date();
  // The twin has its own colour cycle starting at the first colour.
  t.cycle_ = 0;
  twins_.push_back(&t);
  figure_->axes_.push_back(std::move(ax));
  return t;
}

bool Axes::has_data() const { return !draw_order_.empty(); }

// Union of the x data of all artists; axhline lines are excluded and bars contribute both edges.
// While the figure is drawing (drawing_ above 0) the first result is stored and returned by later
// calls.
std::pair<double, double> Axes::data_xlim() const {
  if (drawn_xlim_) return *drawn_xlim_;
  std::pair<double, double> r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const auto& l : lines_)
    if (!l.x_axes_fraction) grow(r, finite_range(l.x));
  for (const auto& c : collections_) grow(r, finite_range(c.x));
  for (const auto& s : stems_) grow(r, finite_range(s.x));
  for (const auto& b : bars_)
    for (const auto& rect : b.bars) grow(r, {rect.x, rect.x + rect.width});
  for (const auto& f : fills_) grow(r, finite_range(f.x));
  if (figure_->drawing_ > 0) drawn_xlim_ = r;
  return r;
}

std::pair<double, double> Axes::data_ylim() const {
  if (drawn_ylim_) return *drawn_ylim_;
  std::pair<double, double> r{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const auto& l : lines_) grow(r, finite_range(l.y));
  for (const auto& c : collections_) grow(r, finite_range(c.y));
  for (const auto& s : stems_) {
    grow(r, finite_range(s.y));
    // A stem with data also counts its bottom, so the baseline stays in view.
    if (!s.y.empty()) grow(r, {s.bottom, s.bottom});
  }
  for (const auto& b : bars_)
    for (const auto& rect : b.bars)
      if (std::isfinite(rect.height)) grow(r, {std::min(rect.y, rect.y + rect.height), std::max(rect.y, rect.y + rect.height)});
  for (const auto& f : fills_) {
    grow(r, finite_range(f.y1));
    grow(r, finite_range(f.y2));
  }
  if (figure_->drawing_ > 0) drawn_ylim_ = r;
  return r;
}

namespace {
// No data gives 0 to 1. A single value widens by 1 for dates, by 0.05 around zero, or by 5 %: 200
// gives 190 to 210. Otherwise each side grows by margin × span: 0 to 10 with 0.05 gives -0.5 to
// 10.5.
std::pair<double, double> with_margins(std::pair<double, double> r, double margin, bool dates) {
  if (!(r.first <= r.second)) return {0.0, 1.0};  // nothing to show
  if (r.first == r.second) {
    // A single value: widen around it as the default view does.
    const double d = dates ? 1.0 : (r.first == 0.0 ? 0.05 : std::abs(r.first) * 0.05);
    return {r.first - d, r.second + d};
  }
  const double d = (r.second - r.first) * margin;
  return {r.first - d, r.second + d};
}
}  // namespace

// Set limits on the lead win; otherwise the lead's data is joined with every sharer's, then padded
// by the lead's margin.
std::pair<double, double> Axes::get_xlim() const {
  const Axes* lead = sharex_ ? sharex_ : this;
  std::pair<double, double> r;
  if (lead->xlim_) {
    r = *lead->xlim_;
  } else {
    // Union of every axes sharing the x axis.
    auto d = lead->data_xlim();
    for (const auto& ax : figure_->axes_)
      if (ax.get() != lead && ax->sharex_ == lead) grow(d, ax->data_xlim());
    r = with_margins(d, lead->xmargin_, xaxis_.is_date());
  }
  // Inversion is applied after limits are found, so it also flips limits set by hand.
  if (lead->xinverted_) std::swap(r.first, r.second);
  return r;
}

std::pair<double, double> Axes::get_ylim() const {
  // The y axis uses only this axes' own limits, margin and inversion.
  std::pair<double, double> r = ylim_ ? *ylim_ : with_margins(data_ylim(), ymargin_, yaxis_.is_date());
  if (yinverted_) std::swap(r.first, r.second);
  return r;
}

// ---- Figure ----------------------------------------------------------------------

Figure::Figure(const FigureOptions& opts) : style_(rc_params()) {
  const auto& size = style_.get_list("figure.figsize");
  // figure.figsize is used only when it holds exactly two entries; otherwise 6.4 × 4.8 inches.
  double w = size.size() == 2 ? parse_decimal(size[0]) : 6.4;
  double h = size.size() == 2 ? parse_decimal(size[1]) : 4.8;
  if (opts.figsize) std::tie(w, h) = *opts.figsize;
  set_size_inches(w, h);
  set_dpi(opts.dpi.value_or(style_.get_number("figure.dpi")));
  left_ = style_.get_number("figure.subplot.left");
  right_ = style_.get_number("figure.subplot.right");
  bottom_ = style_.get_number("figure.subplot.bottom");
  top_ = style_.get_number("figure.subplot.top");
  hspace_ = style_.get_number("figure.subplot.hspace");
}

Figure::~Figure() = default;

void Figure::set_size_inches(double w, double h) {
  // Written as !(w > 0) so that NaN is rejected as well as zero and negatives.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
    throw ValueError("figure size must be positive and finite, got (" + format_repr(w) + ", " + format_repr(h) + ")");
  width_ = w;
  height_ = h;
}

void Figure::set_dpi(double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi)) throw ValueError("dpi must be positive, got " + format_repr(dpi));
  dpi_ = dpi;
}

std::shared_ptr<Figure> figure(const FigureOptions& opts) { return std::shared_ptr<Figure>(new Figure(opts)); }

Axes& Figure::add_subplot() { return *add_subplots(1).front(); }

std::vector<Axes*> Figure::add_subplots(int nrows, bool sharex, std::optional<double> hspace) {
  if (nrows < 1) throw ValueError("Number of rows must be a positive integer, not " + std::to_string(nrows));
  if (hspace) {
    if (*hspace < 0) throw ValueError("hspace must be non-negative");
    hspace_ = *hspace;
  }
  // column_ is replaced by the new rows; axes added earlier stay in axes_ but are no longer moved
  // by relayout.
  column_.clear();
  std::vector<Axes*> out;
  for (int i = 0; i < nrows; ++i) {
    axes_.push_back(std::unique_ptr<Axes>(new Axes(this, {})));
    Axes* ax = axes_.back().get();
    // With sharex every later row points at the first, and only the bottom row keeps its x tick
    // labels.
    if (sharex && i > 0) ax->sharex_ = out.front();
    if (sharex && i < nrows - 1) ax->xaxis_.tick_labels_visible = false;
    out.push_back(ax);
  }
  column_ = out;
  relayout();
  return out;
}

void Figure::relayout() {
  const double n = static_cast<double>(column_.size());
  if (column_.empty()) return;
  // Rows of height h separated by gaps of hspace × h fill top - bottom: with top 0.88, bottom
  // 0.11, two rows and hspace 0.2, h = 0.77 / 2.2 = 0.35, giving rows 0.53 to 0.88 and 0.11 to
  // 0.46.
  const double h = (top_ - bottom_) / (n + (n - 1) * hspace_);
  for (std::size_t i = 0; i < column_.size(); ++i) {
    const double y1 = top_ - static_cast<double>(i) * h * (1 + hspace_);
    Axes::Box b{left_, y1 - h, right_ - left_, h};
    column_[i]->position_ = b;
    for (Axes* t : column_[i]->twins_) t->position_ = b;
  }
}

void Figure::subplots_adjust(std::optional<double> left, std::optional<double> bottom, std::optional<double> right,
                             std::optional<double> top, std::optional<double> hspace) {
  const double l = left.value_or(left_), r = right.value_or(right_), b = bottom.value_or(bottom_),
               t = top.value_or(top_);
  // All checks run before any field changes, so a rejected call leaves the layout as it was.
  if (!(l < r) || !(b < t)) throw ValueError("left must be less than right and bottom less than top");
  if (hspace && *hspace < 0) throw ValueError("hspace must be non-negative");
  left_ = l;
  right_ = r;
  bottom_ = b;
  top_ = t;
  if (hspace) hspace_ = *hspace;
  relayout();
}

Text& Figure::text(double x, double y, std::string s, const DrawOptions& opts) {
  Text t;
  t.text = std::move(s);
  t.x = x;
  t.y = y;
  t.coords = Coords::FigureFraction;
  t.props = detail::default_text_props(style_);
  apply_text_options(t.props, opts, style_, "text");
  texts_.push_back(std::move(t));
  return texts_.back();
}

// Placed near the top centre in figure fractions; font properties, then options, override the
// style defaults, and a new call replaces the previous suptitle.
Text& Figure::suptitle(std::string s, const FontProperties& font, const DrawOptions& opts) {
  Text t;
  t.text = std::move(s);
  t.x = 0.5;
  t.y = 0.98;
  t.coords = Coords::FigureFraction;
  t.props = detail::default_text_props(style_);
  t.props.size = detail::style_size(style_, "figure.titlesize");
  t.props.ha = "center";
  t.props.va = "top";
  apply_font(t.props, font, style_);
  apply_text_options(t.props, opts, style_, "suptitle");
  suptitle_ = std::move(t);
  return *suptitle_;
}

Subplots subplots(int nrows, const SubplotsOptions& opts) {
  // Checked here as well so a bad row count throws before a figure is created.
  if (nrows < 1) throw ValueError("Number of rows must be a positive integer, not " + std::to_string(nrows));
  auto fig = figure({opts.figsize, opts.dpi});
  auto axes = fig->add_subplots(nrows, opts.sharex, opts.hspace);
  return {fig, axes};
}

}  // namespace tessera::figure
