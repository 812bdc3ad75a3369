// Export of a month of minute data for 100 measuring points (4,320,000 rows in
// sample form: STARTDATE time index, OBSVALUE float32 with about 1 % NaN,
// STATIONID / POINTID / ITEMID texts) to Parquet and to Feather. Each timed
// run converts the table to the Arrow layout and writes the file, as an
// export does.
//
//   bench_export --write-input FILE     writes the same rows as CSV for the peer
//                                       (STARTDATE,OBSVALUE,STATIONID,POINTID,ITEMID;
//                                       a missing OBSVALUE is an empty field)
//   bench_export --rate parquet|feather [DIR]
//                                       best of three runs: rows=<N> rows_per_second=<N> file_bytes=<N>
//   bench_export [benchmark flags]      Google Benchmark throughput (files under $TMPDIR)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <string>

#include "tessera/columnar.hpp"
#include "tessera/core.hpp"

namespace {

// 100 points × 30 days × 1440 minutes gives 4,320,000 rows. --rate times kRuns exports and keeps
// the fastest.
constexpr int kPoints = 100;
constexpr int kDays = 30;
constexpr int kSamplesPerDay = 1440;
constexpr int kRuns = 3;

// Rows in time order, the 100 points at every minute, as line splitting leaves them.
tessera::Table make_samples() {
  const std::size_t n = static_cast<std::size_t>(kPoints) * kDays * kSamplesPerDay;
  std::vector<tessera::Timestamp> time(n);
  std::vector<float> value(n);
  tessera::StringColumn station, point, item;
  // The string columns are filled through their codes. Each distinct text is interned once below,
  // and every row then stores only its code.
  auto& station_codes = station.mutable_codes();
  auto& point_codes = point.mutable_codes();
  auto& item_codes = item.mutable_codes();
  station_codes.resize(n);
  point_codes.resize(n);
  item_codes.resize(n);
  std::int32_t station_of[kPoints], point_of[kPoints], item_of[kPoints];
  for (int p = 0; p < kPoints; ++p) {
    // Stations are shared by points in fours: points 0–3 get 11001 and points 4–7 get 11038 (11001
    // + 37), giving 25 stations. POINTID cycles through 1–4, and ITEMID alternates with the parity
    // of p.
    station_of[p] = station.intern(std::to_string(11001 + p / 4 * 37));
    point_of[p] = point.intern(std::to_string(1 + p % 4));
    item_of[p] = item.intern(p % 2 ? "4112" : "2311");
  }
  // The fixed seed makes every run, and the CSV for the peer, hold identical values.
  std::mt19937_64 rng(20240101);
  std::uniform_real_distribution<double> step(-0.05, 0.05);
  std::uniform_int_distribution<int> percent(0, 99);
  double level[kPoints];
  for (int p = 0; p < kPoints; ++p) level[p] = 100.0 + p;
  const tessera::Timestamp start = tessera::Timestamp::from_date(2024, 1, 1);
  std::size_t row = 0;
  // row advances in the inner loop, so the rows of one minute are contiguous: row = minute × 100 +
  // p, e.g. minute 2, point 5 is row 205.
  for (int minute = 0; minute < kDays * kSamplesPerDay; ++minute) {
    const tessera::Timestamp t{start.ns + minute * tessera::kNanosPerMinute};
    for (int p = 0; p < kPoints; ++p, ++row) {
      level[p] += step(rng);
      time[row] = t;
      // About one value in 100 is NaN. The others are rounded to three decimals (100.04567 →
      // 100.046), while the walk in level keeps full precision.
      value[row] = percent(rng) == 0 ? std::numeric_limits<float>::quiet_NaN()
                                     : static_cast<float>(std::round(level[p] * 1000.0) / 1000.0);
      station_codes[row] = station_of[p];
      point_codes[row] = point_of[p];
      item_codes[row] = item_of[p];
    }
  }
  tessera::Table table;
  table.set_column("OBSVALUE", tessera::Column(std::move(value)));
  table.set_column("STATIONID", tessera::Column(std::move(station)));
  table.set_column("POINTID", tessera::Column(std::move(point)));
  table.set_column("ITEMID", tessera::Column(std::move(item)));
  table.set_index_labels(tessera::Column(std::move(time)), "STARTDATE");
  return table;
}

// Built once on first use, so generation stays out of every timed run and all modes share the same
// rows.
const tessera::Table& samples() {
  static const tessera::Table table = make_samples();
  return table;
}

void write_input(const std::string& path) {
  const tessera::Table& t = samples();
  std::ofstream out(path);
  out << "STARTDATE,OBSVALUE,STATIONID,POINTID,ITEMID\n";
  const auto& time = t.time_index();
  const auto& value = t.column("OBSVALUE").f32();
  const auto& station = t.column("STATIONID").strings();
  const auto& point = t.column("POINTID").strings();
  const auto& item = t.column("ITEMID").strings();
  std::string line;
  char buf[64];
  for (std::size_t i = 0; i < t.num_rows(); ++i) {
    line = tessera::format_timestamp(time[i]);
    line += ',';
    // A NaN leaves the field empty between the commas. %.9g prints enough significant digits for a
    // float to read back unchanged.
    if (!std::isnan(value[i])) {
      std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value[i]));
      line += buf;
    }
    line += ',';
    line += *station.get(i);
    line += ',';
    line += *point.get(i);
    line += ',';
    line += *item.get(i);
    line += '\n';
    out << line;
  }
}

void export_once(const tessera::Table& table, const std::filesystem::path& file, bool parquet) {
  const tessera::columnar::ArrowTable arrow = tessera::columnar::from_table(table, true);
  if (parquet) tessera::columnar::write_parquet(arrow, file);
  else
    tessera::columnar::write_feather(arrow, file);
}

int rate(const std::string& format, const std::filesystem::path& dir) {
  // An unknown format returns 2 before any rows are generated or any file is written.
  const bool parquet = format == "parquet";
  if (!parquet && format != "feather") {
    std::cerr << "unknown format '" << format << "' (parquet or feather)\n";
    return 2;
  }
  const tessera::Table& table = samples();
  const auto file = dir / (parquet ? "bench_export.parquet" : "bench_export.feather");
  // Keeps the smallest wall time of the runs. rows_per_second = rows / best, e.g. 4,320,000 rows
  // in 1.6 s prints 2700000.
  double best = std::numeric_limits<double>::infinity();
  for (int run = 0; run < kRuns; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    export_once(table, file, parquet);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const auto rows = static_cast<double>(table.num_rows());
  std::cout << "format=" << format << " rows=" << table.num_rows() << " rows_per_second=" << std::llround(rows / best)
            << " file_bytes=" << std::filesystem::file_size(file) << '\n';
  // Any value of TESSERA_KEEP_EXPORT, even an empty one, keeps the file.
  if (!std::getenv("TESSERA_KEEP_EXPORT")) std::filesystem::remove(file);
  return 0;
}

void run_export(benchmark::State& state, bool parquet) {
  const tessera::Table& table = samples();
  const auto file =
      std::filesystem::temp_directory_path() / (parquet ? "bench_export.parquet" : "bench_export.feather");
  // Every iteration overwrites the same path.
  for (auto _ : state) export_once(table, file, parquet);
  state.SetItemsProcessed(static_cast<std::int64_t>(table.num_rows()) * state.iterations());
  // Read after the loop, from the file the last iteration wrote, and before it is removed.
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove(file);
}

void BM_export_parquet(benchmark::State& state) { run_export(state, true); }
void BM_export_feather(benchmark::State& state) { run_export(state, false); }
BENCHMARK(BM_export_parquet)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_export_feather)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-input") == 0) {
    write_input(argv[2]);
    return 0;
  }
  // The directory is optional and defaults to the system temporary directory. These modes are
  // checked before benchmark::Initialize, so its flag parsing never sees them.
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--rate") == 0)
    return rate(argv[2], argc == 4 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
