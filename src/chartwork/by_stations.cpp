// Figures by station: one figure per station and measuring point, a panel per
// item and optionally a last panel of rainfall bars.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "panels.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/text.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartwork {

namespace {

// Station 999999 and items 3215 and 3216 never appear in any figure.
constexpr std::string_view kExcludedStation = "999999";
constexpr std::array<std::string_view, 2> kExcludedItems = {"3215", "3216"};
/// Stations are looked up by the first characters of their identifier.
constexpr std::size_t kStationKeyLength = 5;

// Title, unit, colour and opacity of the rainfall panel, which is always the last panel of a
// figure.
constexpr std::string_view kRainTitle = "降雨量";
constexpr std::string_view kRainUnit = "mm";
constexpr std::string_view kRainColor = "blue";
constexpr double kRainAlpha = 0.5;

/// The measuring points of a station and the items measured at each.
struct Point {
  // Item identifiers measured at one point, deduplicated and later sorted.
  std::string id;
  std::vector<std::string> items;
};
struct Station {
  std::string id;
  std::vector<Point> points;
};

/// Stations and their points in order of first appearance, items sorted as text.
std::vector<Station> layout(const detail::SeriesGroups& groups) {
  std::vector<Station> stations;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& key = groups.key(g);
    const std::string& station = key[0];
    const std::string& point = key[1];
    const std::string& item = key[2];
    // Keys with a missing station or point written as "nan" are dropped. Other incomplete keys
    // still register their station and point, so a point may end up with no items.
    if (!groups.complete(g) && (station == "nan" || point == "nan")) continue;
    if (station == kExcludedStation) continue;
    auto s = std::find_if(stations.begin(), stations.end(), [&](const Station& x) { return x.id == station; });
    if (s == stations.end()) s = stations.insert(stations.end(), Station{station, {}});
    auto p = std::find_if(s->points.begin(), s->points.end(), [&](const Point& x) { return x.id == point; });
    if (p == s->points.end()) p = s->points.insert(s->points.end(), Point{point, {}});
    if (!groups.complete(g)) continue;  // a missing item
    if (std::find(kExcludedItems.begin(), kExcludedItems.end(), item) != kExcludedItems.end()) continue;
    // Items are kept once per point. Excluded items are skipped before this, so they never enter
    // the list.
    if (std::find(p->items.begin(), p->items.end(), item) == p->items.end()) p->items.push_back(item);
  }
  for (Station& s : stations) {
    // The sort compares text, so "10" comes before "9".
    for (Point& p : s.points) std::sort(p.items.begin(), p.items.end());
  }
  return stations;
}

/// Rainfall bars on the shared time axis: each bar covers one sample interval
/// from its timestamp, so that rain lines up with the series above it.
void draw_rainfall(figure::Axes& ax, const Table& rainfall) {
  const std::vector<Timestamp>& times = rainfall.time_index();
  // The bar width comes from the rainfall table's own step. A step that does not parse falls back
  // to one day.
  const Duration interval = parse_interval(chartaid::grid_step(rainfall)).value_or(Duration::days(1));
  std::vector<Timestamp> centres(times.size());
  // Bars are centred half an interval after their timestamp. Example: hourly data gives a centre
  // at hh:30 and a width of 1/24 ≈ 0.0417 days.
  for (std::size_t r = 0; r < times.size(); ++r) centres[r] = times[r] + Duration{interval.ns / 2};
  const double width_days = static_cast<double>(interval.ns) / static_cast<double>(Duration::days(1).ns);
  ax.bar(centres, rainfall.column(columns::kObsValue).to_float64().f64(), width_days,
         {{"color", std::string(kRainColor)}, {"alpha", kRainAlpha}, {"label", std::string(kRainTitle)}});
  // The rainfall axis is inverted, so bars hang down from the top of the panel.
  detail::_setup_axis(ax, std::string(kRainTitle), std::string(kRainUnit), std::nullopt, /*invert_y=*/true);
}

}  // namespace

std::optional<PlotResult> TSPlotter::plot_by_stations(const Table& ts, const StationsOptions& options) {
  using namespace detail;
  chartaid::ensure_style();
  check_input(ts);
  // Rainfall is validated before any figure is drawn. A missing value column throws KeyError.
  // Reading time_index on a non-empty table raises its error up front.
  if (options.rainfall) {
    if (!options.rainfall->has_column(columns::kObsValue)) throw KeyError(std::string(columns::kObsValue));
    if (!options.rainfall->empty()) (void)options.rainfall->time_index();  // TypeError before any figure
  }
  auto& log = journalkit::plotting_logger();
  // Keys here are ordered station, point, item, unlike plot_by_items.
  const SeriesGroups groups(ts, {columns::kStationId, columns::kPointId, columns::kItemId});
  const std::vector<Station> stations = layout(groups);
  const std::size_t rain_panels = options.rainfall ? 1 : 0;
  std::size_t total = 0;
  for (const Station& s : stations) {
    // A point counts as one figure when it has at least one item or a rainfall panel.
    for (const Point& p : s.points) total += (p.items.size() + rain_panels > 0) ? 1 : 0;
  }

  const std::optional<Table> quakes = read_catalogue(options.qcat_dir);
  // Daily median resampling is applied only when daily_mean_values is set. An empty view means no
  // resampling.
  const std::string_view resample = options.daily_mean_values ? kDailyMedian : std::string_view();
  std::optional<PlotResult> last;
  std::size_t saved = 0;
  for (const Station& s : stations) {
    // Data tables may carry a longer identifier than the dictionary; a dictionary that holds the full
    // identifier is asked for it when the short one is not there.
    StationInfo where = station_info(stations_table(), utf8_substr(s.id, 0, kStationKeyLength), s.id);
    // If the short lookup gave no location and only echoed the identifier as the name, the full
    // identifier is tried instead.
    if (!where.location && where.name == s.id) where = station_info(stations_table(), s.id);
    for (const Point& p : s.points) {
      const std::size_t num_items = p.items.size() + rain_panels;
      // A point with no items and no rainfall gets no figure and no progress step.
      if (num_items == 0) continue;
      figure::Subplots figure = make_figure(num_items, options.fig_height);
      std::size_t drawn = 0;
      for (std::size_t index = 0; index < p.items.size(); ++index) {
        const std::string& item = p.items[index];
        const std::string series = s.id + "-" + p.id + "-" + item;
        const std::vector<std::size_t>* rows = groups.find(s.id, p.id, item);
        if (rows == nullptr) {
          log.warning("未找到数据: " + series);
          continue;
        }
        Prepared prepared = _process_data(ts.take(*rows), options.set_zero, options.reindex, resample);
        const Table shown = time_window(std::move(prepared.ts_processed), options.start_time, options.end_time);
        if (!has_values(shown)) {
          log.warning(series + " 数据为空!");
          continue;
        }
        const auto info = item_info(items_table(), item);
        if (!info) {
          log.warning("未找到测项信息: " + item);
          continue;
        }
        const std::string title = sub_title(where.name, p.id, info->name, options.set_zero, prepared.basevalue);
        // The panel is chosen by item position, but the plot type by the count of panels drawn, so
        // skipped items leave empty panels without shifting the type sequence.
        figure::Axes& ax = *figure.axes[index];
        const std::string type = _get_plot_type(drawn++, options.plot_type, options.plot_types);
        draw_series(ax, shown, type, title, options.draw_options);
        _setup_axis(ax, title, info->unit, y_ticks(shown, options.set_zero), options.invert_y, options.xlabel);
        _add_statistics(ax, shown, stats_style_, options.show_mean, options.show_std, options.std_multiplier);
        // Annotations are keyed by station, then by "item_point", which is the reverse nesting of
        // plot_by_items.
        if (const auto a = options.annotations.find(s.id); a != options.annotations.end()) {
          if (const auto k = a->second.find(item + "_" + p.id); k != a->second.end()) _add_annotations(ax, &k->second);
        }
        if (quakes && where.location) add_earthquakes(ax, *quakes, *where.location, shown, options.qcat_filters);
      }
      // The rainfall panel sits after all item panels at index p.items.size(), even when some item
      // panels were skipped.
      if (options.rainfall && !options.rainfall->empty())
        draw_rainfall(*figure.axes[p.items.size()], *options.rainfall);
      // Files are named prefix + station + "_" + point + fig_label. The figure is saved even if
      // every item panel was skipped.
      _save_figure(*figure.fig, options.prefix + s.id + "_" + p.id + options.fig_label, options.figure_format);
      last = std::move(figure);
      if (options.progress) options.progress(++saved, total);
    }
  }
  return last;
}

}  // namespace tessera::chartwork
