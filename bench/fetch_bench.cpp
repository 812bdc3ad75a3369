// DataFetcher::fetch_data of a month of minute data of one method (水管倾斜,
// preprocessed store, gzip-packed day rows) from a demo database written by
// `make_demo_db DIR --all-minute`, and the parts of its time:
//   BM_fetch        the whole fetch, split into one row per sample
//   BM_fetch_lines  the fetch without splitting: look-ups, read, unpack
//   BM_read         only running the fetch's SQL on the connection
//   BM_lookups      only the look-ups and building the SQL
// Every benchmark counts the samples of the whole fetch as its items, so the
// recipe turns items/s into shares of the fetch's time.
//
//   bench_fetch --check FILE        writes the fetch's SQL and, per series, what the peer compares
//   bench_fetch [benchmark flags]   throughput
// The database is $TESSERA_FETCH_DB (the demo.db of that directory).
//
// Throughput is wall time, as the peer measures it: the fetch unpacks packed
// rows on several threads, whose CPU time this thread's clock would not see.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "tessera/core.hpp"
#include "tessera/db.hpp"
#include "tessera/fetching.hpp"
#include "tessera/fetching/data_fetcher.hpp"

namespace {

namespace fetching = tessera::fetching;

constexpr const char* kDatabaseVariable = "TESSERA_FETCH_DB";
constexpr std::string_view kMethod = "水管倾斜";
constexpr std::string_view kStation = fetching::kAll;
constexpr std::string_view kItem = fetching::kAll;
constexpr std::string_view kRate = fetching::SampleRateType::MINUTE;
constexpr std::string_view kStore = fetching::DatabaseType::PREPROCESSED;
constexpr bool kGzip = true;

/// The connection, the days the minute tables cover, and the SQL the fetch runs.
struct Workload {
  std::optional<tessera::db::Connection> conn;
  tessera::Timestamp first;
  tessera::Timestamp last;
  std::string sql;
  std::size_t samples = 0;  // of one split fetch
};

/// The look-ups of a fetch of `kMethod` at `kRate` from `kStore`: its data
/// tables. Station and item are "全部", so they need none.
tessera::Table find_tables(const std::optional<tessera::db::Connection>& conn) {
  const tessera::Table methods = fetching::MetadataFetcher::get_method_ids(conn, kMethod);
  const auto rate = fetching::SampleRateType::get_config(kRate);
  const auto store = fetching::DatabaseType::get_id(kStore);
  if (!rate || !store) throw std::logic_error("the catalogues lack the benchmark's rate or store");
  auto tables = fetching::MetadataFetcher::get_table_names(conn, methods, *store, rate->id);
  if (!tables || tables->empty()) throw std::runtime_error("no minute table of " + std::string(kMethod));
  return std::move(*tables);
}

std::optional<tessera::Table> fetch(const Workload& w, bool split) {
  return fetching::DataFetcher::fetch_data(w.conn, w.first, w.last, kMethod, kStation, kRate, kStore,
                                           std::string(kItem), kGzip, split);
}

Workload make_workload() {
  const char* env = std::getenv(kDatabaseVariable);
  if (env == nullptr || *env == '\0') {
    throw std::runtime_error(std::string(kDatabaseVariable) +
                             " must name a database made with make_demo_db --all-minute");
  }
  const std::filesystem::path path = std::filesystem::absolute(env);
  Workload w;
  w.conn = tessera::db::create_engine("sqlite:///" + path.string()).connect();

  // The whole span of the minute tables, read from the data rather than assumed.
  const tessera::Table tables = find_tables(w.conn);
  const auto& names = tables.column("table_name").strings();
  double first_jd = INFINITY;
  double last_jd = -INFINITY;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name(names.value_or(i, ""));
    const tessera::Table span =
        w.conn->execute("SELECT MIN(STARTDATE) AS FIRST_DAY, MAX(STARTDATE) AS LAST_DAY FROM DOZOZO." + name);
    first_jd = std::fmin(first_jd, span.column("FIRST_DAY").number_at(0));
    last_jd = std::fmax(last_jd, span.column("LAST_DAY").number_at(0));
  }
  w.first = tessera::db::timestamp_from_julian_day(first_jd);
  w.last = tessera::db::timestamp_from_julian_day(last_jd);
  if (w.first.is_nat() || w.last.is_nat())
    throw std::runtime_error("the minute tables of " + path.string() + " are empty");

  const auto sql = fetching::QueryBuilder::build_data_query(tables, w.first, w.last);
  if (!sql) throw std::runtime_error("the query builder made no SQL");
  w.sql = *sql;

  const auto result = fetch(w, true);
  if (!result || result->empty()) throw std::runtime_error("the fetch found no samples in " + path.string());
  w.samples = result->num_rows();
  return w;
}

const Workload& workload() {
  static const Workload w = make_workload();
  return w;
}

void count_samples(benchmark::State& state, std::size_t samples) {
  state.SetItemsProcessed(static_cast<std::int64_t>(samples) * state.iterations());
  state.counters["samples"] = static_cast<double>(samples);
}

void BM_fetch(benchmark::State& state) {
  const Workload& w = workload();
  std::size_t samples = 0;
  for (auto _ : state) {
    auto out = fetch(w, true);
    samples = out ? out->num_rows() : 0;
    benchmark::DoNotOptimize(out);
  }
  count_samples(state, samples);
}
BENCHMARK(BM_fetch)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_fetch_lines(benchmark::State& state) {
  const Workload& w = workload();
  for (auto _ : state) {
    auto out = fetch(w, false);
    benchmark::DoNotOptimize(out);
  }
  count_samples(state, w.samples);
}
BENCHMARK(BM_fetch_lines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_read(benchmark::State& state) {
  const Workload& w = workload();
  for (auto _ : state) {
    tessera::Table rows = w.conn->execute(w.sql);
    benchmark::DoNotOptimize(rows);
  }
  count_samples(state, w.samples);
}
BENCHMARK(BM_read)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_lookups(benchmark::State& state) {
  const Workload& w = workload();
  for (auto _ : state) {
    auto sql = fetching::QueryBuilder::build_data_query(find_tables(w.conn), w.first, w.last);
    benchmark::DoNotOptimize(sql);
  }
  count_samples(state, w.samples);
}
BENCHMARK(BM_lookups)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

/// Per series (station, point, item): samples, missing samples, the sum of the
/// present values, and the first and last sample time; with the SQL, as JSON.
int write_check(const char* path) {
  const Workload& w = workload();
  const auto out = fetch(w, true);
  if (!out) {
    std::cerr << "bench_fetch: the fetch returned nothing\n";
    return 1;
  }
  const auto& values = out->column("OBSVALUE").f32();
  const auto& times = out->time_index();
  const tessera::Groups groups = out->group_by({"STATIONID", "POINTID", "ITEMID"});
  tessera::JsonList series;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::int64_t missing = 0;
    double sum = 0;
    tessera::Timestamp first = times[groups.rows[g].front()];
    tessera::Timestamp last = first;
    for (const std::size_t row : groups.rows[g]) {
      if (std::isnan(values[row])) ++missing;
      else
        sum += static_cast<double>(values[row]);
      first = std::min(first, times[row]);
      last = std::max(last, times[row]);
    }
    tessera::JsonObject entry;
    for (const char* key : {"STATIONID", "POINTID", "ITEMID"}) {
      entry.set(key, std::string(groups.keys.column(key).strings().value_or(g, "")));
    }
    entry.set("samples", tessera::Json(groups.rows[g].size()));
    entry.set("missing", tessera::Json(missing));
    entry.set("sum", tessera::Json(sum));
    entry.set("first", tessera::format_timestamp(first, "%Y-%m-%d %H:%M:%S"));
    entry.set("last", tessera::format_timestamp(last, "%Y-%m-%d %H:%M:%S"));
    series.emplace_back(std::move(entry));
  }
  tessera::JsonObject doc;
  doc.set("sql", w.sql);
  doc.set("samples", tessera::Json(out->num_rows()));
  doc.set("series", tessera::Json(std::move(series)));
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) {
    std::perror(path);
    return 1;
  }
  const std::string text = tessera::Json(std::move(doc)).dump();
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) {
    std::cerr << "bench_fetch: cannot write " << path << '\n';
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!check) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  }
  try {
    if (check) return write_check(argv[2]);
    workload();  // a missing or unsuitable database fails here, not inside a benchmark
  } catch (const std::exception& e) {
    std::cerr << "bench_fetch: " << e.what() << '\n';
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
