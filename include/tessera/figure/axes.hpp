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
#include "tessera/figure/artists.hpp"
#include "tessera/figure/defaults.hpp"
#include "tessera/figure/options.hpp"
#include "tessera/figure/style.hpp"
#include "tessera/figure/ticker.hpp"
#include "tessera/visibility/figure.hpp"

namespace tessera::figure {

class Axes;
class Figure;  // defined in figure.hpp

/// A sequence of x or y values handed to a drawing call: real numbers (float
/// or double) or timestamps. Timestamps become days since 1970-01-01 (see
/// `date2num`; NaT becomes NaN) and make the axis a date axis. The values are
/// copied.
class TESSERA_FIGURE_API Values {
public:
  /// Real numbers, copied.
  Values(std::span<const double> v);  // NOLINT(google-explicit-constructor)
  /// Real numbers, widened to double.
  Values(std::span<const float> v);  // NOLINT(google-explicit-constructor)
  /// Timestamps as days since 1970-01-01 (NaT as NaN); makes the axis a date axis.
  Values(std::span<const Timestamp> v);  // NOLINT(google-explicit-constructor)
  /// The same from vectors and braced lists.
  Values(const std::vector<double>& v) : Values(std::span<const double>(v)) {}                       // NOLINT
  Values(const std::vector<float>& v) : Values(std::span<const float>(v)) {}                         // NOLINT
  Values(const std::vector<Timestamp>& v) : Values(std::span<const Timestamp>(v)) {}                 // NOLINT
  Values(std::initializer_list<double> v) : Values(std::span<const double>(v.begin(), v.size())) {}  // NOLINT

  /// The values as doubles (days for timestamps).
  const std::vector<double>& data() const { return data_; }
  /// Moves the values out; this object is left empty.
  std::vector<double>&& take() { return std::move(data_); }
  /// True when made from timestamps.
  bool is_dates() const { return dates_; }
  /// The number of values.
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

/// One axis (x or y) of an `Axes`. Made and owned by its axes; reached
/// through `Axes::xaxis()` and `Axes::yaxis()`.
class TESSERA_FIGURE_API Axis {
public:
  Axis(const Axis&) = delete;
  Axis& operator=(const Axis&) = delete;

  /// Replaces the locator of the major ticks. On an x axis shared by stacked
  /// panels or twins, every axes of the group takes it. \throws ValueError for null.
  void set_major_locator(std::shared_ptr<Locator> locator);
  /// Replaces the formatter of the major tick labels (shared like the locator).
  /// \throws ValueError for null.
  void set_major_formatter(std::shared_ptr<Formatter> formatter);
  /// The locator of the major ticks.
  const Locator& major_locator() const;
  /// The formatter of the major tick labels.
  const Formatter& major_formatter() const;

  /// The visible ticks (within the view limits) with their labels, for the
  /// figure's current layout. Labels are empty where `tick_labels_visible` is false.
  std::vector<Tick> major_ticks() const;
  /// The formatter's offset text after `major_ticks` ("" when none).
  std::string offset_text() const;

  /// True when a date was plotted on this axis (or it was set with `axis_date`).
  bool is_date() const;
  /// Makes this a date axis with the automatic date locator and formatter.
  void axis_date();

  /// The axis label ("" when none).
  const Text& label() const;
  /// Gap between the tick labels and the axis label, points.
  double labelpad() const;

  /// Tick label look: rotation in degrees counter-clockwise and, for rotated
  /// x labels, their horizontal alignment ("left", "center", "right"; ""
  /// centres them under the tick). \throws ValueError for another alignment.
  void set_tick_label_rotation(double degrees, std::string ha = "");
  /// Degrees, counter-clockwise.
  double tick_label_rotation() const;
  /// Horizontal alignment of rotated labels ("" means centred under the tick).
  const std::string& tick_label_ha() const;

  std::string tick_direction{defaults::kTickDirection};  ///< "out", "in" or "inout"
  double tick_size = defaults::kTickSize;                ///< major tick length, points
  double tick_width = defaults::kTickWidth;              ///< points
  double tick_pad = defaults::kTickPad;                  ///< gap between tick and label, points
  Color tick_color = defaults::kBlack.rgba;              ///< tick marks
  Color tick_label_color = defaults::kBlack.rgba;        ///< tick label text
  double tick_label_size = defaults::kFontSize;          ///< points
  bool tick_labels_visible = true;                       ///< false: ticks without labels
  bool ticks_visible = true;                             ///< false: no tick marks
  bool label_on_opposite_side = false;                   ///< ticks, labels and axis label on the right (y) / top (x)

protected:
  Axis() = default;
  ~Axis() = default;
};

/// Options of `Axes::legend`.
struct LegendOptions {
  std::string title;                      ///< legend title ("" none)
  std::string loc{defaults::kLegendLoc};  ///< see `Legend::loc`
  FontProperties prop;                    ///< entry font; absent keys take "legend.fontsize" and the style font
  std::optional<double> fontsize;         ///< points; overrides "size" of `prop`
  std::optional<double> framealpha;       ///< absent: style "legend.framealpha"
  std::optional<bool> frameon;            ///< absent: style "legend.frameon" (true)
  int ncol = 1;                           ///< columns of entries (below 1: one)
};

/// Options of `annotate`.
struct AnnotateOptions {
  std::optional<std::pair<double, double>> xytext;  ///< absent: the point itself
  Coords xycoords = Coords::Data;                   ///< coordinate system of the point
  std::optional<Coords> textcoords;                 ///< absent: `xycoords`
  std::optional<DrawOptions> arrowprops;            ///< absent: no arrow; names: arrows
  DrawOptions props;                                ///< text options
};

/// A plotting area: artists in data coordinates, two axes, spines, title.
/// Made by its `Figure` (`add_subplot`, `subplots`, `twinx`), which owns it.
class TESSERA_FIGURE_API Axes {
public:
  Axes(const Axes&) = delete;
  Axes& operator=(const Axes&) = delete;
  virtual ~Axes();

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
  StemContainer& stem(const Values& x, const Values& y, std::string_view linefmt = "", std::string_view markerfmt = "",
                      std::string_view basefmt = "", std::string label = "", double bottom = 0.0);
  /// Bars of `height` centred at x, `width` data units wide (days on a date
  /// axis, so daily bars at timestamps take a width below 1). Options: patches.
  BarContainer& bar(const Values& x, const Values& height, double width = defaults::kBarWidth,
                    const DrawOptions& opts = {});
  /// Bars at the positions 0, 1, ..., labelled on the x axis with `labels`.
  BarContainer& bar(const std::vector<std::string>& labels, const Values& height, double width = defaults::kBarWidth,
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
  /// \throws TypeError for a font key other than family, size, weight, style, color.
  void set_title(std::string title, const FontProperties& font = {}, std::optional<double> pad = {});
  /// The x axis label with the font `font` (absent keys: "axes.labelsize" and the
  /// style font), `labelpad` points from the tick labels (absent: "axes.labelpad", 4).
  /// \throws TypeError as `set_title`.
  void set_xlabel(std::string label, const FontProperties& font = {}, std::optional<double> labelpad = {});
  /// The y axis label, as `set_xlabel`.
  void set_ylabel(std::string label, const FontProperties& font = {}, std::optional<double> labelpad = {});
  /// The axes title ("" when none).
  const Text& title() const;
  /// Gap between the axes and its title, points.
  double title_pad() const;

  // ---- limits and ticks --------------------------------------------------
  /// Fixes the x view limits, data units (for the whole shared x group); undoes an inversion.
  void set_xlim(double lo, double hi);
  /// Fixes the x view limits at two times and makes x a date axis.
  void set_xlim(Timestamp lo, Timestamp hi);
  /// Fixes the y view limits, data units; undoes an inversion.
  void set_ylim(double lo, double hi);
  /// View limits: the ones set, else the data limits plus the margins
  /// ("axes.xmargin", "axes.ymargin"). Shared x axes report the union. An
  /// inverted axis returns (larger, smaller).
  std::pair<double, double> get_xlim() const;
  /// The y view limits, as `get_xlim`.
  std::pair<double, double> get_ylim() const;
  /// Margin around the data on x, fraction of the data range. \throws ValueError for m <= -0.5.
  void set_xmargin(double m);
  /// Margin around the data on y, as `set_xmargin`.
  void set_ymargin(double m);
  /// Ticks exactly at `ticks` (a `FixedLocator`).
  void set_xticks(std::vector<double> ticks);
  /// Ticks exactly at `ticks` on y.
  void set_yticks(std::vector<double> ticks);
  /// Turns the y axis upside down (again: back).
  void invert_yaxis();
  /// True when the y view runs from larger to smaller.
  bool yaxis_inverted() const;
  /// Turns the x axis (of the whole shared group) right to left (again: back).
  void invert_xaxis();
  /// True when the x view runs from larger to smaller.
  bool xaxis_inverted() const;
  /// Sets tick look on "x", "y" or "both": option names "colors" (ticks and
  /// labels), "color" (ticks), "labelcolor", "labelsize", "direction",
  /// "length", "width", "rotation", "labelbottom", "labelleft".
  void tick_params(std::string_view axis, const DrawOptions& opts);

  /// The x axis.
  Axis& xaxis();
  /// The y axis.
  Axis& yaxis();
  const Axis& xaxis() const;  ///< The x axis.
  const Axis& yaxis() const;  ///< The y axis.

  /// The spine named "left", "right", "bottom" or "top". \throws KeyError otherwise.
  Spine& spine(std::string_view name);
  const Spine& spine(std::string_view name) const;  ///< As above, to read.

  /// A twin sharing the x axis, with its own y axis on the right and no background.
  Axes& twinx();
  /// The axes this one is a twin of, or nullptr.
  Axes* twin_parent() const;

  /// Background patch.
  bool patch_visible = true;
  Color facecolor = defaults::kWhite.rgba;  ///< background colour
  /// Turns the whole axes (frame, ticks, artists) on or off.
  bool axis_on = true;

  // ---- the model ---------------------------------------------------------
  /// The artists each drawing call added, in the order added.
  const std::deque<Line2D>& lines() const;
  const std::deque<PathCollection>& collections() const;  ///< from `scatter`
  const std::deque<StemContainer>& stems() const;         ///< from `stem`
  const std::deque<BarContainer>& bars() const;           ///< from `bar`
  const std::deque<FillBetween>& fills() const;           ///< from `fill_between`
  const std::deque<Text>& texts() const;                  ///< from `text`
  const std::deque<Annotation>& annotations() const;      ///< from `annotate`
  /// The legend made by `legend`, if any.
  const std::optional<Legend>& get_legend() const;
  /// The grid look set by `grid` (and the style).
  const GridLines& gridlines() const;
  /// True when a drawing call has added an artist to the axes.
  bool has_data() const;
  /// The figure that owns the axes.
  const Figure& figure() const;
  /// The figure that owns the axes, for changing it.
  Figure& figure();

  /// Position in figure fractions (left, bottom, width, height).
  struct Box {
    double x0 = 0;  ///< left edge
    double y0 = 0;  ///< bottom edge
    double w = 1;   ///< width
    double h = 1;   ///< height
  };
  /// Where the axes sit on the figure.
  Box position() const;
  /// Moves the axes (a later `subplots_adjust` or `tight_layout` moves them again).
  void set_position(Box b);

protected:
  Axes() = default;
};

}  // namespace tessera::figure
