#pragma once
// The steps the figure families of TSPlotter share: choosing a panel's drawing
// type, preparing a series, setting up a panel's axes, saving a figure, and the
// three overlays. Internal to the module; exported only so that its tests can
// call them one by one.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/chartwork.hpp"
#include "tessera/core/table.hpp"
#include "tessera/figure/axes.hpp"
#include "tessera/figure/figure.hpp"

namespace tessera::chartwork::detail {

/// Day regrouping of `_process_data`: daily medians, daily sums.
inline constexpr std::string_view kDailyMedian = "D";
inline constexpr std::string_view kDailySum = "sum";

/// Resolution and folder of saved figures.
inline constexpr double kSaveDpi = 300;
inline constexpr std::string_view kFiguresPrefix = "./figures/";

/// Defaults of the earthquake overlay.
inline constexpr std::string_view kQuakeColor = "red";
inline constexpr std::string_view kQuakeMarker = "o";
inline constexpr std::string_view kQuakeLabel = "地震";
inline constexpr double kQuakeAlpha = 0.7;

/// `plot_types[index]` when there is such an entry, else `plot_type`.
TESSERA_CHARTWORK_API std::string _get_plot_type(std::size_t index, std::string_view plot_type,
                                                 const std::optional<std::vector<std::string>>& plot_types);

/// Smallest and largest present value of a numeric column; (+inf, -inf) when none is present.
TESSERA_CHARTWORK_API std::pair<double, double> value_range(const Column& values);

/// A prepared series and the value subtracted from it (or that would be).
struct Prepared {
  Table ts_processed;
  double basevalue = 0.0;
};

/// Copies one series, optionally regroups it into calendar days
/// (`kDailyMedian`, `kDailySum`; any other text changes nothing), takes the
/// mid-range of `OBSVALUE` as base value (0 for no rows, NaN when all are
/// missing), subtracts it when `set_zero`, and puts the series on its sample
/// grid when `reindex`. Tables without rows come back as copies with base 0.
/// \throws KeyError when a non-empty table lacks `OBSVALUE`.
TESSERA_CHARTWORK_API Prepared _process_data(const Table& ts_tmp, bool set_zero = true, bool reindex = false,
                                             std::string_view resample = {});
/// The same on a table the caller hands over (no copy is made of it).
TESSERA_CHARTWORK_API Prepared _process_data(Table&& ts_tmp, bool set_zero = true, bool reindex = false,
                                             std::string_view resample = {});

/// The y-axis label of a unit code ("ms", "10-10", "10-9" become math text).
TESSERA_CHARTWORK_API std::string unit_label(std::string_view unit);

/// Title, unit label, exact y ticks, inversion and the x label (always set) of one panel.
TESSERA_CHARTWORK_API void _setup_axis(figure::Axes& ax, const std::string& title,
                                       const std::optional<std::string>& unit = std::nullopt,
                                       const std::optional<std::vector<double>>& y_ticks = std::nullopt,
                                       bool invert_y = false, const std::string& xlabel = "");

/// Makes sure `./figures` exists, writes `fig` to "./figures/" + filename +
/// "." + format at `dpi` with a tight box and logs "Figure NAME.FORMAT has
/// been saved to current folder.". \throws OSError when it cannot be written
/// (nothing is logged then).
TESSERA_CHARTWORK_API void _save_figure(const figure::Figure& fig, const std::string& filename,
                                        const std::string& format = "png", double dpi = kSaveDpi);

/// The mean line and/or the mean ± k·σ lines of `data`'s `OBSVALUE`, in `style`.
/// Nothing for a table without rows or without a present value.
TESSERA_CHARTWORK_API void _add_statistics(figure::Axes& ax, const Table& data, const StatsStyle& style,
                                           bool show_mean = false, bool show_std = false,
                                           StdMultiplier multiplier = 2.0);

/// Writes each record with its arrow, in order.
/// \throws KeyError "text", "x" or "y" for the first record lacking it; ValueError
/// for an unknown `textcoords`.
TESSERA_CHARTWORK_API void _add_annotations(figure::Axes& ax, const std::vector<Annotation>* annotations);

/// Marks earthquakes on a twin y axis: at origin time and distance (km), marker
/// area `size`, label `text`. Nothing for no table or no rows; a warning
/// "缺少必要列: " naming the missing columns (`distance`, `magnitude`, `size`,
/// `text`, in this order) and nothing when some are missing.
/// \return the twin axes, or nullptr when nothing was drawn.
TESSERA_CHARTWORK_API figure::Axes* _add_secondary_data(figure::Axes& ax, const Table* secondary_data,
                                                        std::string_view color = kQuakeColor,
                                                        std::string_view marker = kQuakeMarker,
                                                        std::string_view label = kQuakeLabel,
                                                        double alpha = kQuakeAlpha);

}  // namespace tessera::chartwork::detail
