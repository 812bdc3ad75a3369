#pragma once
/// \file
/// The annual comparison chart: every year of one series laid over one
/// reference calendar year, each as a scatter of its samples and a smoothed
/// line, with each year's mean in the legend and a reference line at the mean
/// of the yearly means.
///
/// The chart is drawn in the process-wide style of `chartaid` and logs on
/// `journalkit::plotting_logger()`.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tessera/core/table.hpp"
#include "tessera/figure/figure.hpp"
#include "tessera/figure/ticker.hpp"
#include "tessera/visibility/yearview.hpp"

namespace tessera::yearview {

/// Default file name of the saved chart (placed in the figures folder).
inline constexpr std::string_view kDefaultOutputFile = "Annual_Comparison.png";
/// Default y-axis label.
inline constexpr std::string_view kDefaultYLabel = "Observation Value";
/// Default resolution of the saved image, dots per inch.
inline constexpr double kDefaultDpi = 300.0;
/// Default figure size, (width, height) in inches.
inline constexpr std::pair<double, double> kDefaultFigsize{12.0, 8.0};
/// Default length of the smoothing window, in samples.
inline constexpr std::int64_t kDefaultRollingWindow = 5;
/// Prefix every save path starts with; an `output_file` without it is placed below it.
inline constexpr std::string_view kSavePrefix = "./figures/";

/// The options of `plot_annual_comparison`, in their documented order, so that
/// callers write `plot_annual_comparison(df, {.subtract_mean = true, .station_name = "S1"})`.
struct AnnualOptions {
  /// File name of the saved figure. A name that does not start with "./figures/"
  /// is placed below it as it stands ("a.png" is saved as "./figures/a.png",
  /// "figures/c.png" as "./figures/figures/c.png"). The extension picks the format.
  std::string output_file{kDefaultOutputFile};
  /// Plot each year's values minus that year's mean (missing values ignored in the mean).
  bool subtract_mean = false;
  /// Draw the y axis upside down.
  bool invert_y = false;
  /// The y-axis label.
  std::string y_label{kDefaultYLabel};
  /// Resolution of the saved image, dots per inch.
  double dpi = kDefaultDpi;
  /// Figure (width, height), inches.
  std::pair<double, double> figsize = kDefaultFigsize;
  /// Draw dashed grid lines.
  bool grid = true;
  /// Label of a y tick from its value and its position among the visible ticks;
  /// empty keeps the default labels.
  figure::FuncFormatter::Function y_axis_format;
  /// First part of the title.
  std::string station_name;
  /// Second part of the title.
  std::string direction;
  /// Length of the smoothing window, in samples (at least 1).
  std::int64_t rolling_window = kDefaultRollingWindow;
};

/// Draws the annual comparison chart of `df`, an observation table of one
/// series indexed by timestamp with an `OBSVALUE` column, saves it and returns it.
///
/// In order: makes sure the folder `figures` exists (`chartaid::create_figures_folder`);
/// adds the column `datetime_norm` to `df` with `postprocessing::create_normalized_dates`
/// (reference year 2024) when `df` lacks it — the caller's table keeps it — while
/// a table that has it is drawn against it unchanged; then for each calendar
/// year of the index, ascending, with i its position among the n years and
/// the colour of the "viridis" map at i / n:
/// - the year's rows in row order; their values, minus the year's mean when
///   `subtract_mean`; the year's mean, minimum and maximum of those values (NaN ignored);
/// - a scatter of the values against `datetime_norm` (area 10 square points,
///   opacity 0.3, no legend entry);
/// - the centred rolling mean of the values over `rolling_window` samples by
///   position (the window of sample j starts ⌊w/2⌋ samples before it; a window
///   that runs past either end of the year or holds a missing value or an
///   infinity leaves a gap), line width 2, opacity 0.9, labelled
///   "2023 (Mean: 12.35)";
/// - for the last year only, the area between that line and its smallest
///   value, opacity 0.1.
///
/// Then: the y axis inverted when `invert_y`; the title `station_name` +
/// `direction` + "同年对比", or "同年对比曲线" when both are empty (font
/// `chartaid::font_title()`, 15 points above the axes); the x label
/// "日期 (月-日)" (`font_xlabel`) and the y label `y_label` (`font_unit`), both
/// 10 points from the tick labels; "Generated: " and the local time
/// "%Y-%m-%d %H:%M" at figure position (0.99, 0.01), right-aligned, 8 points,
/// italic, opacity 0.5; a red dashed line across the axes (width 1, opacity
/// 0.6) at the mean of the yearly means, each year counted once and a year
/// without values left out (no line when no year has a value); x ticks on the
/// first of every month labelled "%m-%d", rotated 45° and right-aligned; the
/// y tick labels from `y_axis_format` when given; the legend of the smoothed
/// lines titled "年份 (年平均值)", upper left, font `chartaid::legend_font()`,
/// frame opacity 0.8; dashed grid lines at opacity 0.3 when `grid`; a tight layout.
///
/// Last, the figure is saved at `dpi` with a tight bounding box under the path
/// of `AnnualOptions::output_file` and "Annual comparison chart saved as: <path>"
/// is logged at INFO. A failed save is logged at ERROR as "Error saving chart: "
/// followed by the error's text, and the figure is returned all the same.
///
/// \param df the table; gains `datetime_norm` when it lacks it (and a text
/// index of dates becomes a timestamp index, see `create_normalized_dates`);
/// nothing else of it is changed.
/// \param opts the options.
/// \return the figure, open, and its one axes (the caller owns the figure; the
/// axes lives as long as it does).
/// \throws ValueError when `rolling_window` < 1; KeyError naming `OBSVALUE` when
/// `df` lacks it; TypeError when `OBSVALUE` is not numeric, when the index is
/// not made of timestamps and cannot be normalised, or when `datetime_norm` is
/// not a timestamp column; these checks come before anything is changed, except
/// the index check, which follows the normalisation. Further: the errors of
/// `create_figures_folder` (OSError), of `create_normalized_dates` (ValueError
/// for a missing index timestamp) and of the figure engine for a bad `figsize`.
TESSERA_YEARVIEW_API figure::Subplots plot_annual_comparison(Table& df, const AnnualOptions& opts = {});

}  // namespace tessera::yearview
