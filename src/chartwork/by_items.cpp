// Figures by item: for every item, columns of at most `number_of_subplots`
// panels, one per (station, measuring point).

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "panels.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartwork {

namespace {

/// Items that never get a figure (rainfall and bookkeeping items of the network).
constexpr std::array<std::string_view, 3> kExcludedItems = {"3128", "3129", "999999"};

bool excluded(std::string_view item) {
  return std::find(kExcludedItems.begin(), kExcludedItems.end(), item) != kExcludedItems.end();
}

}  // namespace

std::optional<PlotResult> TSPlotter::plot_by_items(const Table& ts, const ItemsOptions& options) {
  using namespace detail;
  chartaid::ensure_style();
  check_input(ts);
  // Checked before grouping, so a bad count fails before any data is read.
  if (options.number_of_subplots < 1) {
    throw ValueError("number_of_subplots must be at least 1, got " + std::to_string(options.number_of_subplots));
  }
  auto& log = journalkit::plotting_logger();
  // Each group key holds item, station and point at positions 0, 1 and 2, which the code below
  // indexes.
  const SeriesGroups groups(ts, {columns::kItemId, columns::kStationId, columns::kPointId});

  // Items in order of first appearance; each item's (station, point) pairs likewise.
  std::vector<std::string> items;
  std::vector<std::vector<std::size_t>> pairs_of_item;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::string& item = groups.key(g)[0];
    const auto it = std::find(items.begin(), items.end(), item);
    if (it == items.end()) {
      items.push_back(item);
      pairs_of_item.push_back({g});
    } else {
      pairs_of_item[static_cast<std::size_t>(it - items.begin())].push_back(g);
    }
  }
  // The progress total is the sum of ceil(pairs / per_figure) over items not excluded. Example: 7
  // pairs at 3 per figure count 3 figures. It is counted before item info is looked up.
  const auto per_figure = static_cast<std::size_t>(options.number_of_subplots);
  std::size_t total = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (excluded(items[i])) continue;
    total += (pairs_of_item[i].size() + per_figure - 1) / per_figure;
  }

  // The catalogue is read once for all figures. An empty optional means no earthquakes are drawn.
  const std::optional<Table> quakes = read_catalogue(options.qcat_dir);
  std::optional<PlotResult> last;
  std::size_t saved = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    if (excluded(item)) continue;
    const auto info = item_info(items_table(), item);
    // An item with no info skips all of its figures and their progress steps.
    if (!info) {
      log.warning("未找到测项信息: " + item);
      continue;
    }
    const std::vector<std::size_t>& pairs = pairs_of_item[i];
    // Pairs are cut into chunks of per_figure, numbered from 1 in the file name. Example: 7 pairs
    // at 3 per figure give _1 and _2 with 3 panels each and _3 with 1.
    for (std::size_t first = 0, figure_index = 1; first < pairs.size(); first += per_figure, ++figure_index) {
      const std::size_t n = std::min(per_figure, pairs.size() - first);
      figure::Subplots figure = make_figure(n, options.fig_height);
      for (std::size_t index = 0; index < n; ++index) {
        const std::size_t g = pairs[first + index];
        const std::string& station = groups.key(g)[1];
        const std::string& point = groups.key(g)[2];
        // An incomplete key leaves its panel empty. Panels are placed by position in the chunk, so
        // later panels do not move up.
        if (!groups.complete(g)) {
          log.warning("未找到数据: " + item + "-" + station + "-" + point);
          continue;
        }
        Prepared prepared = _process_data(ts.take(groups.rows(g)), options.set_zero, options.reindex);
        const Table shown = time_window(std::move(prepared.ts_processed), options.start_time, options.end_time);
        if (!has_values(shown)) {
          log.warning(station + "-" + point + " 数据为空!");
          continue;
        }
        const StationInfo where = station_info(stations_table(), station);
        const std::string title = sub_title(where.name, point, info->name, options.set_zero, prepared.basevalue);
        figure::Axes& ax = *figure.axes[index];
        const std::string type = _get_plot_type(index, options.plot_type, options.plot_types);
        // Scatter panels get no title label. The title still goes to the axis below.
        draw_series(ax, shown, type, type == "scatter" ? std::nullopt : std::optional(title), options.draw_options);
        _setup_axis(ax, title, info->unit, y_ticks(shown, options.set_zero), options.invert_y, options.xlabel);
        _add_statistics(ax, shown, stats_style_, options.show_mean, options.show_std, options.std_multiplier);
        // Annotations are looked up by item, then by "station_point".
        if (const auto a = options.annotations.find(item); a != options.annotations.end()) {
          if (const auto p = a->second.find(station + "_" + point); p != a->second.end()) {
            _add_annotations(ax, &p->second);
          }
        }
        if (quakes && where.location) add_earthquakes(ax, *quakes, *where.location, shown, options.qcat_filters);
      }
      // The figure is saved even when every panel in it was skipped.
      _save_figure(*figure.fig, options.prefix + item + options.fig_label + "_" + std::to_string(figure_index),
                   options.figure_format);
      last = std::move(figure);
      if (options.progress) options.progress(++saved, total);
    }
  }
  // The last saved figure is returned. If no figure was saved, the result is empty.
  return last;
}

}  // namespace tessera::chartwork
