// TSPlotter::plot_by_items with the demo catalogue, the mean and the ±2σ lines,
// saved as 300-dpi PNGs, on two inputs:
//   month  a month of minute data of the 16 series of one method (水管倾斜),
//          fetched once from a database made with `make_demo_db --all-minute`
//          as bench_fetch fetches it: two items, four figures of 7, 1, 7, 1 panels
//   year   seven series of a year of minute values (bench_plot's input file)
//          under seven real stations of that database: one figure of 7 panels
// The plotter is built from the metadata outside the timed part; every
// iteration is the whole call, from the table in memory to the files.
//
// Processor time is the whole process's, as the peer measures it. The parts of
// the time, as the recipe prints them:
//   BM_<input>               the whole call
//   BM_<input>_no_catalogue  the same without the catalogue: the difference
//                            is reading, filtering and drawing the earthquakes
//   BM_<input>_saving        saving the same figures again (layout, raster,
//                            PNG, file), built beforehand one call per figure
//
//   bench_plot_by_items --write-input DIR   writes what the peer reads: month.csv,
//                                           stations.csv, items.csv, year_keys.csv
//   bench_plot_by_items [benchmark flags]   draws into ./figures
// Environment: TESSERA_FETCH_DB (demo.db; its catalogue demo_catalogue.txt lies
// next to it) and TESSERA_PLOT_INPUT (bench_plot's input). The metadata cache
// is kept in ./metadata, or DIR/metadata with --write-input.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/chartwork.hpp"
#include "tessera/core.hpp"
#include "tessera/db.hpp"
#include "tessera/fetching.hpp"

namespace {

namespace fs = std::filesystem;
namespace chartwork = tessera::chartwork;
namespace fetching = tessera::fetching;
using tessera::Column;
using tessera::Table;
using tessera::Timestamp;

constexpr const char* kDatabaseVariable = "TESSERA_FETCH_DB";
constexpr const char* kYearInputVariable = "TESSERA_PLOT_INPUT";
constexpr const char* kCatalogueName = "demo_catalogue.txt";
constexpr double kDpi = 300;  // as the plotter saves its figures

// The month of minute data make_demo_db writes by default, fetched as bench_fetch fetches it.
constexpr std::string_view kMethod = "水管倾斜";
constexpr const char* kFirstDay = "2024-12-01";
constexpr const char* kLastDay = "2024-12-31";

// bench_plot's input: float32, little-endian, panel after panel, the minutes of 2023.
constexpr std::size_t kYearPanels = 7;
constexpr std::size_t kYearSamples = 525'600;
constexpr const char* kYearStart = "2023-01-01 00:00:00";
// Seven stations of the database with a tilt instrument; titles and the
// catalogue filter read their names and positions.
constexpr std::string_view kYearStations[kYearPanels] = {"370011", "370031", "370091", "320021",
                                                         "340011", "330011", "130021"};
constexpr std::string_view kYearPoint = "1";
constexpr std::string_view kYearItem = "2311";

std::string required_env(const char* name, const char* what) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') throw std::runtime_error(std::string(name) + " must name " + what);
  return v;
}

/// The month, its metadata and the catalogue path, read once.
struct Inputs {
  Table month;
  tessera::metadata_cache::TimeseriesInfo metadata;
  fs::path catalogue;
};

Inputs read_inputs(const fs::path& metadata_dir) {
  const fs::path db = fs::absolute(required_env(kDatabaseVariable, "a database made with make_demo_db --all-minute"));
  auto conn = tessera::db::create_engine("sqlite:///" + db.string()).connect();
  auto month = fetching::DataFetcher::fetch_data(conn, kFirstDay, kLastDay, kMethod, fetching::kAll,
                                                 fetching::SampleRateType::MINUTE, fetching::DatabaseType::PREPROCESSED,
                                                 std::string(fetching::kAll),
                                                 /*gzip_flag=*/true);
  if (!month || month->empty())
    throw std::runtime_error("no minute data of " + std::string(kMethod) + " in " + db.string());
  Inputs in{std::move(*month), fetching::timeseries_info(conn, metadata_dir, /*refresh_cache=*/true),
            db.parent_path() / kCatalogueName};
  if (!fs::exists(in.catalogue)) throw std::runtime_error("no catalogue at " + in.catalogue.string());
  return in;
}

/// The year input as an observation table: seven series one after the other.
Table year_table() {
  const std::string path = required_env(kYearInputVariable, "bench_plot's input (bench_plot --write-input)");
  std::ifstream in(path, std::ios::binary);
  std::vector<float> values(kYearPanels * kYearSamples);
  in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
  if (!in) throw std::runtime_error("cannot read " + path);

  const Timestamp t0 = tessera::parse_timestamp(kYearStart);
  std::vector<Timestamp> times(values.size());
  tessera::StringColumn stations, points, items;
  stations.reserve(values.size(), kYearPanels);
  points.reserve(values.size(), 1);
  items.reserve(values.size(), 1);
  for (std::size_t p = 0; p < kYearPanels; ++p) {
    for (std::size_t k = 0; k < kYearSamples; ++k) {
      times[p * kYearSamples + k] = t0 + tessera::Duration::minutes(static_cast<std::int64_t>(k));
      stations.push_back(kYearStations[p]);
      points.push_back(kYearPoint);
      items.push_back(kYearItem);
    }
  }
  Table t;
  t.set_column("STARTDATE", Column(std::move(times)));
  t.set_column("STATIONID", Column(std::move(stations)));
  t.set_column("POINTID", Column(std::move(points)));
  t.set_column("ITEMID", Column(std::move(items)));
  t.set_column("OBSVALUE", Column(std::move(values)));
  t.set_index("STARTDATE");
  return t;
}

const Inputs& inputs() {
  static const Inputs in = read_inputs("metadata");
  return in;
}

const Table& year() {
  static const Table t = year_table();
  return t;
}

chartwork::ItemsOptions options(std::string prefix, bool catalogue) {
  chartwork::ItemsOptions o;
  o.prefix = std::move(prefix);
  o.show_mean = true;
  o.show_std = true;
  if (catalogue) o.qcat_dir = inputs().catalogue;
  return o;
}

/// The input cut into one table per figure plot_by_items makes of it: the
/// series of each item in order of first appearance, `per_figure` at a time.
std::vector<Table> per_figure_tables(const Table& ts, std::size_t per_figure) {
  std::vector<Table> out;
  for (const auto& item_rows : ts.group_by({"ITEMID"}, /*sorted=*/false).rows) {
    const Table item = ts.take(item_rows);
    const tessera::Groups series = item.group_by({"STATIONID", "POINTID"}, /*sorted=*/false);
    for (std::size_t first = 0; first < series.size(); first += per_figure) {
      std::vector<std::size_t> rows;
      for (std::size_t s = first; s < std::min(first + per_figure, series.size()); ++s) {
        rows.insert(rows.end(), series.rows[s].begin(), series.rows[s].end());
      }
      out.push_back(item.take(rows));
    }
  }
  return out;
}

void count_samples(benchmark::State& state, const Table& ts) {
  state.SetItemsProcessed(static_cast<std::int64_t>(ts.num_rows()) * state.iterations());
}

void run_whole(benchmark::State& state, const Table& ts, const std::string& prefix, bool catalogue) {
  chartwork::TSPlotter plotter(inputs().metadata);
  const chartwork::ItemsOptions o = options(prefix, catalogue);
  for (auto _ : state) {
    auto last = plotter.plot_by_items(ts, o);
    if (!last) state.SkipWithError("no figure was saved");
  }
  count_samples(state, ts);
}

void run_saving(benchmark::State& state, const Table& ts, const std::string& prefix) {
  chartwork::TSPlotter plotter(inputs().metadata);
  const chartwork::ItemsOptions o = options(prefix, true);
  std::vector<chartwork::PlotResult> figures;
  for (const Table& part : per_figure_tables(ts, static_cast<std::size_t>(o.number_of_subplots))) {
    auto last = plotter.plot_by_items(part, o);
    if (!last) {
      state.SkipWithError("a figure's part of the input drew no figure");
      return;
    }
    figures.push_back(std::move(*last));
  }
  const tessera::figure::SaveOptions save{.dpi = kDpi, .bbox_inches = "tight"};
  for (auto _ : state) {
    for (std::size_t f = 0; f < figures.size(); ++f) {
      figures[f].fig->savefig("figures/" + prefix + "again_" + std::to_string(f + 1) + ".png", save);
    }
  }
  count_samples(state, ts);
}

void BM_month(benchmark::State& state) { run_whole(state, inputs().month, "month_", true); }
void BM_month_no_catalogue(benchmark::State& state) { run_whole(state, inputs().month, "bare_month_", false); }
void BM_month_saving(benchmark::State& state) { run_saving(state, inputs().month, "saving_month_"); }
void BM_year(benchmark::State& state) { run_whole(state, year(), "year_", true); }
void BM_year_no_catalogue(benchmark::State& state) { run_whole(state, year(), "bare_year_", false); }
void BM_year_saving(benchmark::State& state) { run_saving(state, year(), "saving_year_"); }

/// One run per repetition, wall time, the whole process's processor time.
void one_run(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime();
}

BENCHMARK(BM_month)->Apply(one_run);
BENCHMARK(BM_month_no_catalogue)->Apply(one_run);
BENCHMARK(BM_month_saving)->Apply(one_run);
BENCHMARK(BM_year)->Apply(one_run);
BENCHMARK(BM_year_no_catalogue)->Apply(one_run);
BENCHMARK(BM_year_saving)->Apply(one_run);

// ---- the peer's input ----------------------------------------------------------------

std::string csv_field(const Column& column, std::size_t row) {
  if (column.is_null(row)) return {};
  std::string text = column.text_at(row);
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

/// `t` as CSV: a header, then the index (when it has one) and the columns; missing cells empty.
void write_csv(const Table& t, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::pair<std::string, const Column*>> columns;
  if (t.index()) columns.emplace_back(t.index_name(), &*t.index());
  for (const std::string& name : t.column_names()) columns.emplace_back(name, &t.column(name));
  std::string line;
  for (std::size_t c = 0; c < columns.size(); ++c) line += (c ? "," : "") + columns[c].first;
  out << line << '\n';
  for (std::size_t r = 0; r < t.num_rows(); ++r) {
    line.clear();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (c) line += ',';
      line += csv_field(*columns[c].second, r);
    }
    out << line << '\n';
  }
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int write_input(const fs::path& dir) {
  fs::create_directories(dir);
  const Inputs in = read_inputs(dir / "metadata");
  write_csv(in.month.select({"STATIONID", "POINTID", "ITEMID", "OBSVALUE"}), dir / "month.csv");
  write_csv(in.metadata.stations_table, dir / "stations.csv");
  write_csv(in.metadata.items_table, dir / "items.csv");
  std::ofstream keys(dir / "year_keys.csv", std::ios::binary);
  keys << "STATIONID,POINTID,ITEMID\n";
  for (std::string_view station : kYearStations) keys << station << ',' << kYearPoint << ',' << kYearItem << '\n';
  if (!keys) throw std::runtime_error("cannot write " + (dir / "year_keys.csv").string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc == 3 && std::strcmp(argv[1], "--write-input") == 0;
  if (!write) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  }
  try {
    if (write) return write_input(argv[2]);
    inputs();  // a missing database or input fails here, not inside a benchmark
    year();
  } catch (const std::exception& e) {
    std::cerr << "bench_plot_by_items: " << e.what() << '\n';
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
