#pragma once
// The private state of an axes and of its two axes, reached from an
// `Axes&` or `Axis&` with `impl`.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessera/figure/axes.hpp"

namespace tessera::figure::detail {

class AxesImpl;
class FigureImpl;

/// Kinds of artists in an axes' drawing order.
enum ArtistKind : int { kLine, kCollection, kStem, kBar, kFill, kText, kAnnotation };

/// Every `Axis` is one of these, a member of its axes.
class AxisImpl final : public Axis {
public:
  /// An axis of `owner` with the tick and label look of `style`.
  AxisImpl(AxesImpl& owner, bool vertical, const StyleTable& style);

  AxesImpl* owner_;
  bool vertical_;
  bool date_ = false;
  bool locator_set_ = false;    // set by the caller: `axis_date` keeps it
  bool formatter_set_ = false;  // likewise
  std::shared_ptr<Locator> locator_;
  std::shared_ptr<Formatter> formatter_;
  Text label_;
  double labelpad_ = defaults::kLabelPad;
  double tick_rotation_ = 0.0;
  std::string tick_ha_;
};

/// Every `Axes` is one of these, owned by its figure.
class AxesImpl final : public Axes {
public:
  AxesImpl(FigureImpl& fig, Box position);

  /// The leader of the group sharing this x axis (itself when it shares with none).
  AxesImpl& x_lead() { return sharex_ ? *sharex_ : *this; }
  const AxesImpl& x_lead() const { return sharex_ ? *sharex_ : *this; }
  /// The axes sharing this x axis, the leader first.
  std::vector<AxesImpl*> x_group() const;

  /// The next colour of the axes' cycle.
  Color next_color();
  /// Makes the x (shared by the whole group) or y axis a date axis when `v` holds dates.
  void note_x(const Values& v);
  void note_y(const Values& v);
  /// Adds an artist at the end of the drawing order.
  template <class Artist>
  Artist& add(std::deque<Artist>& list, ArtistKind kind, Artist artist) {
    list.push_back(std::move(artist));
    draw_order_.emplace_back(kind, list.size() - 1);
    return list.back();
  }

  /// Finite range of this axes' own data, (inf, -inf) when none.
  std::pair<double, double> data_xlim() const;
  std::pair<double, double> data_ylim() const;
  /// Forgets the data limits kept during a draw.
  void forget_limits() const {
    drawn_xlim_.reset();
    drawn_ylim_.reset();
  }

  FigureImpl* figure_;
  Box position_;
  AxisImpl xaxis_;
  AxisImpl yaxis_;
  AxesImpl* sharex_ = nullptr;  // the leader of the shared x group, or nullptr
  AxesImpl* twin_parent_ = nullptr;
  std::vector<AxesImpl*> twins_;
  std::size_t cycle_ = 0;
  std::optional<std::pair<double, double>> xlim_;
  std::optional<std::pair<double, double>> ylim_;
  double xmargin_;
  double ymargin_;
  bool xinverted_ = false;
  bool yinverted_ = false;
  Spine spines_[4];  // left, right, bottom, top
  Text title_;
  double title_pad_ = defaults::kTitlePad;
  std::deque<Line2D> lines_;
  std::deque<PathCollection> collections_;
  std::deque<StemContainer> stems_;
  std::deque<BarContainer> bars_;
  std::deque<FillBetween> fills_;
  std::deque<Text> texts_;
  std::deque<Annotation> annotations_;
  std::optional<Legend> legend_;
  GridLines grid_;
  // (kind, index) of every artist in the order it was added
  std::vector<std::pair<ArtistKind, std::size_t>> draw_order_;

private:
  // Data limits kept while the figure is drawn (see `DrawScope`).
  mutable std::optional<std::pair<double, double>> drawn_xlim_;
  mutable std::optional<std::pair<double, double>> drawn_ylim_;
};

inline AxesImpl& impl(Axes& a) { return static_cast<AxesImpl&>(a); }
inline const AxesImpl& impl(const Axes& a) { return static_cast<const AxesImpl&>(a); }
inline AxisImpl& impl(Axis& a) { return static_cast<AxisImpl&>(a); }
inline const AxisImpl& impl(const Axis& a) { return static_cast<const AxisImpl&>(a); }

}  // namespace tessera::figure::detail
