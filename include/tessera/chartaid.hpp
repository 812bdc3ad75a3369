#pragma once
/// \file
/// What every figure of tessera shares: the process-wide figure style, the
/// five font descriptions of titles, labels, units and legends, the output
/// folder `figures`, the regular time grid of a series and the statistics of
/// the mean and mean ± k·σ lines.
///
/// The style is installed once per process, on first use of any function of
/// this module (`ensure_style()`); the plotting modules call `ensure_style()`
/// before they draw, so every figure of the system is drawn in that style.
/// Every function below installs the style first and so may also throw what
/// `ensure_style()` throws. Messages go to `journalkit::plotting_logger()`.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "tessera/core/observation.hpp"
#include "tessera/core/table.hpp"
#include "tessera/core/timestamp.hpp"
#include "tessera/figure/style.hpp"
#include "tessera/visibility/chartaid.hpp"

namespace tessera::chartaid {

// --- figure style and fonts -------------------------------------------------

/// Installs the figure style in `figure::rc_params()` the first time it is
/// called in the process; later calls do nothing. The entries, in this order
/// and nothing else: "axes.unicode_minus" false, "axes.spines.top" false,
/// "svg.fonttype" "none", "axes.spines.right" false, "xtick.direction" "out",
/// "ytick.direction" "out", "font.family" "serif", "font.serif" ["STSong",
/// "SimSun", "DengXian", "Times New Roman", "serif"], "font.size" 12,
/// "mathtext.fontset" "stix", "pdf.fonttype" 42, "axes.xmargin" 0.01.
///
/// The style applies to every figure made afterwards, the caller's own too;
/// a later change by the caller overrides it and is never undone here.
/// Thread-safe (one installation even when called from several threads).
/// \throws whatever `figure::StyleTable::set` throws when the style table
/// refuses an entry (KeyError, TypeError); the installation is then tried
/// again on the next call.
TESSERA_CHARTAID_API void ensure_style();

/// Font of axes titles: "family" "STSong", "color" "black", "weight"
/// "normal", "size" 11 (points). Shared and read-only; made on first use.
TESSERA_CHARTAID_API const figure::FontProperties& font_title();
/// Font of x-axis labels: "family" "STSong", "weight" "normal", "size" 11.
TESSERA_CHARTAID_API const figure::FontProperties& font_xlabel();
/// Font of y-axis (unit) labels: "family" "STSong", "weight" "normal", "size" 11.
TESSERA_CHARTAID_API const figure::FontProperties& font_unit();
/// Font offered for figure-level titles: "family" "SimHei", "color" "black",
/// "weight" "normal", "size" 16.
TESSERA_CHARTAID_API const figure::FontProperties& font_suptitle();
/// Font of legend text: "family" "STSong", "size" 9.
TESSERA_CHARTAID_API const figure::FontProperties& legend_font();

// --- output folder ------------------------------------------------------------

/// Name of the folder, below the current working directory, that figures are saved in.
inline constexpr std::string_view kFiguresFolder = "figures";

/// Makes sure the folder `figures` exists in the current working directory.
/// Logs at INFO "Current working directory: " followed by the absolute path
/// of the working directory; if any file-system entry named `figures` is
/// there already (a folder, a file, a link) returns without touching it;
/// otherwise creates the folder and logs at INFO "Created figures folder".
/// \throws tessera::OSError (with errno) when the working directory cannot be
/// read or the folder cannot be created, and nothing more is logged then; or
/// when the logging set-up fails (see `journalkit::ensure_configured`).
TESSERA_CHARTAID_API void create_figures_folder();

// --- regular time grid --------------------------------------------------------------

/// Grid step used when a table has no usable sample rate and fewer than two timestamps: "min".
inline constexpr std::string_view kFallbackStep = kMinuteRate.step;

/// The grid step of a sample spacing, as an interval text (count and unit,
/// the count left out when it is 1). With `s` the spacing in seconds: below
/// 60 the whole seconds, truncated towards zero ("30s", 0.5 s gives "0s");
/// below 3600 the whole minutes ("10min"); below 86400 the whole hours
/// ("1h"); otherwise "1D", whatever the length. A missing spacing gives "1D"
/// too (it is below no bound).
TESSERA_CHARTAID_API std::string get_freq_str(Duration timedelta);

/// The sample interval of `df` (an observation table indexed by timestamp)
/// as a grid step: from the sample-rate id of the first row of a `SAMPLERATE`
/// column, else measured from the timestamps, as `reindex_df_by_interval`
/// describes (with its DEBUG message). \throws TypeError when the index is not
/// timestamps; ValueError when `SAMPLERATE` has no rows.
TESSERA_CHARTAID_API std::string grid_step(const Table& df);

/// `df` (an observation table indexed by timestamp) on a complete, regular
/// time grid at the series' own sample interval, so that each missing sample
/// becomes a row of missing values. `df` is not modified.
///
/// The step comes from the sample-rate id of the first row of a `SAMPLERATE`
/// column (written as text, trimmed, cut at the first ".", padded with "0" to
/// two characters: 1, "1", 1.0 and "01" all name "01"): "02" gives a step of
/// a second, "01" a minute, "60" an hour, "90" a day. Without such a column, with a missing first
/// value or an unknown id, a DEBUG message "SAMPLERATE 列缺失或 ID 未识别，回退到动态计算频率"
/// goes to the plotting logger and the step is `get_freq_str` of the most
/// frequent difference between consecutive index timestamps (in index order,
/// missing times skipped; among equally frequent ones the shortest), or
/// `kFallbackStep` when there is no difference.
///
/// The grid runs from the smallest index timestamp in steps up to the last
/// point not past the largest (a daily grid keeps the first sample's time of
/// day). Each grid point takes the row with exactly that timestamp, or a row
/// of missing values; rows off the grid (and rows with a missing time) are
/// dropped. Columns keep their names and order; int64 and bool columns that
/// receive missing values become float64 (true 1.0, false 0.0); the index
/// keeps its name.
///
/// \throws TypeError when the index is not timestamps; ValueError when the
/// table has no rows or no timestamp, when the index holds a timestamp twice
/// ("cannot reindex on an axis with duplicate labels"), or when the measured
/// step is not a positive whole number of units (spacings below a second, or
/// timestamps in descending order), since no grid could keep the samples.
TESSERA_CHARTAID_API Table reindex_df_by_interval(const Table& df);

// --- statistics --------------------------------------------------------------------------

/// Name of the column `calculate_stats` summarises by default.
inline constexpr std::string_view kDefaultStatsColumn = columns::kObsValue;
/// Default number of standard deviations between the mean and each limit.
inline constexpr double kDefaultStdMultiplier = 2.0;

/// Summary of one column for the mean and mean ± k·σ lines. Every value is
/// NaN when it cannot be computed.
struct Stats {
  double mean;         ///< Arithmetic mean.
  double median;       ///< Median (mean of the two middle values for an even count).
  double std;          ///< Sample standard deviation (divisor n − 1).
  double min;          ///< Smallest value.
  double max;          ///< Largest value.
  double lower_limit;  ///< mean − multiplier × std.
  double upper_limit;  ///< mean + multiplier × std.

  /// The seven entries as (name, value), in the order "mean", "median",
  /// "std", "min", "max", "lower_limit", "upper_limit".
  std::array<std::pair<std::string_view, double>, 7> items() const noexcept {
    return {{{"mean", mean},
             {"median", median},
             {"std", std},
             {"min", min},
             {"max", max},
             {"lower_limit", lower_limit},
             {"upper_limit", upper_limit}}};
  }
  /// The entry named `key`. \throws KeyError naming it for any other key.
  TESSERA_CHARTAID_API double operator[](std::string_view key) const;
};

/// Statistics of the column `column` of `df`, missing values ignored (n is
/// the number of values present). Sums are taken in double precision, also
/// for float32 columns. A column without values gives NaN everywhere; a
/// column with one value gives it as mean, median, min and max, and NaN as
/// std and limits. `multiplier` is the k of the limits mean ± k·std.
/// \throws KeyError naming `column` when `df` lacks it; TypeError when the
/// column is not numeric (float64, float32, int64, bool).
TESSERA_CHARTAID_API Stats calculate_stats(const Table& df, std::string_view column = kDefaultStatsColumn,
                                           double multiplier = kDefaultStdMultiplier);

}  // namespace tessera::chartaid
