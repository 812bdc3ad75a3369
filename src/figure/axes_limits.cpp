// View limits of an axes: data limits (kept during a draw), margins, limits
// set by the caller, inversion; a shared x axis reports its group's union.

#include <cmath>

#include "axes_impl.hpp"
#include "data_range.hpp"
#include "figure_impl.hpp"
#include "tessera/core/errors.hpp"

namespace tessera::figure {

using detail::impl;
using detail::Range;

namespace detail {

// Once a draw has begun (drawing_ > 0), the first result is kept until forget_limits, so later
// calls skip the scan. Lines with axes-fraction x, as made by axhline, are left out because their
// x values are not data; bars count their full width.
Range AxesImpl::data_xlim() const {
  if (drawn_xlim_) return *drawn_xlim_;
  Range r = kEmptyRange;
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

Range AxesImpl::data_ylim() const {
  if (drawn_ylim_) return *drawn_ylim_;
  Range r = kEmptyRange;
  for (const auto& l : lines_) grow(r, finite_range(l.y));
  for (const auto& c : collections_) grow(r, finite_range(c.y));
  for (const auto& s : stems_) {
    grow(r, finite_range(s.y));
    // A stem with data pulls its bottom into view: y in [2, 5] with bottom 0 gives [0, 5].
    if (!s.y.empty()) grow(r, {s.bottom, s.bottom});
  }
  // min/max covers negative heights: y 0 with height -3 gives [-3, 0]. Non-finite heights are
  // skipped.
  for (const auto& b : bars_)
    for (const auto& rect : b.bars)
      if (std::isfinite(rect.height))
        grow(r, {std::min(rect.y, rect.y + rect.height), std::max(rect.y, rect.y + rect.height)});
  for (const auto& f : fills_) {
    grow(r, finite_range(f.y1));
    grow(r, finite_range(f.y2));
  }
  if (figure_->drawing_ > 0) drawn_ylim_ = r;
  return r;
}

}  // namespace detail

namespace {

// An empty range (inf, -inf), or one holding NaN, fails the first test and shows [0, 1]. A single
// value widens by 1 on a date axis, by 0.05 at zero, and otherwise by 5% of its size: 10 gives
// [9.5, 10.5]. In all other cases each end moves by margin times the span: [0, 10] with 0.05 gives
// [-0.5, 10.5].
Range with_margins(Range r, double margin, bool dates) {
  if (!(r.first <= r.second)) return {0.0, 1.0};  // nothing to show
  if (r.first == r.second) {
    // A single value: widen around it as the default view does.
    const double d = dates ? 1.0 : (r.first == 0.0 ? 0.05 : std::abs(r.first) * 0.05);
    return {r.first - d, r.second + d};
  }
  const double d = (r.second - r.first) * margin;
  return {r.first - d, r.second + d};
}

void check_margin(double m) {
  // At -0.5 the two ends meet, so [0, 10] becomes [5, 5]; below that they would cross.
  if (m <= -0.5) throw ValueError("margin must be greater than -0.5");
}

}  // namespace

// Limits and inversion live on the leader, so every axes in the x group sees them. Setting limits
// clears an earlier invert_xaxis.
void Axes::set_xlim(double lo, double hi) {
  detail::AxesImpl& lead = impl(*this).x_lead();
  lead.xlim_ = {lo, hi};
  lead.xinverted_ = false;
}

void Axes::set_xlim(Timestamp lo, Timestamp hi) {
  xaxis().axis_date();
  set_xlim(date2num(lo), date2num(hi));
}

void Axes::set_ylim(double lo, double hi) {
  detail::AxesImpl& m = impl(*this);
  m.ylim_ = {lo, hi};
  m.yinverted_ = false;
}

void Axes::set_xmargin(double m) {
  check_margin(m);
  impl(*this).x_lead().xmargin_ = m;
}

void Axes::set_ymargin(double m) {
  check_margin(m);
  impl(*this).ymargin_ = m;
}

std::pair<double, double> Axes::get_xlim() const {
  const detail::AxesImpl& m = impl(*this);
  const detail::AxesImpl& lead = m.x_lead();
  Range r;
  // Limits set by the caller are used as given. Otherwise the group's data ranges are joined and
  // padded with the leader's margin.
  if (lead.xlim_) {
    r = *lead.xlim_;
  } else {
    // Union of every axes sharing the x axis.
    Range d = detail::kEmptyRange;
    for (const detail::AxesImpl* ax : m.x_group()) detail::grow(d, ax->data_xlim());
    r = with_margins(d, lead.xmargin_, m.xaxis_.is_date());
  }
  if (lead.xinverted_) std::swap(r.first, r.second);
  return r;
}

std::pair<double, double> Axes::get_ylim() const {
  const detail::AxesImpl& m = impl(*this);
  Range r = m.ylim_ ? *m.ylim_ : with_margins(m.data_ylim(), m.ymargin_, m.yaxis_.is_date());
  if (m.yinverted_) std::swap(r.first, r.second);
  return r;
}

void Axes::invert_yaxis() {
  detail::AxesImpl& m = impl(*this);
  m.yinverted_ = !m.yinverted_;
}

// Judged from the limits rather than the flag, so set_ylim(5, 0) reports inverted.
bool Axes::yaxis_inverted() const {
  auto [a, b] = get_ylim();
  return a > b;
}

void Axes::invert_xaxis() {
  detail::AxesImpl& lead = impl(*this).x_lead();
  lead.xinverted_ = !lead.xinverted_;
}

bool Axes::xaxis_inverted() const {
  auto [a, b] = get_xlim();
  return a > b;
}

}  // namespace tessera::figure
