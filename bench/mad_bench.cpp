// filter_with_fast_mad on a year of minute data: 525,600 samples of a drifting
// daily cycle with noise, about 0.5 % spikes and 0.5 % missing samples.
//
//   bench_mad --write-input FILE   writes the series the peer reads too (one value a line, "nan" missing)
//   bench_mad --filter IN OUT      filters the series of IN into OUT (same form), for the peer's cross-check
//   bench_mad [benchmark flags]    throughput (input from $TESSERA_MAD_INPUT, else generated)
//
// Throughput is CPU time, as the peer measures it, so that other load on a
// shared machine does not skew the ratio.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tessera/postprocessing.hpp"

namespace {

constexpr std::size_t kSamples = 365 * 1440;

std::vector<double> make_series() {
  std::mt19937_64 rng(20240101);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::uniform_int_distribution<int> per_mille(0, 999);
  std::vector<double> x(kSamples);
  double drift = 0;
  for (std::size_t i = 0; i < kSamples; ++i) {
    drift += noise(rng) * 0.1;
    double v = 100.0 + drift + std::sin(static_cast<double>(i % 1440) * (2 * 3.141592653589793 / 1440)) + noise(rng);
    const int p = per_mille(rng);
    if (p < 5) v += 50.0 * (p % 2 ? 1 : -1);  // spike
    else if (p < 10)
      v = std::numeric_limits<double>::quiet_NaN();  // missing sample
    x[i] = v;
  }
  return x;
}

void write_series(const std::string& path, const std::vector<double>& x) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::exit(1);
  for (double v : x) {
    if (std::isnan(v)) std::fputs("nan\n", f);
    else
      std::fprintf(f, "%.17g\n", v);
  }
  std::fclose(f);
}

std::vector<double> read_series(const std::string& path) {
  std::ifstream in(path);
  std::vector<double> x;
  std::string line;
  while (std::getline(in, line))
    x.push_back(line == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::stod(line));
  return x;
}

std::vector<double> load_input() {
  const char* path = std::getenv("TESSERA_MAD_INPUT");
  return path ? read_series(path) : make_series();
}

void BM_filter_with_fast_mad(benchmark::State& state) {
  static const std::vector<double> input = load_input();
  for (auto _ : state) {
    std::vector<double> out = tessera::postprocessing::filter_with_fast_mad(input);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(input.size()) * state.iterations());
  state.counters["samples"] = static_cast<double>(input.size());
}
BENCHMARK(BM_filter_with_fast_mad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-input") == 0) {
    write_series(argv[2], make_series());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "--filter") == 0) {
    write_series(argv[3], tessera::postprocessing::filter_with_fast_mad(read_series(argv[2])));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
