// Scatter markers of one size and one colour: ten years of hourly values
// (87,600 points) as circles of 10 square points at alpha 0.3 on one
// axes of a 12 x 8 inch figure, saved as a 300-dpi PNG, the way the
// year-on-year comparison chart draws its points: stamped, and drawn as a
// path per marker. With TESSERA_SCATTER_OUTPUT set, the last stamped PNG
// is written there.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tessera/figure.hpp"

namespace {

namespace fig = tessera::figure;

constexpr std::size_t kPoints = 87'600;  // hours of ten years

struct Points {
  std::vector<double> x;  // day of the year
  std::vector<double> y;
};

// A yearly wave with a slow drift and noise, the years laid over one another.
const Points& ten_years_of_hours() {
  static const Points p = [] {
    Points out{std::vector<double>(kPoints), std::vector<double>(kPoints)};
    std::mt19937_64 rng(2014);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (std::size_t k = 0; k < kPoints; ++k) {
      const double day = std::fmod(static_cast<double>(k) / 24.0, 365.0);
      const double year = std::floor(static_cast<double>(k) / 8760.0);
      out.x[k] = day;
      out.y[k] = 10.0 * std::sin(2 * std::numbers::pi * day / 365.0) + 0.5 * year + noise(rng);
    }
    return out;
  }();
  return p;
}

// With `per_point`, the one area is given once per point: markers whose
// sizes may differ are drawn as paths, one after the other.
void draw_scatter(benchmark::State& state, bool per_point) {
  const Points& p = ten_years_of_hours();
  const std::vector<double> sizes(per_point ? kPoints : 0, 10.0);
  std::string png;
  for (auto _ : state) {
    auto f = fig::figure({.figsize = std::pair{12.0, 8.0}});
    fig::Axes& ax = f->add_subplot();
    ax.scatter(p.x, p.y, {{"s", 10.0}, {"color", std::string("#440154")}, {"alpha", 0.3}}, sizes);
    png = f->print_to_string("png", {.dpi = 300.0});
    benchmark::DoNotOptimize(png.data());
  }
  if (const char* out = std::getenv("TESSERA_SCATTER_OUTPUT"); out && *out && !per_point)
    std::ofstream(out, std::ios::binary) << png;
  state.counters["png_bytes"] = static_cast<double>(png.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPoints));
}

void BM_ScatterTenYearsOfHours(benchmark::State& state) { draw_scatter(state, false); }
BENCHMARK(BM_ScatterTenYearsOfHours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScatterTenYearsOfHoursAsPaths(benchmark::State& state) { draw_scatter(state, true); }
BENCHMARK(BM_ScatterTenYearsOfHoursAsPaths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
