// split_lines on a month of minute data: 100 measuring points x 30 days, one
// line row of 1,440 samples per point and day, about 1 % "NULL".
//
//   bench_split_lines --write-input FILE   writes the input the peer reads too
//   bench_split_lines --memory FILE        peak memory of one split, table size
//   bench_split_lines [benchmark flags]    throughput (input from $TESSERA_SPLIT_INPUT)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "bench_util.hpp"
#include "tessera/cleaning.hpp"
#include "tessera/core.hpp"

namespace {

constexpr int kPoints = 100;
constexpr int kDays = 30;
constexpr int kSamplesPerDay = 1440;

// Writes a header, then one tab-separated row per point and day whose last field holds 1,440
// space-separated samples. The fixed seed gives the same file on every run, so both sides read
// identical data.
void write_input(const std::string& path) {
  std::ofstream out(path);
  out << "STARTDATE\tSTATIONID\tPOINTID\tITEMID\tOBSVALUE\n";
  std::mt19937_64 rng(20240101);
  std::uniform_real_distribution<double> step(-0.05, 0.05);
  std::uniform_int_distribution<int> percent(0, 99);
  char buf[32];
  std::string line;
  for (int p = 0; p < kPoints; ++p) {
    // Four consecutive points share a station; for example, p = 5 gives station 11038, point 2,
    // item 4112.
    const int station = 11001 + p / 4 * 37;
    const int point = 1 + p % 4;
    const char* item = p % 2 ? "4112" : "2311";
    double level = 100.0 + p;
    for (int d = 0; d < kDays; ++d) {
      std::snprintf(buf, sizeof buf, "2024-01-%02d 00:00:00", d + 1);
      line = buf;
      line += '\t' + std::to_string(station) + '\t' + std::to_string(point) + '\t' + item + '\t';
      for (int k = 0; k < kSamplesPerDay; ++k) {
        if (k) line += ' ';
        // The level advances before the NULL draw, so a missing sample still moves the walk, and
        // each point's walk carries on across its days.
        level += step(rng);
        // A draw from 0 to 99 equals 0 about once in a hundred, which gives the roughly 1 % NULL.
        if (percent(rng) == 0) {
          line += "NULL";
        } else {
          std::snprintf(buf, sizeof buf, "%.3f", level);
          line += buf;
        }
      }
      out << line << '\n';
    }
  }
}

// Estimates a table's size from its dtypes: 4 bytes per float32 cell, 4 per string cell plus the
// total length of the dictionary strings, 1 per boolean and 8 for any other type, with the index
// counted when there is one.
std::size_t table_bytes(const tessera::Table& t) {
  auto column_bytes = [](const tessera::Column& c) -> std::size_t {
    switch (c.dtype()) {
      case tessera::DType::float32: return c.size() * 4;
      case tessera::DType::string: {
        std::size_t dict = 0;
        for (const auto& s : c.strings().dictionary()) dict += s.size();
        return c.size() * 4 + dict;
      }
      case tessera::DType::boolean: return c.size();
      default: return c.size() * 8;
    }
  };
  std::size_t total = t.index() ? column_bytes(*t.index()) : 0;
  for (std::size_t i = 0; i < t.num_columns(); ++i) total += column_bytes(t.column_at(i));
  return total;
}

tessera::Table load_input() {
  const char* path = std::getenv("TESSERA_SPLIT_INPUT");
  std::string file = path ? path : "split_lines_input.tsv";
  // Without the variable, the default file is regenerated on every load, overwriting any earlier
  // copy.
  if (!path) write_input(file);
  return tessera::bench::read_tsv(file, {"STARTDATE"});
}

void BM_split_lines(benchmark::State& state) {
  // Static, so the file is parsed once and not counted in any run's time.
  static tessera::Table input = load_input();
  std::size_t samples = 0;
  for (auto _ : state) {
    tessera::Table out = tessera::cleaning::split_lines(input, 60);
    // Every iteration splits the same input, so the last count stands for all of them.
    samples = out.num_rows();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(samples * state.iterations()));
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_split_lines)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int memory_report(const std::string& path) {
  tessera::Table input = tessera::bench::read_tsv(path, {"STARTDATE"});
  // The resident size is read before the peak is reset, so both figures exclude the split but
  // include the loaded input.
  const std::size_t before = tessera::bench::current_rss_bytes();
  tessera::bench::reset_peak_rss();
  tessera::Table out = tessera::cleaning::split_lines(input, 60);
  const std::size_t peak = tessera::bench::peak_rss_bytes();
  std::cout << "samples=" << out.num_rows() << " table_bytes=" << table_bytes(out) << " peak_bytes=" << peak
            << " before_bytes=" << before << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // These modes are checked before benchmark::Initialize, which would otherwise reject the flags
  // as unrecognized.
  if (argc == 3 && std::strcmp(argv[1], "--write-input") == 0) {
    write_input(argv[2]);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return memory_report(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
