// A 7-panel figure of one year of minute values per panel (525,600 samples
// each, with missing samples and multi-day gaps), saved as a 300-dpi PNG with
// a tight bounding box: the figure the item plotter draws for a full chunk.
//
//   bench_plot --write-input FILE    writes the series the peer reads too:
//                                    float32, little-endian, panel after panel
//   bench_plot [benchmark flags]     draws and saves (input from $TESSERA_PLOT_INPUT,
//                                    PNG to $TESSERA_PLOT_OUTPUT)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/core.hpp"
#include "tessera/figure.hpp"

namespace {

namespace fig = tessera::figure;
using tessera::Duration;
using tessera::Timestamp;

// The figure measures 10 × 10.5 inches for 7 panels, i.e. 3000 × 3150 pixels at 300 dpi before the
// tight bounding box trims it.
constexpr int kPanels = 7;
constexpr std::size_t kSamples = 525'600;  // minutes of 2023
constexpr const char* kStart = "2023-01-01 00:00:00";
constexpr double kWidthInches = 10;
constexpr double kPanelInches = 1.5;
constexpr double kDpi = 300;

/// Strain-like minute series: a random-walk drift, two tidal waves, noise,
/// about 0.5 % isolated missing samples and three gaps of one to three days.
std::vector<float> make_series(int panel) {
  // A seed per panel makes the panels differ, yet each one is identical on every run and for the
  // peer.
  std::mt19937_64 rng(20230101 + static_cast<unsigned>(panel));
  std::normal_distribution<double> noise(0.0, 0.8);
  std::normal_distribution<double> drift(0.0, 0.05);
  std::uniform_int_distribution<int> per_mille(0, 999);
  std::vector<float> v(kSamples);
  // Panels differ in level and amplitude: panel 0 starts at 1000 with amplitude 20, and panel 6 at
  // 7000 with 50.
  double level = 1000.0 * (panel + 1);
  const double amplitude = 20.0 + 5.0 * panel;
  // The periods are in minutes (745.236 and 1436.07). The diurnal wave is phase-shifted by the
  // panel number, in radians.
  constexpr double kSemidiurnal = 12.4206 * 60;  // minutes
  constexpr double kDiurnal = 23.9345 * 60;
  for (std::size_t k = 0; k < kSamples; ++k) {
    level += drift(rng);
    const double m = static_cast<double>(k);
    const double tide = amplitude * std::sin(2 * std::numbers::pi * m / kSemidiurnal) +
                        0.6 * amplitude * std::sin(2 * std::numbers::pi * m / kDiurnal + panel);
    v[k] = per_mille(rng) < 5 ? NAN : static_cast<float>(level + tide + noise(rng));
  }
  // Gap starts end at kSamples − 4320, so even a three-day gap (4320 samples) stays inside the
  // series. Gaps may overlap each other or isolated NaNs. They draw from rng after the samples, so
  // changing the sample loop moves them.
  std::uniform_int_distribution<std::size_t> where(0, kSamples - 3 * 1440);
  std::uniform_int_distribution<std::size_t> days(1, 3);
  for (int g = 0; g < 3; ++g) {
    const std::size_t first = where(rng);
    const std::size_t length = days(rng) * 1440;
    for (std::size_t k = first; k < first + length; ++k) v[k] = NAN;
  }
  return v;
}

void write_input(const std::string& path) {
  // The floats are written raw, in the machine's byte order, panel after panel.
  std::ofstream out(path, std::ios::binary);
  for (int p = 0; p < kPanels; ++p) {
    const std::vector<float> v = make_series(p);
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::vector<float>> read_input(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A short file sets the stream's fail state, and later reads then do nothing. One check after
  // all seven reads therefore catches it.
  std::vector<std::vector<float>> panels(kPanels, std::vector<float>(kSamples));
  for (auto& v : panels)
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(kSamples * sizeof(float)));
  if (!in) throw std::runtime_error("cannot read " + path + " (write it with --write-input)");
  return panels;
}

// Minutes from kStart, shared by every panel as its x values.
std::vector<Timestamp> minute_index() {
  std::vector<Timestamp> t(kSamples);
  const Timestamp t0 = tessera::parse_timestamp(kStart);
  for (std::size_t k = 0; k < kSamples; ++k) t[k] = t0 + Duration::minutes(static_cast<std::int64_t>(k));
  return t;
}

void BM_SevenPanelYearOfMinutes(benchmark::State& state) {
  // Reading the input, building the index and setting the style happen before the loop, outside
  // the timed region.
  const auto panels = read_input(tessera::bench::env_or("TESSERA_PLOT_INPUT", "plot_input.f32"));
  const std::string output = tessera::bench::env_or("TESSERA_PLOT_OUTPUT", "plot_bench.png");
  const std::vector<Timestamp> index = minute_index();
  tessera::chartaid::ensure_style();
  fig::SubplotsOptions layout;
  layout.figsize = std::pair{kWidthInches, kPanelInches * kPanels};
  layout.sharex = true;
  layout.hspace = 0.5;
  fig::SaveOptions save;
  save.dpi = kDpi;
  save.bbox_inches = "tight";
  // Each iteration builds a fresh figure and saves it over the same output file. With
  // Iterations(1), the time is that of one full draw and save.
  for (auto _ : state) {
    auto [f, ax] = fig::subplots(kPanels, layout);
    for (int p = 0; p < kPanels; ++p) {
      fig::Axes& a = *ax[static_cast<std::size_t>(p)];
      a.plot(index, panels[static_cast<std::size_t>(p)]);
      a.set_title("台站" + std::to_string(p + 1) + "/01/钻孔应变", tessera::chartaid::font_title());
      a.set_ylabel("应变/$ 10^{-10} $", tessera::chartaid::font_unit());
    }
    f->savefig(output, save);
  }
  // 7 × 525,600 = 3,679,200 samples per iteration.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPanels *
                          static_cast<std::int64_t>(kSamples));
}
BENCHMARK(BM_SevenPanelYearOfMinutes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Handled before benchmark::Initialize. Any other arguments must be benchmark flags, or the
  // program exits with 1.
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
