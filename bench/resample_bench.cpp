// resample_timeseries_data on 100 series of a month of minute data (4,320,000
// rows, series interleaved in time order as a fetch returns them) into daily
// means. The input is generated from integer formulas that the peer repeats
// exactly, so both sides bin the same values:
//   series p = 0..99: STATIONID 11001 + 37 * (p / 4), POINTID 1 + p % 4,
//   ITEMID 4112 for odd p, else 2311; minute k = 0..43199 from 2024-01-01;
//   OBSVALUE float32(100 + p + ((37 k + 11 p) mod 1000) * 0.01), missing when (k + p) mod 101 = 0.
//
// The check also bins a second input into sub-daily means, where a wrong bin
// origin shows: the same 100 series, each over one stretch of minute data that
// starts off midnight and off the minute, series p at
//   2024-01-01 00:00 + (97 p mod 1440) min + (p mod 60) s + k min,
//   k = 0 .. 1440 - (53 p mod 700) - 1, with the value formula above.
//
//   bench_resample --check FILE    writes "freq station point item start value" lines: the daily
//                                  means of the benchmark input, then the 7-minute and 30-second
//                                  means of the second input
//   bench_resample [benchmark flags]
//
// Throughput is CPU time, as the peer measures it, so that other load on a
// shared machine does not skew the ratio.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/postprocessing.hpp"

namespace {

constexpr int kSeries = 100;
constexpr std::int64_t kMinutes = 30 * 1440;

/// Rows of the generated inputs: sample k of series p at time t.
class Rows {
public:
  void reserve(std::size_t n) {
    times_.reserve(n);
    values_.reserve(n);
  }

  void add(tessera::Timestamp t, int p, std::int64_t k) {
    times_.push_back(t);
    const bool missing = (k + p) % 101 == 0;
    const double v = 100.0 + p + static_cast<double>((37 * k + 11 * p) % 1000) * 0.01;
    values_.push_back(missing ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(v));
    stations_.push_back(std::to_string(11001 + 37 * (p / 4)));
    points_.push_back(std::to_string(1 + p % 4));
    items_.push_back(p % 2 ? "4112" : "2311");
  }

  tessera::Table table() && {
    tessera::Table t;
    t.set_column("STARTDATE", tessera::Column(std::move(times_)));
    t.set_column("STATIONID", tessera::Column(std::move(stations_)));
    t.set_column("POINTID", tessera::Column(std::move(points_)));
    t.set_column("ITEMID", tessera::Column(std::move(items_)));
    t.set_column("OBSVALUE", tessera::Column(std::move(values_)));
    return t;
  }

private:
  std::vector<tessera::Timestamp> times_;
  std::vector<float> values_;
  tessera::StringColumn stations_, points_, items_;
};

tessera::Table make_input() {
  Rows rows;
  rows.reserve(static_cast<std::size_t>(kSeries * kMinutes));
  const tessera::Timestamp start = tessera::Timestamp::from_date(2024, 1, 1);
  for (std::int64_t k = 0; k < kMinutes; ++k) {
    const tessera::Timestamp t = start + tessera::Duration::minutes(k);
    for (int p = 0; p < kSeries; ++p) rows.add(t, p, k);
  }
  return std::move(rows).table();
}

const tessera::Table& input() {
  static const tessera::Table table = make_input();
  return table;
}

// The sub-daily check's input: series that start and end at different times of day.
tessera::Table make_offset_input() {
  Rows rows;
  const tessera::Timestamp day = tessera::Timestamp::from_date(2024, 1, 1);
  for (int p = 0; p < kSeries; ++p) {
    const tessera::Timestamp first =
        day + tessera::Duration::minutes(97 * p % 1440) + tessera::Duration::seconds(p % 60);
    const std::int64_t count = 1440 - 53 * p % 700;
    for (std::int64_t k = 0; k < count; ++k) rows.add(first + tessera::Duration::minutes(k), p, k);
  }
  return std::move(rows).table();
}

void BM_resample_daily_mean(benchmark::State& state) {
  const tessera::Table& df = input();
  for (auto _ : state) {
    tessera::Table out = tessera::postprocessing::resample_timeseries_data(df, "D");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(df.num_rows()) * state.iterations());
  state.counters["samples"] = static_cast<double>(df.num_rows());
}
BENCHMARK(BM_resample_daily_mean)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void write_means(std::FILE* f, const tessera::Table& df, const char* freq) {
  const tessera::Table out = tessera::postprocessing::resample_timeseries_data(df, freq);
  const auto& starts = out.column("STARTDATE").timestamps();
  const auto& values = out.column("OBSVALUE").f32();
  for (std::size_t i = 0; i < out.num_rows(); ++i) {
    std::fprintf(f, "%s %s %s %s %s %.9g\n", freq, std::string(*out.column("STATIONID").strings().get(i)).c_str(),
                 std::string(*out.column("POINTID").strings().get(i)).c_str(),
                 std::string(*out.column("ITEMID").strings().get(i)).c_str(),
                 tessera::format_timestamp(starts[i], "%Y-%m-%dT%H:%M:%S").c_str(), static_cast<double>(values[i]));
  }
}

int write_check(const char* path) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) return 1;
  write_means(f, input(), "D");
  const tessera::Table offset = make_offset_input();
  for (const char* freq : {"7min", "30s"}) write_means(f, offset, freq);
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return write_check(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
