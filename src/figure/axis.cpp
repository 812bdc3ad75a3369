// One axis of an axes: locator and formatter (shared along a shared x
// axis), ticks with their labels, axis label and tick label look.

#include <algorithm>
#include <cmath>

#include "axes_impl.hpp"
#include "figure_impl.hpp"
#include "tessera/core/errors.hpp"
#include "text_props.hpp"

namespace tessera::figure {

using detail::impl;

namespace detail {

// Reads every tick setting from the style keys under "ytick." or "xtick." by orientation, and
// starts the tick label colour equal to the tick colour. The axis label is placed in axes-fraction
// coordinates. The locator and formatter start as a MaxNLocator and a ScalarFormatter until a
// setter or axis_date replaces them.
AxisImpl::AxisImpl(AxesImpl& owner, bool vertical, const StyleTable& st)
    : owner_(&owner),
      vertical_(vertical),
      locator_(std::make_shared<MaxNLocator>()),
      formatter_(std::make_shared<ScalarFormatter>()) {
  const std::string p = vertical ? "ytick." : "xtick.";
  tick_direction = st.get_text(p + "direction");
  tick_size = st.get_number(p + "major.size");
  tick_width = st.get_number(p + "major.width");
  tick_pad = st.get_number(p + "major.pad");
  tick_color = to_rgba(st.get_text(p + "color"));
  tick_label_color = tick_color;
  tick_label_size = style_size(st, p + "labelsize");
  label_.props = default_text_props(st);
  label_.props.size = style_size(st, "axes.labelsize");
  label_.props.color = to_rgba(st.get_text("axes.labelcolor"));
  label_.coords = Coords::AxesFraction;
  labelpad_ = st.get_number("axes.labelpad");
}

}  // namespace detail

namespace {

// Calls `f` with every axis that shares with `axis`: the x axes of its whole
// group, or the y axis alone.
template <class F>
void for_shared(Axis& axis, F f) {
  detail::AxisImpl& a = impl(axis);
  if (a.vertical_) {
    f(a);
    return;
  }
  // Every x axis in the owner's x group is handed the same shared pointer, so a later set through
  // any one of them replaces it for the whole group.
  for (detail::AxesImpl* ax : a.owner_->x_group()) f(ax->xaxis_);
}

}  // namespace

void Axis::set_major_locator(std::shared_ptr<Locator> locator) {
  // Rejects null before any axis is touched. The `locator_set_` flag makes axis_date keep an
  // explicitly chosen locator.
  if (!locator) throw ValueError("locator must not be null");
  for_shared(*this, [&](detail::AxisImpl& a) {
    a.locator_ = locator;
    a.locator_set_ = true;
  });
}

void Axis::set_major_formatter(std::shared_ptr<Formatter> formatter) {
  // As with the locator, the flag stops axis_date from replacing an explicitly chosen formatter.
  if (!formatter) throw ValueError("formatter must not be null");
  for_shared(*this, [&](detail::AxisImpl& a) {
    a.formatter_ = formatter;
    a.formatter_set_ = true;
  });
}

// Dereferencing is valid because the constructor and both setters only ever store non-null
// pointers.
const Locator& Axis::major_locator() const { return *impl(*this).locator_; }
const Formatter& Axis::major_formatter() const { return *impl(*this).formatter_; }
bool Axis::is_date() const { return impl(*this).date_; }
const Text& Axis::label() const { return impl(*this).label_; }
double Axis::labelpad() const { return impl(*this).labelpad_; }
double Axis::tick_label_rotation() const { return impl(*this).tick_rotation_; }
const std::string& Axis::tick_label_ha() const { return impl(*this).tick_ha_; }

void Axis::axis_date() {
  detail::AxisImpl& a = impl(*this);
  // Repeated calls do nothing. This changes only this axis, not the rest of a shared x group.
  if (a.date_) return;
  a.date_ = true;
  if (!a.locator_set_) a.locator_ = std::make_shared<AutoDateLocator>();
  if (!a.formatter_set_) a.formatter_ = std::make_shared<AutoDateFormatter>();
}

void Axis::set_tick_label_rotation(double degrees, std::string ha) {
  // An empty `ha` is accepted and means "use the default", which draw_axis turns into "center" for
  // an x axis.
  if (!ha.empty() && ha != "left" && ha != "center" && ha != "right")
    throw ValueError("'" + ha + "' is not a valid value for horizontalalignment");
  detail::AxisImpl& a = impl(*this);
  a.tick_rotation_ = degrees;
  a.tick_ha_ = std::move(ha);
}

std::vector<Tick> Axis::major_ticks() const {
  const detail::AxisImpl& a = impl(*this);
  const Axes& ax = *a.owner_;
  auto lim = a.vertical_ ? ax.get_ylim() : ax.get_xlim();
  TickContext ctx;
  // The limits may be reversed on an inverted axis, so they are put in order before the locator
  // sees them.
  ctx.vmin = std::min(lim.first, lim.second);
  ctx.vmax = std::max(lim.first, lim.second);
  const Figure& fig = ax.figure();
  const auto box = ax.position();
  // The axes box share times the figure size times 72 gives the axis length in points, e.g. 0.5 ×
  // 4 × 72 = 144.
  ctx.length_points = (a.vertical_ ? box.h * fig.height() : box.w * fig.width()) * 72.0;
  ctx.label_size = tick_label_size;
  ctx.vertical = a.vertical_;
  std::vector<double> values;
  // Drops NaN and infinite values, and any value outside the limits beyond a relative slack. For
  // limits 0..10 the slack is 1e-9, so 10 + 5e-10 is kept.
  for (double v : a.locator_->tick_values(ctx))
    if (std::isfinite(v) && v >= ctx.vmin - (ctx.vmax - ctx.vmin) * 1e-10 &&
        v <= ctx.vmax + (ctx.vmax - ctx.vmin) * 1e-10)
      values.push_back(v);
  // The formatter sees only the kept values, so label i belongs to value i.
  std::vector<std::string> labels = a.formatter_->format_ticks(values, a.locator_.get());
  const bool unicode_minus = fig.style().get_bool("axes.unicode_minus");
  // The dynamic_cast also matches subclasses of ScalarFormatter. Date and other formatters keep
  // their text unchanged.
  const bool scalar = dynamic_cast<const ScalarFormatter*>(a.formatter_.get()) != nullptr;
  std::vector<Tick> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Hidden labels, or a formatter that returned fewer labels, give empty strings while the tick
    // itself stays. draw_axis skips labels that are empty.
    std::string label = tick_labels_visible && i < labels.size() ? labels[i] : std::string();
    if (scalar && unicode_minus && !label.empty() && label[0] == '-') label.replace(0, 1, "\u2212");
    out.push_back({values[i], std::move(label)});
  }
  return out;
}

std::string Axis::offset_text() const {
  // The offset text is hidden together with the tick labels.
  if (!tick_labels_visible) return {};
  const detail::AxisImpl& a = impl(*this);
  std::string s = a.formatter_->offset_text();
  if (a.owner_->figure().style().get_bool("axes.unicode_minus")) {
    // Each '-' is replaced by U+2212, which takes three bytes in UTF-8, so the search resumes just
    // past the inserted character.
    for (std::size_t p = s.find('-'); p != std::string::npos; p = s.find('-', p + 3)) s.replace(p, 1, "\u2212");
  }
  return s;
}

}  // namespace tessera::figure
