// The older module-level figure functions, each on a plotter of its own whose
// statistics lines are blue and green.

#include <algorithm>
#include <array>
#include <string>

#include "tessera/core/errors.hpp"
#include "tessera/plotting.hpp"

namespace tessera::plotting {

namespace {

// Passed to every plotter as mean_color and std_color through set_stats_style.
constexpr std::string_view kMeanColor = "blue";
constexpr std::string_view kStdColor = "green";

/// A plotter for one call, with the facade's statistics colours.
chartwork::TSPlotter make_plotter(const std::optional<db::Connection>& conn,
                                  const std::optional<std::filesystem::path>& metadata_dir, bool refresh) {
  // Each call builds its own plotter, so neither the metadata options nor the style carry over
  // from one call to the next.
  chartwork::TSPlotter plotter(conn, {.metadata_dir = metadata_dir, .refresh_metadata = refresh});
  plotter.set_stats_style({{"mean_color", std::string(kMeanColor)}, {"std_color", std::string(kStdColor)}});
  return plotter;
}

/// A name given twice, once as an argument and once by name, is refused.
template <std::size_t N>
void refuse_repeated(const chartwork::NamedOptions& options, const std::array<std::string_view, N>& arguments,
                     std::string_view function) {
  // For example, options holding "prefix" passed to plot_by_items throw TypeError "plot_by_items()
  // got multiple values for argument 'prefix'".
  for (const auto& entry : options) {
    if (std::find(arguments.begin(), arguments.end(), entry.first) != arguments.end()) {
      throw TypeError(std::string(function) + "() got multiple values for argument '" + entry.first + "'");
    }
  }
}

// The names that plot_by_items refuses as named options: the fields it copies into ItemsOptions
// under their argument names, plus conn, metadata_dir and refresh_metadata.
constexpr std::array<std::string_view, 13> kItemsArguments = {
    "conn",       "prefix",    "set_zero",   "fig_label", "number_of_subplots", "invert_y",        "my_reindex",
    "fig_height", "plot_type", "plot_types", "xlabel",    "metadata_dir",       "refresh_metadata"};
constexpr std::array<std::string_view, 15> kStationsArguments = {
    "conn",      "prefix",        "set_zero",   "fig_label",    "daily_mean_values",
    "invert_y",  "figure_format", "my_reindex", "fig_height",   "rainfall",
    "plot_type", "plot_types",    "xlabel",     "metadata_dir", "refresh_metadata"};

}  // namespace

std::optional<chartwork::PlotResult> plot_by_items(const Table& ts, const ItemsArgs& args,
                                                   const chartwork::NamedOptions& options) {
  // The check runs before a plotter is built, so a repeated name fails before any metadata is
  // touched.
  refuse_repeated(options, kItemsArguments, "plot_by_items");
  chartwork::TSPlotter plotter = make_plotter(args.conn, args.metadata_dir, args.refresh_metadata);
  // args.my_reindex goes to the option named reindex; the other fields keep their names.
  chartwork::ItemsOptions o{.prefix = args.prefix,
                            .set_zero = args.set_zero,
                            .fig_label = args.fig_label,
                            .number_of_subplots = args.number_of_subplots,
                            .invert_y = args.invert_y,
                            .reindex = args.my_reindex,
                            .fig_height = args.fig_height,
                            .plot_type = args.plot_type,
                            .plot_types = args.plot_types,
                            .xlabel = args.xlabel};
  // Named options are applied after the explicit fields are set. Any name that would set one of
  // those fields again was already refused above.
  chartwork::apply_named_options(o, options);
  return plotter.plot_by_items(ts, o);
}

std::optional<chartwork::PlotResult> plot_by_stations(const Table& ts, const StationsArgs& args,
                                                      const chartwork::NamedOptions& options) {
  // The same check as in plot_by_items, with the longer list that includes daily_mean_values,
  // figure_format and rainfall.
  refuse_repeated(options, kStationsArguments, "plot_by_stations");
  chartwork::TSPlotter plotter = make_plotter(args.conn, args.metadata_dir, args.refresh_metadata);
  chartwork::StationsOptions o{.prefix = args.prefix,
                               .set_zero = args.set_zero,
                               .fig_label = args.fig_label,
                               .daily_mean_values = args.daily_mean_values,
                               .invert_y = args.invert_y,
                               .figure_format = args.figure_format,
                               .reindex = args.my_reindex,
                               .fig_height = args.fig_height,
                               .rainfall = args.rainfall,
                               .plot_type = args.plot_type,
                               .plot_types = args.plot_types,
                               .xlabel = args.xlabel};
  // The named options are applied last, so they can set only the StationsOptions fields that the
  // explicit arguments leave alone.
  chartwork::apply_named_options(o, options);
  return plotter.plot_by_stations(ts, o);
}

}  // namespace tessera::plotting
