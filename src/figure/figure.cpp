// A figure: size and resolution, the column of panels and its subplot area,
// figure texts.

#include <cmath>
#include <tuple>

#include "axes_impl.hpp"
#include "figure_impl.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "text_props.hpp"

namespace tessera::figure {

using detail::impl;

namespace detail {

// The style comes from rc_params() when the figure is made. The size comes from the style's
// "figure.figsize" only when it lists exactly two values, otherwise from the built-in defaults,
// and an explicit figsize in the options wins over both. Size and dpi go through set_size_inches
// and set_dpi, so a bad value from either the style or the options throws here.
FigureImpl::FigureImpl(const FigureOptions& opts) : style_(rc_params()) {
  const auto& size = style_.get_list("figure.figsize");
  double w = size.size() == 2 ? parse_decimal(size[0]) : defaults::kFigureWidth;
  double h = size.size() == 2 ? parse_decimal(size[1]) : defaults::kFigureHeight;
  if (opts.figsize) std::tie(w, h) = *opts.figsize;
  set_size_inches(w, h);
  set_dpi(opts.dpi.value_or(style_.get_number("figure.dpi")));
  left_ = style_.get_number("figure.subplot.left");
  right_ = style_.get_number("figure.subplot.right");
  bottom_ = style_.get_number("figure.subplot.bottom");
  top_ = style_.get_number("figure.subplot.top");
  hspace_ = style_.get_number("figure.subplot.hspace");
}

void FigureImpl::set_subplot_area(double left, double right, double bottom, double top, double hspace) {
  left_ = left;
  right_ = right;
  bottom_ = bottom;
  top_ = top;
  hspace_ = hspace;
  relayout();
}

// Panels stack from the top, with a gap of hspace × panel height between neighbours, so n·h +
// (n−1)·hspace·h fills top − bottom. With top 0.9, bottom 0.1, two panels and hspace 0.2, h =
// 0.8/2.2 ≈ 0.364: panel 0 spans 0.536..0.9 and panel 1 spans 0.1..0.464. Twins take their panel's
// box. Only axes in column_ are placed.
void FigureImpl::relayout() {
  const double n = static_cast<double>(column_.size());
  if (column_.empty()) return;
  const double h = (top_ - bottom_) / (n + (n - 1) * hspace_);
  for (std::size_t i = 0; i < column_.size(); ++i) {
    const double y1 = top_ - static_cast<double>(i) * h * (1 + hspace_);
    const Axes::Box b{left_, y1 - h, right_ - left_, h};
    column_[i]->position_ = b;
    for (AxesImpl* t : column_[i]->twins_) t->position_ = b;
  }
}

// drawing_ counts nested scopes. Limits are forgotten only when the outermost scope opens and when
// it closes, so inner scopes never clear them in the middle of a draw.
DrawScope::DrawScope(const Figure& fig) : fig_(impl(fig)) {
  if (fig_.drawing_++ == 0) forget_limits();
}

DrawScope::~DrawScope() {
  if (--fig_.drawing_ == 0) forget_limits();
}

void DrawScope::forget_limits() const {
  for (const auto& ax : fig_.axes_) impl(*ax).forget_limits();
}

}  // namespace detail

Figure::~Figure() = default;

double Figure::width() const { return impl(*this).width_; }
double Figure::height() const { return impl(*this).height_; }
double Figure::dpi() const { return impl(*this).dpi_; }
const std::vector<std::unique_ptr<Axes>>& Figure::axes() const { return impl(*this).axes_; }
const std::deque<Text>& Figure::texts() const { return impl(*this).texts_; }
const std::optional<Text>& Figure::get_suptitle() const { return impl(*this).suptitle_; }
const StyleTable& Figure::style() const { return impl(*this).style_; }
double Figure::hspace() const { return impl(*this).hspace_; }

void Figure::set_size_inches(double w, double h) {
  // The negated comparisons also reject NaN, which fails every comparison; isfinite rejects the
  // infinities.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
    throw ValueError("figure size must be positive and finite, got (" + format_repr(w) + ", " + format_repr(h) + ")");
  detail::FigureImpl& f = impl(*this);
  f.width_ = w;
  f.height_ = h;
}

void Figure::set_dpi(double dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi)) throw ValueError("dpi must be positive, got " + format_repr(dpi));
  impl(*this).dpi_ = dpi;
}

std::shared_ptr<Figure> figure(const FigureOptions& opts) { return std::make_shared<detail::FigureImpl>(opts); }

Axes& Figure::add_subplot() { return *add_subplots(1).front(); }

std::vector<Axes*> Figure::add_subplots(int nrows, bool sharex, std::optional<double> hspace) {
  if (nrows < 1) throw ValueError("Number of rows must be a positive integer, not " + std::to_string(nrows));
  detail::FigureImpl& f = impl(*this);
  if (hspace) {
    if (*hspace < 0) throw ValueError("hspace must be non-negative");
    f.hspace_ = *hspace;
  }
  // Clearing column_ does not drop earlier axes: axes_ still owns them and they keep their last
  // box, but relayout no longer moves them. New axes start with an empty box until the relayout
  // call at the end.
  f.column_.clear();
  std::vector<Axes*> out;
  for (int i = 0; i < nrows; ++i) {
    auto ax = std::make_unique<detail::AxesImpl>(f, Axes::Box{});
    // With sharex, every later row shares its x axis with the first row, and only the bottom row
    // keeps its x tick labels.
    if (sharex && i > 0) ax->sharex_ = f.column_.front();
    if (sharex && i < nrows - 1) ax->xaxis_.tick_labels_visible = false;
    f.column_.push_back(ax.get());
    out.push_back(ax.get());
    f.axes_.push_back(std::move(ax));
  }
  f.relayout();
  return out;
}

void Figure::subplots_adjust(std::optional<double> left, std::optional<double> bottom, std::optional<double> right,
                             std::optional<double> top, std::optional<double> hspace) {
  detail::FigureImpl& f = impl(*this);
  const double l = left.value_or(f.left_), r = right.value_or(f.right_), b = bottom.value_or(f.bottom_),
               t = top.value_or(f.top_);
  // NaN fails these comparisons, so it is rejected too. Omitted values keep the current ones.
  if (!(l < r) || !(b < t)) throw ValueError("left must be less than right and bottom less than top");
  if (hspace && *hspace < 0) throw ValueError("hspace must be non-negative");
  f.set_subplot_area(l, r, b, t, hspace.value_or(f.hspace_));
}

Text& Figure::text(double x, double y, std::string s, const DrawOptions& opts) {
  detail::FigureImpl& f = impl(*this);
  Text t;
  t.text = std::move(s);
  t.x = x;
  t.y = y;
  t.coords = Coords::FigureFraction;
  t.props = detail::default_text_props(f.style_);
  detail::apply_text_options(t.props, opts, f.style_, "text");
  f.texts_.push_back(std::move(t));
  // The returned reference stays valid as more texts are added, since push_back on a deque keeps
  // references to existing elements.
  return f.texts_.back();
}

Text& Figure::suptitle(std::string s, const FontProperties& font, const DrawOptions& opts) {
  detail::FigureImpl& f = impl(*this);
  Text t;
  t.text = std::move(s);
  t.x = 0.5;
  t.y = 0.98;
  t.coords = Coords::FigureFraction;
  t.props = detail::default_text_props(f.style_);
  // The suptitle sits centred near the top in figure fractions, at the style's title size. The
  // font is applied first and the options last, so the options win where both set a property. Each
  // call replaces the previous suptitle.
  t.props.size = detail::style_size(f.style_, "figure.titlesize");
  t.props.ha = "center";
  t.props.va = "top";
  detail::apply_font(t.props, font, f.style_);
  detail::apply_text_options(t.props, opts, f.style_, "suptitle");
  f.suptitle_ = std::move(t);
  return *f.suptitle_;
}

Subplots subplots(int nrows, const SubplotsOptions& opts) {
  // The row count is also checked here, so a bad count throws before any figure is made.
  if (nrows < 1) throw ValueError("Number of rows must be a positive integer, not " + std::to_string(nrows));
  auto fig = figure({opts.figsize, opts.dpi});
  auto axes = fig->add_subplots(nrows, opts.sharex, opts.hspace);
  return {fig, axes};
}

}  // namespace tessera::figure
