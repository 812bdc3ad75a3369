#pragma once
// The private state of a figure, reached from a `Figure&` with `impl`, and
// the marker of a draw in progress.

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "tessera/figure/figure.hpp"

namespace tessera::figure::detail {

class AxesImpl;

/// Every `Figure` is one of these (made by `figure()`).
class FigureImpl final : public Figure {
public:
  explicit FigureImpl(const FigureOptions& opts);

  /// Sets the subplot area (figure fractions) and the space between panels,
  /// and places the panels in it. No checks: the callers check.
  void set_subplot_area(double left, double right, double bottom, double top, double hspace);
  /// Places the stacked panels (and their twins) in the subplot area.
  void relayout();

  StyleTable style_;
  double width_ = 0;   // inches
  double height_ = 0;  // inches
  double dpi_ = 0;
  double left_, right_, bottom_, top_, hspace_;  // the subplot area
  std::vector<std::unique_ptr<Axes>> axes_;
  std::vector<AxesImpl*> column_;  // the stacked panels, top to bottom
  std::deque<Text> texts_;
  std::optional<Text> suptitle_;
  mutable int drawing_ = 0;  // nesting depth of draws in progress
};

inline FigureImpl& impl(Figure& f) { return static_cast<FigureImpl&>(f); }
inline const FigureImpl& impl(const Figure& f) { return static_cast<const FigureImpl&>(f); }

/// Marks a draw of `fig` in progress. Nothing changes during a draw, so the
/// axes keep their data limits meanwhile instead of scanning the data for
/// every tick and transform; the outermost scope forgets them again.
class DrawScope {
public:
  explicit DrawScope(const Figure& fig);
  ~DrawScope();
  DrawScope(const DrawScope&) = delete;
  DrawScope& operator=(const DrawScope&) = delete;

private:
  void forget_limits() const;
  const FigureImpl& fig_;
};

}  // namespace tessera::figure::detail
