// The annual comparison chart of ten years of hourly values of one series
// (87,600 samples), saved as a 300-dpi PNG: the chart an analyst draws for a
// well's water level over a decade.
//
//   bench_annual --write-input FILE   writes the series the peer reads too:
//                                     float32, little-endian, hour after hour from 2014-01-01
//   bench_annual [benchmark flags]    draws and saves into ./figures/ (input from
//                                     $TESSERA_ANNUAL_INPUT, file name from $TESSERA_ANNUAL_OUTPUT)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "tessera/core.hpp"
#include "tessera/yearview.hpp"

namespace {

using tessera::Duration;
using tessera::Timestamp;

constexpr std::size_t kSamples = 87'600;  // ten years of hours
constexpr const char* kStart = "2014-01-01 00:00:00";

// The options the peer uses too.
tessera::yearview::AnnualOptions chart_options(std::string output) {
  return {.output_file = std::move(output),
          .y_label = "水位/m",
          .station_name = "泰安",
          .direction = "井水位",
          .rolling_window = 24};
}

/// Water-level-like hourly series: a yearly cycle, a slow drift, a tide, noise
/// and about 0.5 % missing hours.
std::vector<float> make_series() {
  std::mt19937_64 rng(20140101);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::uniform_int_distribution<int> per_mille(0, 999);
  constexpr double kHoursPerYear = 8766.0;
  constexpr double kSemidiurnal = 12.4206;  // hours
  std::vector<float> v(kSamples);
  for (std::size_t k = 0; k < kSamples; ++k) {
    const double h = static_cast<double>(k);
    const double level = 35.0 - 0.8 * std::cos(2 * std::numbers::pi * h / kHoursPerYear) + 0.00002 * h +
                         0.05 * std::sin(2 * std::numbers::pi * h / kSemidiurnal);
    v[k] = per_mille(rng) < 5 ? NAN : static_cast<float>(level + noise(rng));
  }
  return v;
}

void write_input(const std::string& path) {
  const std::vector<float> v = make_series();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
  if (!out) throw std::runtime_error("cannot write " + path);
}

tessera::Table read_input(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> v(kSamples);
  in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(kSamples * sizeof(float)));
  if (!in) throw std::runtime_error("cannot read " + path + " (write it with --write-input)");
  std::vector<Timestamp> t(kSamples);
  const Timestamp t0 = tessera::parse_timestamp(kStart);
  for (std::size_t k = 0; k < kSamples; ++k) t[k] = t0 + Duration::hours(static_cast<std::int64_t>(k));
  tessera::Table df{{"OBSVALUE", tessera::Column(std::move(v))}};
  df.set_index_labels(tessera::Column(std::move(t)), "STARTDATE");
  return df;
}

void BM_AnnualChartTenYearsOfHours(benchmark::State& state) {
  const tessera::Table input = read_input(tessera::bench::env_or("TESSERA_ANNUAL_INPUT", "annual_input.f32"));
  const auto options = chart_options(tessera::bench::env_or("TESSERA_ANNUAL_OUTPUT", "annual_bench.png"));
  for (auto _ : state) {
    state.PauseTiming();
    tessera::Table df = input;  // without datetime_norm, as the caller hands it over
    state.ResumeTiming();
    auto fig = tessera::yearview::plot_annual_comparison(df, options);
    benchmark::DoNotOptimize(fig);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(BM_AnnualChartTenYearsOfHours)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-input") == 0) {
    write_input(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
