#pragma once
/// \file
/// The plotting names in one place: the plotter, the shared helpers, the
/// annual chart, and the two older module-level figure functions
/// `plot_by_items` and `plot_by_stations`, which keep their argument lists
/// and draw through a new `TSPlotter` with the statistics lines in blue (mean)
/// and green (σ lines).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tessera/chartaid.hpp"
#include "tessera/chartwork.hpp"
#include "tessera/core/table.hpp"
#include "tessera/db.hpp"
#include "tessera/visibility/plotting.hpp"
#include "tessera/yearview.hpp"

namespace tessera::plotting {

// The very entities of their own modules, in the order of the module's name list.
using chartaid::calculate_stats;
using chartaid::create_figures_folder;
using chartaid::font_suptitle;
using chartaid::font_title;
using chartaid::font_unit;
using chartaid::font_xlabel;
using chartaid::get_freq_str;
using chartaid::legend_font;
using chartwork::TSPlotter;
using yearview::plot_annual_comparison;

/// The arguments of `plot_by_items` after the table, in their order.
struct ItemsArgs {
  std::optional<db::Connection> conn;                  ///< for loading the metadata (see `TSPlotter`)
  std::string prefix;                                  ///< `ItemsOptions::prefix`
  bool set_zero = true;                                ///< `ItemsOptions::set_zero`
  std::string fig_label;                               ///< `ItemsOptions::fig_label`
  int number_of_subplots = 7;                          ///< `ItemsOptions::number_of_subplots`
  bool invert_y = false;                               ///< `ItemsOptions::invert_y`
  bool my_reindex = false;                             ///< `ItemsOptions::reindex`
  double fig_height = 1.5;                             ///< `ItemsOptions::fig_height`
  std::string plot_type = "line";                      ///< `ItemsOptions::plot_type`
  std::optional<std::vector<std::string>> plot_types;  ///< `ItemsOptions::plot_types`
  std::string xlabel;                                  ///< `ItemsOptions::xlabel`
  std::optional<std::filesystem::path> metadata_dir;   ///< `PlotterOptions::metadata_dir`
  bool refresh_metadata = false;                       ///< `PlotterOptions::refresh_metadata`
};

/// The arguments of `plot_by_stations` after the table, in their order.
struct StationsArgs {
  std::optional<db::Connection> conn;                  ///< for loading the metadata (see `TSPlotter`)
  std::string prefix;                                  ///< `StationsOptions::prefix`
  bool set_zero = true;                                ///< `StationsOptions::set_zero`
  std::string fig_label;                               ///< `StationsOptions::fig_label`
  bool daily_mean_values = false;                      ///< `StationsOptions::daily_mean_values`
  bool invert_y = false;                               ///< `StationsOptions::invert_y`
  std::string figure_format = "png";                   ///< `StationsOptions::figure_format`
  bool my_reindex = false;                             ///< `StationsOptions::reindex`
  double fig_height = 1.5;                             ///< `StationsOptions::fig_height`
  std::optional<Table> rainfall;                       ///< `StationsOptions::rainfall`
  std::string plot_type = "line";                      ///< `StationsOptions::plot_type`
  std::optional<std::vector<std::string>> plot_types;  ///< `StationsOptions::plot_types`
  std::string xlabel;                                  ///< `StationsOptions::xlabel`
  std::optional<std::filesystem::path> metadata_dir;   ///< `PlotterOptions::metadata_dir`
  bool refresh_metadata = false;                       ///< `PlotterOptions::refresh_metadata`
};

/// Figures by item through a new plotter: loads the metadata
/// (`TSPlotter(conn, {.metadata_dir, .refresh_metadata})`), sets the mean
/// line blue and the σ lines green, and draws `TSPlotter::plot_by_items` with
/// `args` and the further options by name (`show_mean`, `qcat_dir`,
/// `figure_format`, ... or extra drawing options; see
/// `chartwork::apply_named_options`).
/// \throws what the plotter's construction and `plot_by_items` throw; TypeError
/// when a name of `options` is also an argument of `args` ("got multiple values").
TESSERA_PLOTTING_API std::optional<chartwork::PlotResult> plot_by_items(const Table& ts, const ItemsArgs& args = {},
                                                                        const chartwork::NamedOptions& options = {});

/// Figures by station through a new plotter, as `plot_by_items`.
TESSERA_PLOTTING_API std::optional<chartwork::PlotResult> plot_by_stations(const Table& ts,
                                                                           const StationsArgs& args = {},
                                                                           const chartwork::NamedOptions& options = {});

using chartaid::reindex_df_by_interval;

}  // namespace tessera::plotting
