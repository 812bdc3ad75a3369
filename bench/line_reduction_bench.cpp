// The reduction of a long polyline for a raster, on its own: a year of
// minute values (525,600 samples, with missing samples and multi-day gaps)
// onto the pixel columns of one panel of the plot benchmark's figure
// (8 inches of axes at 300 dpi), and onto a screen-sized panel.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "../src/figure/line_band.hpp"
#include "../src/figure/line_reduction.hpp"

namespace {

namespace detail = tessera::figure::detail;

constexpr std::size_t kSamples = 525'600;  // minutes of a year

struct Series {
  std::vector<double> x;  // days
  std::vector<double> y;
};

// A drifting tide-like wave with noise, 0.5 % isolated missing samples and three gaps of a day or more.
const Series& year_of_minutes() {
  static const Series s = [] {
    Series out{std::vector<double>(kSamples), std::vector<double>(kSamples)};
    std::mt19937_64 rng(20230101);
    std::normal_distribution<double> noise(0.0, 0.8);
    std::uniform_int_distribution<int> per_mille(0, 999);
    for (std::size_t k = 0; k < kSamples; ++k) {
      const double m = static_cast<double>(k);
      out.x[k] = 19358.0 + m / 1440.0;
      out.y[k] = per_mille(rng) < 5 ? NAN : 1000.0 + 20.0 * std::sin(m / 118.6) + noise(rng);
    }
    for (const std::size_t first : {40'000UL, 200'000UL, 410'000UL})
      for (std::size_t k = first; k < first + 2 * 1440; ++k) out.y[k] = NAN;
    return out;
  }();
  return s;
}

void BM_ReduceYearOfMinutes(benchmark::State& state) {
  const Series& s = year_of_minutes();
  const double columns = static_cast<double>(state.range(0));
  const double days = s.x.back() - s.x.front();
  const detail::PixelColumns pixels{columns / days, -s.x.front() * columns / days, columns};
  std::vector<std::size_t> out;
  out.reserve(kSamples);
  for (auto _ : state) {
    detail::line_points(s.x, s.y, &pixels, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["kept"] = static_cast<double>(out.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(BM_ReduceYearOfMinutes)->Arg(2400)->Arg(800)->Unit(benchmark::kMicrosecond);

// The reduced line outlined as the band a 1.5-point stroke covers at 300 dpi (6.25 pixels wide).
void BM_BandYearOfMinutes(benchmark::State& state) {
  const Series& s = year_of_minutes();
  const double columns = static_cast<double>(state.range(0));
  const double days = s.x.back() - s.x.front();
  const detail::PixelColumns pixels{columns / days, -s.x.front() * columns / days, columns};
  const detail::PixelRows rows{-10.0, 10500.0};  // 10 rows per unit, y from 1000 +- 20 well inside
  std::vector<std::size_t> kept;
  kept.reserve(kSamples);
  detail::BandScratch scratch;
  detail::Path band;
  for (auto _ : state) {
    detail::line_points(s.x, s.y, &pixels, kept);
    band.xy.clear();
    band.ops.clear();
    detail::line_band(s.x, s.y, kept, pixels, rows, 3.125, 1.0, scratch, band);
    benchmark::DoNotOptimize(band.xy.data());
  }
  state.counters["vertices"] = static_cast<double>(band.ops.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(BM_BandYearOfMinutes)->Arg(2400)->Unit(benchmark::kMicrosecond);

// The same line for vector output: every finite point kept, breaks at the missing ones.
void BM_KeepYearOfMinutes(benchmark::State& state) {
  const Series& s = year_of_minutes();
  std::vector<std::size_t> out;
  out.reserve(kSamples);
  for (auto _ : state) {
    detail::line_points(s.x, s.y, nullptr, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSamples));
}
BENCHMARK(BM_KeepYearOfMinutes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
