#pragma once
/// \file
/// `TSPlotter`, the plotter of observation time series: columns of panels,
/// one series (station, measuring point, item) per panel, centred on its
/// mid-range, with its unit, three y ticks, optional mean and mean ± k·σ
/// lines, the caller's annotations and the earthquakes of a catalogue near the
/// station on a second y axis; one family of figures per item
/// (`plot_by_items`) or per station and measuring point (`plot_by_stations`),
/// chosen by a word through `plot`. Every figure is saved into `./figures/`
/// at 300 dpi with a tight bounding box.
///
/// Messages go to `journalkit::plotting_logger()`. Figures are drawn in the
/// style of `chartaid::ensure_style()`.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tessera/QCAT.hpp"
#include "tessera/core/ordered_options.hpp"
#include "tessera/core/table.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/core/timestamp.hpp"
#include "tessera/db.hpp"
#include "tessera/figure/figure.hpp"
#include "tessera/figure/options.hpp"
#include "tessera/metadata_cache.hpp"
#include "tessera/visibility/chartwork.hpp"

namespace tessera::chartwork {

// ---- statistics lines ------------------------------------------------------------

/// Look of the mean line and the two mean ± k·σ lines. Colours and line
/// patterns are the figure engine's codes ("r" red, "--" dashed, ":" dotted).
struct StatsStyle {
  std::string mean_color = "r";       ///< colour of the mean line
  std::string std_color = "gray";     ///< colour of the σ lines
  std::string mean_linestyle = "--";  ///< pattern of the mean line
  std::string std_linestyle = ":";    ///< pattern of the σ lines
  double mean_alpha = 0.7;            ///< opacity of the mean line, 0..1
  double std_alpha = 0.5;             ///< opacity of the σ lines, 0..1
  double mean_linewidth = 1.0;        ///< width of the mean line, points
  double std_linewidth = 1.0;         ///< width of the σ lines, points

  friend bool operator==(const StatsStyle&, const StatsStyle&) = default;
};

/// The k of the mean ± k·σ lines, remembering whether the caller wrote a whole
/// number: its label text is "3" for `3` and "3.0" for `3.0` (the lines read
/// "+3σ" and "+3.0σ").
class TESSERA_CHARTWORK_API StdMultiplier {
public:
  /// A real multiplier, labelled in its shortest form with at least one decimal ("2.0", "1.5").
  constexpr StdMultiplier(double k = 2.0) noexcept : value_(k) {}  // NOLINT(google-explicit-constructor)
  /// A whole multiplier, labelled without decimals ("3").
  constexpr StdMultiplier(int k) noexcept : value_(k), whole_(true) {}  // NOLINT(google-explicit-constructor)
  /// A whole multiplier, labelled without decimals.
  constexpr StdMultiplier(std::int64_t k) noexcept  // NOLINT(google-explicit-constructor)
      : value_(static_cast<double>(k)), whole_(true) {}

  /// The number of standard deviations.
  constexpr double value() const noexcept { return value_; }
  /// True when given as a whole number.
  constexpr bool whole() const noexcept { return whole_; }
  /// The label text: "3" for a whole number, else the shortest decimal form with at least one decimal.
  std::string text() const;

  friend bool operator==(const StdMultiplier&, const StdMultiplier&) = default;

private:
  double value_;
  bool whole_ = false;
};

// ---- annotations -----------------------------------------------------------------

/// An x position of an annotation: a time on the time axis of the panels, or a
/// number in the panel's data units (days since 1970-01-01 on a time axis).
using AnnotationX = std::variant<Timestamp, double>;

/// One annotation: `text` with an arrow to the point (`x`, `y`) of a panel.
/// `text`, `x` and `y` are required; a record without one of them ends the
/// drawing with a KeyError naming it (the records before it are drawn).
struct Annotation {
  std::optional<std::string> text;               ///< the text to write
  std::optional<AnnotationX> x;                  ///< the point's x
  std::optional<double> y;                       ///< the point's y, in the panel's (centred) data units
  std::pair<double, double> xytext{10.0, 10.0};  ///< text position, in `textcoords`
  std::string textcoords = "offset points";      ///< "offset points", "data", "axes fraction", "figure fraction"
  figure::DrawOptions arrowprops{{"arrowstyle", "->"}};  ///< arrow options (see `figure::DrawOptions`, arrows)
  figure::DrawOptions props;                             ///< further text options ("color", "fontsize", ...)
};

/// Annotation lists by panel key.
using PanelAnnotations = std::map<std::string, std::vector<Annotation>, std::less<>>;
/// Annotation lists by group (item for `plot_by_items`, station for
/// `plot_by_stations`), then by panel key (station + "_" + point, or item + "_" + point).
using AnnotationMap = std::map<std::string, PanelAnnotations, std::less<>>;

// ---- options of the figure families -----------------------------------------------

/// Called after each saved figure with the number of figures saved so far and
/// the number the call will save.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

/// Options of `TSPlotter::plot_by_items`, in the documented order.
struct ItemsOptions {
  std::string prefix;                                  ///< put in front of every file name
  bool set_zero = true;                                ///< centre each series on its mid-range; "/base=" in titles
  std::string fig_label;                               ///< put after the item in every file name
  int number_of_subplots = 7;                          ///< panels per figure, at least 1
  bool invert_y = false;                               ///< invert every panel's y axis
  bool reindex = false;                                ///< put each series on its sample grid first
  double fig_height = 1.5;                             ///< inches per panel
  std::string plot_type = "line";                      ///< "line", "stem" or "scatter" (others draw as "line")
  std::optional<std::vector<std::string>> plot_types;  ///< type by panel number within a figure
  bool show_mean = false;                              ///< draw the mean line
  bool show_std = false;                               ///< draw the mean ± k·σ lines
  StdMultiplier std_multiplier = 2.0;                  ///< k
  AnnotationMap annotations;                           ///< item → station_point → records
  std::string figure_format = "png";                   ///< image format and file extension
  std::optional<std::filesystem::path> qcat_dir;       ///< catalogue file; absent: no earthquakes
  std::optional<QCAT::Rules> qcat_filters;             ///< distance/magnitude rules; absent: the filter's default
  std::optional<DateLike> start_time;                  ///< first time shown, included; absent: open
  std::optional<DateLike> end_time;                    ///< last time shown, included; absent: open
  std::string xlabel;                                  ///< x-axis label of every panel
  figure::DrawOptions draw_options;                    ///< extra options of the line and scatter calls
  Progress progress;                                   ///< optional; see `Progress`
};

/// Options of `TSPlotter::plot_by_stations`, in the documented order.
struct StationsOptions {
  std::string prefix;                                  ///< put in front of every file name
  bool set_zero = true;                                ///< as `ItemsOptions::set_zero`
  std::string fig_label;                               ///< put at the end of every file name
  bool daily_mean_values = false;                      ///< draw daily medians
  bool invert_y = false;                               ///< invert every series panel's y axis
  std::string figure_format = "png";                   ///< image format and file extension
  bool reindex = false;                                ///< put each series on its sample grid first
  double fig_height = 1.5;                             ///< inches per panel
  std::optional<Table> rainfall;                       ///< rainfall series (`OBSVALUE` in mm) for a last panel
  std::string plot_type = "line";                      ///< as `ItemsOptions::plot_type`
  std::optional<std::vector<std::string>> plot_types;  ///< type by number of the drawn series within a figure
  bool show_mean = false;                              ///< draw the mean line
  bool show_std = false;                               ///< draw the mean ± k·σ lines
  StdMultiplier std_multiplier = 2.0;                  ///< k
  AnnotationMap annotations;                           ///< station → item_point → records
  std::optional<std::filesystem::path> qcat_dir;       ///< catalogue file; absent: no earthquakes
  std::optional<QCAT::Rules> qcat_filters;             ///< distance/magnitude rules
  std::optional<DateLike> start_time;                  ///< first time shown, included
  std::optional<DateLike> end_time;                    ///< last time shown, included
  std::string xlabel;                                  ///< x-axis label of every series panel
  figure::DrawOptions draw_options;                    ///< extra options of the line and scatter calls
  Progress progress;                                   ///< optional; see `Progress`
};

// ---- options by name ---------------------------------------------------------------

/// A value of an option given by name: none, a flag, a whole or real number,
/// a text, a list of texts, a time, a table (rainfall), an annotation map or
/// a rule list written as number pairs.
using PlotValue = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::vector<std::string>,
                               Timestamp, Table, AnnotationMap, std::vector<std::vector<double>>>;

/// Options by name, in the order given (a repeated name keeps its first
/// position and last value).
using NamedOptions = OrderedOptions<PlotValue>;

/// Sets the fields of `options` named in `named`. A name that is a field sets
/// it; any other name becomes an entry of `draw_options` (where the drawing
/// call checks it).
/// \throws TypeError naming the option when the value's kind does not fit the
/// field, or when an extra drawing option is not a flag, number, text or list
/// of texts; ValueError quoting a time text that cannot be read, or a rule
/// that is not a pair. `options` may be partly changed then.
TESSERA_CHARTWORK_API void apply_named_options(ItemsOptions& options, const NamedOptions& named);
/// The same for the station family.
TESSERA_CHARTWORK_API void apply_named_options(StationsOptions& options, const NamedOptions& named);

// ---- the plotter -----------------------------------------------------------------

/// The last figure a call saved and its panels (top to bottom); the figure is
/// finished (saved) and kept alive only by this handle.
using PlotResult = figure::Subplots;

/// Construction options of `TSPlotter`, in the documented order after the connection.
struct PlotterOptions {
  std::string mean_color = "r";                       ///< initial `StatsStyle::mean_color`
  std::string std_color = "gray";                     ///< initial `StatsStyle::std_color`
  std::string mean_linestyle = "--";                  ///< initial `StatsStyle::mean_linestyle`
  std::string std_linestyle = ":";                    ///< initial `StatsStyle::std_linestyle`
  double mean_alpha = 0.7;                            ///< initial `StatsStyle::mean_alpha`
  double std_alpha = 0.5;                             ///< initial `StatsStyle::std_alpha`
  double mean_linewidth = 1.0;                        ///< initial `StatsStyle::mean_linewidth`
  double std_linewidth = 1.0;                         ///< initial `StatsStyle::std_linewidth`
  std::optional<std::filesystem::path> metadata_dir;  ///< metadata cache directory; absent: the default one
  bool refresh_metadata = false;                      ///< refresh the cache from the connection first
};

/// The plotter of observation time series. Holds the network metadata
/// (stations, measuring points, items), loaded once at construction, and the
/// look of the statistics lines. Not thread-safe; one plotter per thread.
///
/// Input tables are observation tables in sample form: a timestamp index,
/// `OBSVALUE` (numbers, NaN missing) and the text columns `STATIONID`,
/// `POINTID`, `ITEMID`. Metadata columns read: `STATIONID` and `ITEMID` by
/// name; station name at position 1, longitude at 2 and latitude at 3 of the
/// stations table; item name at position 1 and unit code at 2 of the items table.
class TESSERA_CHARTWORK_API TSPlotter {
public:
  /// Loads the metadata through `fetching::timeseries_info(conn,
  /// options.metadata_dir, options.refresh_metadata)`. The connection stays
  /// the caller's; it is used only here.
  /// \throws whatever `timeseries_info` throws (RuntimeError without a
  /// connection and without a cache); no plotter exists then.
  explicit TSPlotter(std::optional<db::Connection> conn = std::nullopt, const PlotterOptions& options = {});
  /// A plotter on metadata the caller already holds (no database, no cache).
  explicit TSPlotter(metadata_cache::TimeseriesInfo metadata, const StatsStyle& style = {});

  /// Changes entries of the statistics style by name ("mean_color",
  /// "std_alpha", ...), in the order given. A name that is not an entry logs
  /// the warning "未知的统计线样式参数: " + name and is skipped; the other
  /// names still apply.
  /// \throws TypeError naming the entry when a value's kind does not fit it
  /// (a text for a colour or pattern, a number for an opacity or width);
  /// entries set before it stay set.
  void set_stats_style(const figure::DrawOptions& options);
  /// The statistics style.
  const StatsStyle& stats_style() const noexcept { return stats_style_; }

  /// One family of figures per item: for every item of `ts` (in order of first
  /// appearance, without "3128", "3129", "999999") figures of at most
  /// `number_of_subplots` panels, one per (station, point), saved as
  /// `prefix + item + fig_label + "_" + n` (n from 1).
  /// \return the last figure saved and its panels; nullopt when none was saved.
  /// \throws KeyError naming a missing column of `ts` (`ITEMID`, `STATIONID`,
  /// `POINTID`, `OBSVALUE`) before any figure is made; ValueError for
  /// `number_of_subplots` below 1; TypeError from a drawing call that does not
  /// know an extra option (or "label" among them on a line panel);
  /// OSError when a figure cannot be saved (figures saved before stay, no
  /// partial file is left).
  std::optional<PlotResult> plot_by_items(const Table& ts, const ItemsOptions& options = {});

  /// One figure per station and measuring point: a panel per item (sorted as
  /// text, without "3215", "3216") plus a rainfall panel when `rainfall` is
  /// given, saved as `prefix + station + "_" + point + fig_label`.
  /// \return as `plot_by_items`. \throws as `plot_by_items` (no panel limit);
  /// KeyError when `rainfall` lacks `OBSVALUE`.
  std::optional<PlotResult> plot_by_stations(const Table& ts, const StationsOptions& options = {});

  /// The figure family chosen by `groupby`, compared without letter case:
  /// "item" for `plot_by_items`, "station" for `plot_by_stations`, with
  /// `prefix`, `fig_label`, `xlabel` and the further options by name (see
  /// `apply_named_options`). Any other word logs the error
  /// "不支持的分组方式: " + `groupby` and gives nullopt.
  /// \throws as the chosen family and `apply_named_options`.
  std::optional<PlotResult> plot(const Table& ts, std::string_view groupby = "item", std::string_view prefix = "",
                                 std::string_view fig_label = "", std::string_view xlabel = "",
                                 const NamedOptions& options = {});

  /// The connection given at construction, if any.
  const std::optional<db::Connection>& conn() const noexcept { return conn_; }
  /// Stations: `STATIONID`, name, longitude, latitude, ...
  const Table& stations_table() const noexcept { return metadata_.stations_table; }
  /// Measuring points, kept as loaded.
  const Table& points_table() const noexcept { return metadata_.points_table; }
  /// Items: `ITEMID`, name, unit code, ...
  const Table& items_table() const noexcept { return metadata_.items_table; }

private:
  std::optional<db::Connection> conn_;
  metadata_cache::TimeseriesInfo metadata_;
  StatsStyle stats_style_;
};

}  // namespace tessera::chartwork
