// The main job on the demo database: connect through default.conf, refresh the
// local metadata cache, fetch a month of gzip-packed raw minute data of one
// method at every station and clean its spikes, fetch a year of hourly data and
// a day of event logs, summarise each table, export the minute table as
// RODA Parquet and Feather files, and draw the minute month by item and by
// station into figures/ with the earthquakes of the demo catalogue, lay two
// years of daily water level over one calendar year, and draw the hourly year
// through the plotting facade.
//
// Run it in the directory that holds default.conf (scripts/demo.sh does):
//   quickstart [LAST-DAY]     LAST-DAY: the last day of the data, default 2024-12-31

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tessera/columnar.hpp"
#include "tessera/core.hpp"
#include "tessera/fetching.hpp"
#include "tessera/plotting.hpp"
#include "tessera/postprocessing.hpp"

using namespace tessera;
using fetching::DataFetcher;

namespace {

constexpr std::string_view kDefaultLastDay = "2024-12-31";
constexpr int kMinuteDays = 31;   // the demo keeps a month of minute data
constexpr int kHourlyDays = 366;  // and two years of hourly data
// Half an hour of minutes, and a threshold above the library's default of 5:
// tilt noise is heavy-tailed, and only the spikes of the raw data should go.
constexpr std::int64_t kFilterWindow = 31;
constexpr double kFilterThreshold = 8.0;

/// Runs `step`, printing its name and how long it took.
template <class F>
auto timed(std::string_view name, F&& step) {
  const auto t0 = std::chrono::steady_clock::now();
  auto result = step();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::cout << std::fixed << std::setprecision(1) << std::setw(9) << ms << " ms  " << name << '\n';
  return result;
}

/// Rows, series, time span and missing samples of an observation table.
void summarise(std::string_view title, const std::optional<Table>& t) {
  std::cout << "  " << title << ": ";
  if (!t) {
    std::cout << "nothing matched\n";
    return;
  }
  std::set<std::tuple<std::string, std::string, std::string>> series;
  for (std::size_t r = 0; r < t->num_rows(); ++r) {
    series.emplace(t->column("STATIONID").text_at(r), t->column("POINTID").text_at(r), t->column("ITEMID").text_at(r));
  }
  std::cout << t->num_rows() << " rows, " << series.size() << " series";
  if (t->has_column("OBSVALUE") && t->column("OBSVALUE").is_numeric()) {
    std::cout << ", " << t->column("OBSVALUE").null_count() << " missing samples";
  }
  if (!t->has_default_index() && t->index()->dtype() == DType::timestamp && !t->empty()) {
    const auto& time = t->time_index();
    std::cout << ", " << format_timestamp(time.front()) << " to " << format_timestamp(time.back());
  }
  std::cout << '\n';
}

/// One note on the largest value of the first series of `item` in `minute`, in
/// the centred units the figure draws it in (value minus the mid-range).
chartwork::AnnotationMap note_on_maximum(const Table& minute, const std::string& item) {
  chartwork::AnnotationMap notes;
  const auto& obs = minute.column("OBSVALUE").f32();
  const auto& time = minute.time_index();
  std::string key;
  float lo = INFINITY, hi = -INFINITY;
  std::size_t at = 0;
  for (std::size_t r = 0; r < minute.num_rows(); ++r) {
    if (minute.column("ITEMID").text_at(r) != item || std::isnan(obs[r])) continue;
    const std::string series = minute.column("STATIONID").text_at(r) + "_" + minute.column("POINTID").text_at(r);
    if (key.empty()) key = series;
    if (series != key) continue;
    lo = std::min(lo, obs[r]);
    if (obs[r] > hi) hi = obs[r], at = r;
  }
  if (!key.empty()) {
    notes[item][key] = {{.text = "最大值",
                         .x = time[at],
                         .y = (hi - lo) / 2.0,
                         .xytext = {-60, -14},
                         .props = {{"fontsize", 9.0}, {"color", "darkred"}}}};
  }
  return notes;
}

/// The files in figures/, by name.
std::set<std::string> figure_files() {
  std::set<std::string> names;
  if (std::filesystem::is_directory("figures")) {
    for (const auto& e : std::filesystem::directory_iterator("figures")) names.insert(e.path().filename().string());
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) try {
  const Timestamp last_day = DateLike(argc > 1 ? argv[1] : kDefaultLastDay).timestamp();
  const Timestamp minute_start = last_day - Duration::days(kMinuteDays - 1);
  const Timestamp hourly_start = last_day - Duration::days(kHourlyDays - 1);

  const auto conn = timed("connect (default.conf, section demo)", [] { return fetching::conn_to_Oracle("demo"); });
  if (!conn) {
    std::cerr << "no connection: run this where default.conf names the demo database\n";
    return 1;
  }

  // Names resolve through the database; the network's station and item records come from a local copy.
  timed("refresh the local metadata cache", [&] { return fetching::refresh_metadata_cache(conn); });

  // Minute rows hold a day of samples each, gzip-packed; splitting gives one row per sample.
  const auto minute = timed("fetch a month of raw minute data (水管倾斜)", [&] {
    return DataFetcher::fetch_data(conn, minute_start, last_day, "水管倾斜", "全部", "分钟值", "原始库", "全部",
                                   /*gzip_flag=*/true);
  });
  const auto hourly = timed("fetch a year of hourly data (洞体应变)", [&] {
    return DataFetcher::fetch_data(conn, hourly_start, last_day, "洞体应变", "全部", "小时值", "预处理库");
  });
  const auto events =
      timed("fetch the event log of the last day", [&] { return DataFetcher::fetch_dialog(conn, last_day, last_day); });

  // Raw data carries spikes: a rolling median/MAD filter replaces them, series by series
  // (the sample table interleaves its series in time order).
  const std::size_t replaced = timed("clean the minute series (median/MAD filter)", [&] {
    std::size_t changed = 0;
    if (!minute || minute->empty()) return changed;
    const auto& obs = minute->column("OBSVALUE").f32();
    const Groups series = minute->group_by({"STATIONID", "POINTID", "ITEMID"});
    std::vector<float> values;
    for (const auto& rows : series.rows) {
      values.clear();
      for (const std::size_t r : rows) values.push_back(obs[r]);
      const auto filtered = postprocessing::filter_with_fast_mad(values, kFilterWindow, kFilterThreshold);
      for (std::size_t i = 0; i < values.size(); ++i) changed += filtered[i] != values[i] && !std::isnan(values[i]);
    }
    return changed;
  });

  std::cout << "\nsummary\n";
  summarise("minute", minute);
  std::cout << "  minute samples replaced by the median of their window: " << replaced << '\n';
  summarise("hourly", hourly);
  std::cout << "  events: " << (events ? std::to_string(events->num_rows()) + " log rows" : "no log table") << '\n';
  if (minute) std::cout << '\n' << minute->to_string(6) << '\n';
  if (events && !events->empty()) std::cout << '\n' << events->to_string(6) << '\n';

  // The minute table with the records of its stations and items, as Parquet and as Feather.
  std::cout << '\n';
  const std::filesystem::path parquet = "demo_minute.parquet";
  const std::filesystem::path feather = "demo_minute.feather";
  timed("export RODA Parquet " + parquet.string(), [&] {
    DataFetcher::export_roda(conn, minute, parquet, 60);
    return 0;
  });
  timed("export RODA Feather " + feather.string(), [&] {
    if (const auto roda = DataFetcher::to_roda(conn, minute, 60)) columnar::write_feather(*roda, feather);
    return 0;
  });
  for (const auto& file : {parquet, feather}) {
    if (std::filesystem::exists(file)) {
      std::cout << "  " << file.string() << ": " << std::filesystem::file_size(file) << " bytes\n";
    }
  }

  // Figures of the minute month: by item (at most 7 panels a figure) and by station and point, with the
  // mean and 2σ lines and the earthquakes of the catalogue near each station; the station figures end in
  // the daily rainfall of the well next to 郯城台.
  std::cout << '\n';
  if (minute && !minute->empty()) {
    const auto rainfall =
        DataFetcher::fetch_data(conn, minute_start, last_day, "辅助观测", "郯城马陵山井", "日值", "预处理库", "降雨量");
    summarise("daily rainfall (郯城马陵山井)", rainfall);
    const std::set<std::string> before = figure_files();
    chartwork::TSPlotter plotter(conn);
    timed("figures by item", [&] {
      return plotter.plot_by_items(*minute, {.show_mean = true,
                                             .show_std = true,
                                             .annotations = note_on_maximum(*minute, "2311"),
                                             .qcat_dir = "demo_catalogue.txt"});
    });
    timed("figures by station", [&] {
      return plotter.plot_by_stations(
          *minute, {.rainfall = rainfall, .show_mean = true, .show_std = true, .qcat_dir = "demo_catalogue.txt"});
    });
    for (const std::string& name : figure_files()) {
      if (!before.contains(name)) std::cout << "  figures/" << name << '\n';
    }
  }

  // Two years of daily water level, each year over the same calendar year, smoothed over a week.
  std::optional<Table> water = DataFetcher::fetch_data(conn, last_day - Duration::days(2 * 365), last_day, "水位",
                                                       "郯城马陵山井", "日值", "预处理库", "水位");
  summarise("daily water level (郯城马陵山井)", water);
  if (water && !water->empty()) {
    timed("annual comparison chart", [&] {
      return plotting::plot_annual_comparison(*water, {.output_file = "water_level_annual.png",
                                                       .invert_y = true,
                                                       .y_label = "水位/m",
                                                       .station_name = "郯城马陵山井",
                                                       .direction = "水位",
                                                       .rolling_window = 7});
    });
    std::cout << "  figures/water_level_annual.png\n";
  }

  // The hourly year through the older module-level function: a plotter of its own, blue and green lines.
  if (hourly && !hourly->empty()) {
    const std::set<std::string> before = figure_files();
    timed("figures by item through the plotting facade", [&] {
      return plotting::plot_by_items(*hourly, {.conn = conn, .prefix = "hourly_"},
                                     {{"show_mean", true}, {"show_std", true}, {"linewidth", 0.8}});
    });
    for (const std::string& name : figure_files()) {
      if (!before.contains(name)) std::cout << "  figures/" << name << '\n';
    }
  }
  return 0;
} catch (const std::exception& e) {
  std::cerr << "quickstart: " << e.what() << '\n';
  return 1;
}
