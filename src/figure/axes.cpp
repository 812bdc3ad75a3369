// An axes: construction from the style, the x-sharing group, titles and
// labels, grid and tick look, spines and twins.

#include <algorithm>

#include "axes_impl.hpp"
#include "figure_impl.hpp"
#include "option_parsing.hpp"
#include "tessera/core/errors.hpp"
#include "text_props.hpp"

namespace tessera::figure {

using detail::impl;

namespace detail {

// Everything the axes starts with comes from the figure's style table. The x axis is built with
// vertical=false and the y axis with vertical=true, which is how tick_params later tells them
// apart.
AxesImpl::AxesImpl(FigureImpl& fig, Box position)
    : figure_(&fig), position_(position), xaxis_(*this, false, fig.style_), yaxis_(*this, true, fig.style_) {
  const StyleTable& st = fig.style_;
  xmargin_ = st.get_number("axes.xmargin");
  ymargin_ = st.get_number("axes.ymargin");
  // This order must match the spines_ indices and Axes::spine: 0 left, 1 right, 2 bottom, 3 top.
  // Each name also builds a key such as axes.spines.left.
  const char* names[4] = {"left", "right", "bottom", "top"};
  for (int i = 0; i < 4; ++i) {
    spines_[i].visible = st.get_bool(std::string("axes.spines.") + names[i]);
    spines_[i].color = to_rgba(st.get_text("axes.edgecolor"));
    spines_[i].linewidth = st.get_number("axes.linewidth");
  }
  facecolor = to_rgba(st.get_text("axes.facecolor"));
  title_.props = default_text_props(st);
  title_.props.size = style_size(st, "axes.titlesize");
  // The weight is taken only when the style entry holds a string; any other kind leaves the weight
  // from default_text_props.
  if (const auto* w = std::get_if<std::string>(&st.get("axes.titleweight"))) title_.props.weight = *w;
  title_.props.ha = "center";
  title_.coords = Coords::AxesFraction;
  title_pad_ = st.get_number("axes.titlepad");
  grid_.color = to_rgba(st.get_text("grid.color"));
  grid_.linewidth = st.get_number("grid.linewidth");
  grid_.linestyle = normalize_linestyle(st.get_text("grid.linestyle"));
  grid_.alpha = st.get_number("grid.alpha");
  // A true axes.grid turns on both directions; false leaves grid_.x and grid_.y at their defaults.
  if (st.get_bool("axes.grid")) grid_.x = grid_.y = true;
}

// The leader comes first, then every figure axes whose sharex_ points at it. Members point
// straight at the leader, so one pass finds the whole group, but an axes not yet in figure_->axes_
// is not found. Example: lead A and twin B with sharex_ = &A give {A, B}, asked from either.
std::vector<AxesImpl*> AxesImpl::x_group() const {
  // The group's axes are the figure's to change, whoever asks.
  AxesImpl* lead = sharex_ ? sharex_ : const_cast<AxesImpl*>(this);
  std::vector<AxesImpl*> out{lead};
  for (const auto& ax : figure_->axes_)
    if (impl(*ax).sharex_ == lead) out.push_back(&impl(*ax));
  return out;
}

Color AxesImpl::next_color() {
  const auto& cycle = figure_->style_.get_list("axes.prop_cycle");
  // The index wraps: with three cycle entries, successive calls give entries 0, 1, 2, 0. An empty
  // cycle falls back to cycle_color, and cycle_ advances by one per call in both cases.
  if (cycle.empty()) return cycle_color(cycle_++);
  return to_rgba(cycle[cycle_++ % cycle.size()]);
}

void AxesImpl::note_x(const Values& v) {
  // Axes that share x share its unit: all of them become date axes.
  if (!v.is_dates()) return;
  // Only date values reach here, and nothing in this method turns a date axis back.
  for (AxesImpl* ax : x_group()) ax->xaxis_.axis_date();
}

void AxesImpl::note_y(const Values& v) {
  if (v.is_dates()) yaxis_.axis_date();
}

}  // namespace detail

Axes::~Axes() = default;

// Each accessor reaches the private state through impl, a static_cast that holds because every
// Axes is built as an AxesImpl.
const Text& Axes::title() const { return impl(*this).title_; }
double Axes::title_pad() const { return impl(*this).title_pad_; }
Axis& Axes::xaxis() { return impl(*this).xaxis_; }
Axis& Axes::yaxis() { return impl(*this).yaxis_; }
const Axis& Axes::xaxis() const { return impl(*this).xaxis_; }
const Axis& Axes::yaxis() const { return impl(*this).yaxis_; }
Axes* Axes::twin_parent() const { return impl(*this).twin_parent_; }
const std::deque<Line2D>& Axes::lines() const { return impl(*this).lines_; }
const std::deque<PathCollection>& Axes::collections() const { return impl(*this).collections_; }
const std::deque<StemContainer>& Axes::stems() const { return impl(*this).stems_; }
const std::deque<BarContainer>& Axes::bars() const { return impl(*this).bars_; }
const std::deque<FillBetween>& Axes::fills() const { return impl(*this).fills_; }
const std::deque<Text>& Axes::texts() const { return impl(*this).texts_; }
const std::deque<Annotation>& Axes::annotations() const { return impl(*this).annotations_; }
const std::optional<Legend>& Axes::get_legend() const { return impl(*this).legend_; }
const GridLines& Axes::gridlines() const { return impl(*this).grid_; }
bool Axes::has_data() const { return !impl(*this).draw_order_.empty(); }
const Figure& Axes::figure() const { return *impl(*this).figure_; }
Figure& Axes::figure() { return *impl(*this).figure_; }
Axes::Box Axes::position() const { return impl(*this).position_; }
void Axes::set_position(Box b) { impl(*this).position_ = b; }

// The font is applied over the style-built title look, and the pad changes only when one is given,
// so a call without pad keeps the previous one.
void Axes::set_title(std::string title, const FontProperties& font, std::optional<double> pad) {
  detail::AxesImpl& m = impl(*this);
  m.title_.text = std::move(title);
  detail::apply_font(m.title_.props, font, m.figure_->style_);
  if (pad) m.title_pad_ = *pad;
}

namespace {

void set_label(detail::AxisImpl& axis, std::string label, const FontProperties& font, std::optional<double> labelpad) {
  axis.label_.text = std::move(label);
  detail::apply_font(axis.label_.props, font, axis.owner_->figure_->style_);
  if (labelpad) axis.labelpad_ = *labelpad;
}

}  // namespace

void Axes::set_xlabel(std::string label, const FontProperties& font, std::optional<double> labelpad) {
  set_label(impl(*this).xaxis_, std::move(label), font, labelpad);
}

void Axes::set_ylabel(std::string label, const FontProperties& font, std::optional<double> labelpad) {
  set_label(impl(*this).yaxis_, std::move(label), font, labelpad);
}

void Axes::grid(bool visible, std::string_view axis, const DrawOptions& opts) {
  using namespace detail;
  check_options(opts, "grid", kGridOptions);
  if (axis != "both" && axis != "x" && axis != "y")
    throw ValueError("axis must be 'both', 'x' or 'y', got '" + std::string(axis) + "'");
  GridLines& grid = impl(*this).grid_;
  // "x" and "both" set x; "y" and "both" set y. Colour, style, width and alpha change only when
  // given.
  if (axis != "y") grid.x = visible;
  if (axis != "x") grid.y = visible;
  if (auto c = opt_color(opts, kColorOnly)) grid.color = *c;
  if (auto s = opt_text(opts, kLineStyle)) grid.linestyle = normalize_linestyle(*s);
  if (auto w = opt_number(opts, kLineWidth)) grid.linewidth = *w;
  if (auto a = opt_alpha(opts)) grid.alpha = a;
}

void Axes::set_xticks(std::vector<double> ticks) {
  xaxis().set_major_locator(std::make_shared<FixedLocator>(std::move(ticks)));
}
void Axes::set_yticks(std::vector<double> ticks) {
  yaxis().set_major_locator(std::make_shared<FixedLocator>(std::move(ticks)));
}

void Axes::tick_params(std::string_view axis, const DrawOptions& opts) {
  using namespace detail;
  check_options(opts, "tick_params", kTickOptions);
  if (axis != "both" && axis != "x" && axis != "y")
    throw ValueError("axis must be 'both', 'x' or 'y', got '" + std::string(axis) + "'");
  AxesImpl& m = impl(*this);
  for (AxisImpl* a : {&m.xaxis_, &m.yaxis_}) {
    // Skips the axis the name excludes: "x" skips the vertical y axis, "y" skips the horizontal x
    // axis, and "both" skips neither.
    if ((axis == "x" && a->vertical_) || (axis == "y" && !a->vertical_)) continue;
    // The colour options are read general first, then specific, so a tick-only or label-only
    // colour overrides the shared one whatever order the caller gave.
    if (auto c = opt_color(opts, kTickColors)) a->tick_color = a->tick_label_color = *c;
    if (auto c = opt_color(opts, kColorOnly)) a->tick_color = *c;
    if (auto c = opt_color(opts, kTickLabelColor)) a->tick_label_color = *c;
    if (const OptionValue* v = find_option(opts, kTickLabelSize))
      a->tick_label_size = font_size_value(*v, m.figure_->style_.get_number("font.size"));
    if (auto d = opt_text(opts, kTickDirection)) {
      if (*d != "in" && *d != "out" && *d != "inout") throw ValueError("direction must be 'in', 'out' or 'inout'");
      a->tick_direction = *d;
    }
    if (auto n = opt_number(opts, kTickLength)) a->tick_size = *n;
    if (auto n = opt_number(opts, kTickWidth)) a->tick_width = *n;
    if (auto n = opt_number(opts, kRotation)) a->tick_rotation_ = *n;
    // The vertical axis reads the left-label flag and the horizontal one the bottom-label flag; a
    // value that is not a bool throws TypeError.
    if (const OptionValue* lv = find_option(opts, a->vertical_ ? kLabelLeft : kLabelBottom)) {
      if (const bool* b = std::get_if<bool>(lv)) a->tick_labels_visible = *b;
      else
        throw TypeError("label visibility takes a flag");
    }
  }
}

Spine& Axes::spine(std::string_view name) { return const_cast<Spine&>(static_cast<const Axes*>(this)->spine(name)); }

const Spine& Axes::spine(std::string_view name) const {
  const auto& spines = impl(*this).spines_;
  if (name == "left") return spines[0];
  if (name == "right") return spines[1];
  if (name == "bottom") return spines[2];
  if (name == "top") return spines[3];
  throw KeyError(std::string(name), "'" + std::string(name) + "' is not a spine (left, right, bottom, top)");
}

// The twin is a full axes at the same position, built from the style and owned by the figure; this
// axes keeps only a raw pointer in twins_. It joins the x group at its leader, so a twin of a
// member is a sibling. Its patch and its x ticks and labels are hidden, and its y label moves to
// the opposite side.
Axes& Axes::twinx() {
  detail::AxesImpl& m = impl(*this);
  auto twin = std::make_unique<detail::AxesImpl>(*m.figure_, m.position_);
  detail::AxesImpl& t = *twin;
  t.sharex_ = &m.x_lead();
  t.twin_parent_ = &m;
  t.patch_visible = false;
  t.yaxis_.label_on_opposite_side = true;
  t.xaxis_.ticks_visible = false;
  t.xaxis_.tick_labels_visible = false;
  // A date x axis set before the twin existed is copied here. Later dates reach the twin through
  // note_x, because by then it is in the figure and in the group.
  if (m.xaxis_.is_date()) t.xaxis_.axis_date();
  m.twins_.push_back(&t);
  m.figure_->axes_.push_back(std::move(twin));
  // The object lives in the unique_ptr's heap allocation, so this reference stays valid after that
  // pointer is moved into axes_.
  return t;
}

}  // namespace tessera::figure
