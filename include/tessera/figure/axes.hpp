#pragma once
/// \file
/// `Axes` (a plotting area with its artists) and `Axis` (one of its axes with
/// locator, formatter, label and tick look). Axes belong to their `Figure`;
/// references to them stay valid while the figure lives.

#include <deque>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/core/timestamp.hpp"
#include "tessera/visibility/figure.hpp"
#include "tessera/figure/artists.hpp"
#include "tessera/figure/options.hpp"
#include "tessera/figure/style.hpp"
#include "tessera/figure/ticker.hpp"

namespace tessera::figure {

class Axes;
class Figure;

/// A sequence of x or y values handed to a drawing call: real numbers (float
/// or double) or timestamps. Timestamps become days since 1970-01-01 (see
/// `date2num`; NaT becomes NaN) and make the axis a date axis. The values are
/// copied.
class TESSERA_FIGURE_API Values {
 public:
  Values(std::span<const double> v);          // NOLINT(google-explicit-constructor)
  Values(std::span<const float> v);           // NOLINT(google-explicit-constructor)
  Values(std::span<const Timestamp> v);       // NOLINT(google-explicit-constructor)
  Values(const std::vector<double>& v) : Values(std::span<const double>(v)) {}  // NOLINT
  Values(const std::vector<float>& v) : Values(std::span<const float>(v)) {}    // NOLINT
  Values(const std::vector<Timestamp>& v) : Values(std::span<const Timestamp>(v)) {}  // NOLINT
  Values(std::initializer_list<double> v) : Values(std::span<const double>(v.begin(), v.size())) {}  // NOLINT

  const std::vector<double>& data() const { return data_; }
  std::vector<double>&& take() { return std::move(data_); }
  bool is_dates() const { return dates_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::vector<double> data_;
  bool dates_ = false;
};

/// One tick as it will be drawn.
struct Tick {
  double value = 0.0;  ///< data units
  std::string label;   ///< as formatted, empty when labels are hidden
};

/// One axis (x or y) of an `Axes`.
class TESSERA_FIGURE_API Axis {
 public:
  /// Replaces the locator of the major ticks. On an x axis shared by stacked
  /// panels or twins, every axes of the group takes it. \throws ValueError for null.
  void set_major_locator(std::shared_ptr<Locator> locator);
  /// Replaces the formatter of the major tick labels (shared like the locator).
  /// \throws ValueError for null.
  void set_major_formatter(std::shared_ptr<Formatter> formatter);
  const Locator& major_locator() const;
  const Formatter& major_formatter() const;

  /// The visible ticks (within the view limits) with their labels, for the
  /// figure's current layout. Labels are empty where `tick_labels_visible` is false.
  std::vector<Tick> major_ticks() const;
  /// The formatter's offset text after `major_ticks` ("" when none).
  std::string offset_text() const;

  /// True when a date was plotted on this axis (or it was set with `axis_date`).
  bool is_date() const { return date_; }
  /// Makes this a date axis with the automatic date locator and formatter.
  void axis_date();

  /// The axis label ("" when none).
  const Text& label() const { return label_; }
  double labelpad() const { return labelpad_; }

  /// Tick label look.
  void set_tick_label_rotation(double degrees, std::string ha = "");
  double tick_label_rotation() const { return tick_rotation_; }
  /// Horizontal alignment of rotated labels ("" means centred under the tick).
  const std::string& tick_label_ha() const { return tick_ha_; }

  std::string tick_direction = "out";  ///< "out", "in" or "inout"
  double tick_size = 3.5;              ///< major tick length, points
  double tick_width = 0.8;             ///< points
  double tick_pad = 3.5;               ///< gap between tick and label, points
  Color tick_color{0, 0, 0, 1};
  Color tick_label_color{0, 0, 0, 1};
  double tick_label_size = 10.0;       ///< points
  bool tick_labels_visible = true;
  bool ticks_visible = true;
  bool label_on_opposite_side = false; ///< ticks, labels and axis label on the right (y) / top (x)

 private:
  friend class Axes;
  friend class Figure;
  Axis(Axes* owner, bool vertical);

  Axes* owner_;
  bool vertical_;
  bool date_ = false;
  bool locator_set_ = false;
  bool formatter_set_ = false;
  std::shared_ptr<Locator> locator_;
  std::shared_ptr<Formatter> formatter_;
  Text label_;
  double labelpad_ = 4.0;
  double tick_rotation_ = 0.0;
  std::string tick_ha_;
};

/// Options of `Axes::legend`.
struct LegendOptions {
  std::string title;                    ///< legend title ("" none)
  std::string loc = "best";             ///< see `Legend::loc`
  FontProperties prop;                  ///< entry font; absent keys take "legend.fontsize" and the style font
  std::optional<double> fontsize;       ///< points; overrides "size" of `prop`
  std::optional<double> framealpha;     ///< absent: style "legend.framealpha" (0.8)
  std::optional<bool> frameon;          ///< absent: style "legend.frameon" (true)
  int ncol = 1;
};

/// Options of `annotate`.
struct AnnotateOptions {
  std::optional<std::pair<double, double>> xytext;  ///< absent: the point itself
  Coords xycoords = Coords::Data;
  std::optional<Coords> textcoords;                 ///< absent: `xycoords`
  std::optional<DrawOptions> arrowprops;            ///< absent: no arrow; names: arrows
  DrawOptions props;                                ///< text options
};

/// A plotting area: artists in data coordinates, two axes, spines, title.
class TESSERA_FIGURE_API Axes {
 public:
  Axes(const Axes&) = delete;
  Axes& operator=(const Axes&) = delete;

  // ---- drawing -----------------------------------------------------------
  /// A line through (x, y) — NaN breaks it. `fmt` is a line format ("r--o");
  /// options: see `DrawOptions` (lines). Without a colour the line takes the
  /// next colour of the axes' cycle. \throws ValueError when x and y differ
  /// in length or `fmt` is bad; TypeError for an option the call does not know.
  Line2D& plot(const Values& x, const Values& y, std::string_view fmt = "", const DrawOptions& opts = {});
  /// Markers at (x, y); `s` sets the area in square points (one per point or
  /// one for all; option "s" is the scalar form; default style "lines.markersize"²).
  /// Options: see `DrawOptions` (scatter). Colour: the next cycle colour unless given.
  PathCollection& scatter(const Values& x, const Values& y, const DrawOptions& opts = {},
                          std::span<const double> s = {});
  /// Stems from `bottom` (0) to y at x. `linefmt` (default "C0-"), `markerfmt`
  /// (default "C0o"), `basefmt` (default "C3-") are line formats; " " draws nothing.
  StemContainer& stem(const Values& x, const Values& y, std::string_view linefmt = "",
                      std::string_view markerfmt = "", std::string_view basefmt = "",
                      std::string label = "", double bottom = 0.0);
  /// Bars of `height` centred at x, `width` data units wide (days on a date
  /// axis, so daily bars at timestamps take a width below 1). Options: patches.
  BarContainer& bar(const Values& x, const Values& height, double width = 0.8, const DrawOptions& opts = {});
  /// Bars at the positions 0, 1, ..., labelled on the x axis with `labels`.
  BarContainer& bar(const std::vector<std::string>& labels, const Values& height, double width = 0.8,
                    const DrawOptions& opts = {});
  /// A horizontal line at y from x-fraction `xmin` to `xmax` of the axes. Options: lines.
  Line2D& axhline(double y = 0.0, const DrawOptions& opts = {}, double xmin = 0.0, double xmax = 1.0);
  /// Fills between the curve (x, y1) and the level `y2`. Options: patches.
  FillBetween& fill_between(const Values& x, const Values& y1, double y2 = 0.0, const DrawOptions& opts = {});
  /// Fills between the curves (x, y1) and (x, y2).
  FillBetween& fill_between(const Values& x, const Values& y1, const Values& y2, const DrawOptions& opts = {});
  /// Text at (x, y) in `coords` (data by default). Options: text.
  Text& text(double x, double y, std::string s, const DrawOptions& opts = {}, Coords coords = Coords::Data);
  /// Text at a time on a date axis.
  Text& text(Timestamp x, double y, std::string s, const DrawOptions& opts = {});

  /// Text `s` about the point (x, y) with an optional arrow to it.
  Annotation& annotate(std::string s, double x, double y, const AnnotateOptions& opts = {});
  /// The same with the point at a time on a date axis.
  Annotation& annotate(std::string s, Timestamp x, double y, const AnnotateOptions& opts = {});

  /// Makes the legend from the artists with a label (not starting with '_').
  Legend& legend(const LegendOptions& opts = {});
  /// Grid lines on `axis` ("both", "x", "y"). Options: "color", "linestyle"
  /// ("ls"), "linewidth" ("lw"), "alpha".
  void grid(bool visible = true, std::string_view axis = "both", const DrawOptions& opts = {});

  // ---- labels ------------------------------------------------------------
  /// Axes title with the font `font` (absent keys: size 1.2 × "font.size"),
  /// `pad` points above the axes (absent: style "axes.titlepad", 6).
  void set_title(std::string title, const FontProperties& font = {}, std::optional<double> pad = {});
  void set_xlabel(std::string label, const FontProperties& font = {}, std::optional<double> labelpad = {});
  void set_ylabel(std::string label, const FontProperties& font = {}, std::optional<double> labelpad = {});
  const Text& title() const { return title_; }
  double title_pad() const { return title_pad_; }

  // ---- limits and ticks --------------------------------------------------
  void set_xlim(double lo, double hi);
  void set_xlim(Timestamp lo, Timestamp hi);
  void set_ylim(double lo, double hi);
  /// View limits: the ones set, else the data limits plus the margins
  /// ("axes.xmargin", "axes.ymargin"). Shared x axes report the union. An
  /// inverted axis returns (larger, smaller).
  std::pair<double, double> get_xlim() const;
  std::pair<double, double> get_ylim() const;
  void set_xmargin(double m);
  void set_ymargin(double m);
  /// Ticks exactly at `ticks` (a `FixedLocator`).
  void set_xticks(std::vector<double> ticks);
  void set_yticks(std::vector<double> ticks);
  void invert_yaxis();
  bool yaxis_inverted() const;
  void invert_xaxis();
  bool xaxis_inverted() const;
  /// Sets tick look on "x", "y" or "both": option names "colors" (ticks and
  /// labels), "color" (ticks), "labelcolor", "labelsize", "direction",
  /// "length", "width", "rotation", "labelbottom", "labelleft".
  void tick_params(std::string_view axis, const DrawOptions& opts);

  Axis& xaxis() { return xaxis_; }
  Axis& yaxis() { return yaxis_; }
  const Axis& xaxis() const { return xaxis_; }
  const Axis& yaxis() const { return yaxis_; }

  /// The spine named "left", "right", "bottom" or "top". \throws KeyError otherwise.
  Spine& spine(std::string_view name);
  const Spine& spine(std::string_view name) const;

  /// A twin sharing the x axis, with its own y axis on the right and no background.
  Axes& twinx();
  /// The axes this one is a twin of, or nullptr.
  Axes* twin_parent() const { return twin_parent_; }

  /// Background patch.
  bool patch_visible = true;
  Color facecolor{1, 1, 1, 1};
  /// Turns the whole axes (frame, ticks, artists) on or off.
  bool axis_on = true;

  // ---- the model ---------------------------------------------------------
  const std::deque<Line2D>& lines() const { return lines_; }
  const std::deque<PathCollection>& collections() const { return collections_; }
  const std::deque<StemContainer>& stems() const { return stems_; }
  const std::deque<BarContainer>& bars() const { return bars_; }
  const std::deque<FillBetween>& fills() const { return fills_; }
  const std::deque<Text>& texts() const { return texts_; }
  const std::deque<Annotation>& annotations() const { return annotations_; }
  const std::optional<Legend>& get_legend() const { return legend_; }
  const GridLines& gridlines() const { return grid_; }
  /// True when nothing has been drawn or labelled on the axes.
  bool has_data() const;
  Figure& figure() const { return *figure_; }

  /// Position in figure fractions (left, bottom, width, height).
  struct Box { double x0 = 0, y0 = 0, w = 1, h = 1; };
  Box position() const { return position_; }
  void set_position(Box b) { position_ = b; }

 private:
  friend class Figure;
  friend class Axis;
  friend struct AxesAccess;
  friend struct AxesGroup;
  Axes(Figure* fig, Box position);

  Color next_color();
  void note_x(const Values& v);
  void note_y(const Values& v);
  std::pair<double, double> data_xlim() const;
  std::pair<double, double> data_ylim() const;
  // Data limits kept while the figure is drawn (nothing changes then).
  mutable std::optional<std::pair<double, double>> drawn_xlim_;
  mutable std::optional<std::pair<double, double>> drawn_ylim_;

  Figure* figure_;
  Box position_;
  Axis xaxis_;
  Axis yaxis_;
  Axes* sharex_ = nullptr;   // the leader of the shared x group, or nullptr
  Axes* twin_parent_ = nullptr;
  std::vector<Axes*> twins_;
  std::size_t cycle_ = 0;
  std::size_t order_ = 0;    // insertion counter for drawing order
  std::optional<std::pair<double, double>> xlim_;
  std::optional<std::pair<double, double>> ylim_;
  double xmargin_;
  double ymargin_;
  bool xinverted_ = false;
  bool yinverted_ = false;
  Spine spines_[4];          // left, right, bottom, top
  Text title_;
  double title_pad_ = 6.0;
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
  std::vector<std::pair<int, std::size_t>> draw_order_;
};

}  // namespace tessera::figure
