// A gallery of the figure kinds the plotters draw, one PNG per family, in
// ./figures: stacked panels with date axes over a day, a month and two years;
// panels sharing one time axis with mean and σ lines; stem, scatter and inverted rainfall bars; a twin axis with
// annotated earthquakes; legend, grid, fill and month ticks of the annual comparison; unit labels with math text and
// Chinese titles in the shared fonts.
//
// Run it from any directory; it writes ./figures/gallery_*.png there.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tessera/chartaid.hpp"
#include "tessera/core.hpp"
#include "tessera/figure.hpp"
#include "tessera/yearview.hpp"

using namespace tessera;
namespace fig = tessera::figure;

namespace {

constexpr double kDpi = 100;
constexpr double kFigureWidth = 10;
constexpr double kPanelHeight = 1.5;
constexpr double kPanelSpace = 0.5;

/// Regular timestamps from `start`, `count` of them, `step` apart.
std::vector<Timestamp> time_range(const char* start, std::size_t count, Duration step) {
  std::vector<Timestamp> out(count);
  const Timestamp t0 = parse_timestamp(start);
  for (std::size_t k = 0; k < count; ++k) out[k] = t0 + step * static_cast<std::int64_t>(k);
  return out;
}

/// A slow drift, a tide-like wave of `period` and noise, around `level`.
std::vector<double> series(const std::vector<Timestamp>& t, double level, double amplitude, Duration period,
                           double noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> jitter(0.0, noise);
  std::vector<double> v(t.size());
  for (std::size_t k = 0; k < t.size(); ++k) {
    const double phase = static_cast<double>((t[k] - t.front()).ns) / static_cast<double>(period.ns);
    v[k] = level + amplitude * std::sin(2 * std::numbers::pi * phase) + 0.002 * static_cast<double>(k) * noise +
           jitter(rng);
  }
  return v;
}

void blank_out(std::vector<double>& v, std::size_t first, std::size_t count) {
  for (std::size_t k = first; k < first + count && k < v.size(); ++k) v[k] = std::nan("");
}

/// The three y ticks of a centred panel: smallest value, 0, largest value.
std::vector<double> min_zero_max(const std::vector<double>& v) {
  double lo = INFINITY;
  double hi = -INFINITY;
  for (double x : v) {
    if (std::isnan(x)) continue;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  }
  return {lo, 0, hi};
}

fig::Subplots stacked(int panels) {
  fig::SubplotsOptions opts;
  opts.figsize = std::pair{kFigureWidth, kPanelHeight * panels};
  opts.dpi = kDpi;
  opts.hspace = kPanelSpace;
  return fig::subplots(panels, opts);
}

void save(const fig::Figure& f, const std::string& name) {
  const std::string path = "./figures/" + name + ".png";
  fig::SaveOptions opts;
  opts.dpi = kDpi;
  opts.bbox_inches = "tight";
  f.savefig(path, opts);
  std::cout << "wrote " << path << '\n';
}

/// Title, unit label and x label of one panel, in the shared fonts.
void label_panel(fig::Axes& ax, const std::string& title, const std::string& unit, const std::string& xlabel = "") {
  ax.set_title(title, chartaid::font_title());
  if (!unit.empty()) ax.set_ylabel(unit, chartaid::font_unit());
  ax.set_xlabel(xlabel, chartaid::font_xlabel());
}

void date_axes() {
  auto [f, ax] = stacked(3);
  const auto day = time_range("2024-03-05", 1440, Duration::minutes(1));
  ax[0]->plot(day, series(day, 0, 40, Duration::hours(12) + Duration::minutes(25), 3, 1));
  label_panel(*ax[0], "一天的分钟值", "$ 10^{-3} $角秒");

  const auto month = time_range("2024-03-01", 31 * 24, Duration::hours(1));
  auto hourly = series(month, 1520, 6, Duration::days(1), 0.8, 2);
  blank_out(hourly, 300, 40);  // a gap of missing samples
  ax[1]->plot(month, hourly);
  label_panel(*ax[1], "一个月的整点值（含缺数）", "mm");

  const auto years = time_range("2023-01-01", 731, Duration::days(1));
  ax[2]->plot(years, series(years, -12.5, 1.8, Duration::days(365), 0.3, 3));
  label_panel(*ax[2], "两年的日均值", "m", "时间");
  f->tight_layout();  // each panel labels its own time axis
  save(*f, "gallery_date_axes");
}

/// The figure the item plotter draws: panels sharing one time axis, each
/// series centred on its mid-range, three y ticks, mean and ±2σ lines.
void shared_item_panels() {
  constexpr int kPanels = 4;
  fig::SubplotsOptions opts;
  opts.figsize = std::pair{kFigureWidth, kPanelHeight * kPanels};
  opts.dpi = kDpi;
  opts.sharex = true;
  opts.hspace = kPanelSpace;
  auto [f, ax] = fig::subplots(kPanels, opts);
  const auto t = time_range("2024-02-01", 14 * 1440, Duration::minutes(1));
  const char* stations[] = {"郯城", "泰安", "嘉峪关", "乌鲁木齐"};
  for (int i = 0; i < kPanels; ++i) {
    auto v = series(t, 1000.0 * (i + 1), 20.0 + 5 * i, Duration::hours(12) + Duration::minutes(25), 2,
                    30 + static_cast<unsigned>(i));
    blank_out(v, 3000 + 2000 * static_cast<std::size_t>(i), 600);
    const std::vector<double> ticks = min_zero_max(v);
    const double base = (ticks[0] + ticks[2]) / 2;
    for (double& x : v) x -= base;
    fig::Axes& a = *ax[static_cast<std::size_t>(i)];
    a.plot(t, v);
    a.set_yticks(min_zero_max(v));
    char title[128];
    std::snprintf(title, sizeof title, "%s/01/钻孔应变/base=%.1f", stations[i], base);
    label_panel(a, title, "应变/$ 10^{-10} $", i == kPanels - 1 ? "时间" : "");

    Table df;
    df.set_column("OBSVALUE", Column(v));
    const chartaid::Stats stats = chartaid::calculate_stats(df);
    a.axhline(stats.mean, {{"color", std::string("r")},
                           {"linestyle", std::string("--")},
                           {"alpha", 0.7},
                           {"linewidth", 1.0},
                           {"label", std::string("Mean")}});
    for (double y : {stats.upper_limit, stats.lower_limit}) {
      a.axhline(y,
                {{"color", std::string("gray")}, {"linestyle", std::string(":")}, {"alpha", 0.5}, {"linewidth", 1.0}});
    }
  }
  save(*f, "gallery_shared_item_panels");
}

void stem_scatter_bars() {
  auto [f, ax] = stacked(3);
  const auto hours = time_range("2024-06-01", 72, Duration::hours(1));
  const auto values = series(hours, 0, 5, Duration::hours(24), 1.5, 4);
  ax[0]->stem(hours, values, "b-", " ", " ");
  ax[0]->set_yticks(min_zero_max(values));
  label_panel(*ax[0], "台站A/01/钻孔应变/base=1234.5", "应变/$ 10^{-10} $");

  const auto minutes = time_range("2024-06-01", 600, Duration::minutes(5));
  ax[1]->scatter(minutes, series(minutes, 2.5, 1.2, Duration::hours(24), 0.4, 5), {{"s", 6.0}});
  label_panel(*ax[1], "台站B/02/地电阻率", "Ω·m");

  // Rainfall: one bar per day at consecutive positions, labelled with the day, hanging from the top.
  std::vector<std::string> labels;
  std::vector<double> rain;
  std::mt19937 rng(6);
  std::gamma_distribution<double> shower(0.6, 12.0);
  for (const Timestamp t : time_range("2024-06-01", 14, Duration::days(1))) {
    labels.push_back(format_timestamp(t, "%m-%d"));
    rain.push_back(shower(rng));
  }
  ax[2]->bar(labels, rain, 0.8, {{"color", std::string("blue")}, {"alpha", 0.5}, {"label", std::string("降雨量")}});
  ax[2]->invert_yaxis();
  label_panel(*ax[2], "降雨量", "mm");
  f->tight_layout();
  save(*f, "gallery_stem_scatter_bars");
}

void twin_axis_events() {
  auto [f, ax] = stacked(1);
  f->set_size_inches(kFigureWidth, 3.5);
  fig::Axes& panel = *ax[0];
  const auto t = time_range("2024-01-01", 60 * 24, Duration::hours(1));
  auto v = series(t, 0, 3, Duration::days(1), 1, 7);
  panel.plot(t, v, "", {{"label", std::string("台站C/01/水位")}});

  Table df;
  df.set_column("OBSVALUE", Column(v));
  const chartaid::Stats stats = chartaid::calculate_stats(df);
  panel.axhline(stats.mean, {{"color", std::string("r")},
                             {"linestyle", std::string("--")},
                             {"alpha", 0.7},
                             {"linewidth", 1.0},
                             {"label", std::string("Mean")}});
  for (const auto& [y, label] : {std::pair{stats.upper_limit, "+2.0σ"}, std::pair{stats.lower_limit, "-2.0σ"}}) {
    panel.axhline(y, {{"color", std::string("gray")},
                      {"linestyle", std::string(":")},
                      {"alpha", 0.5},
                      {"linewidth", 1.0},
                      {"label", std::string(label)}});
  }
  fig::AnnotateOptions note;
  note.xytext = std::pair{10.0, 10.0};
  note.textcoords = fig::Coords::OffsetPoints;
  note.arrowprops = fig::DrawOptions{{"arrowstyle", std::string("->")}};
  panel.annotate("仪器检修", parse_timestamp("2024-01-20 12:00"), 6.0, note);
  label_panel(panel, "台站C/01/水位/base=0.0", "m");

  // Earthquakes on a second y axis: distance in km, marker area by magnitude.
  const std::vector<Timestamp> when = {parse_timestamp("2024-01-09 03:00"), parse_timestamp("2024-02-02 17:30"),
                                       parse_timestamp("2024-02-21 08:15")};
  const std::vector<double> distance = {30, 120, 85};
  const std::vector<double> sizes = {40, 90, 160};
  const std::vector<std::string> text = {"M4.1", "M5.0", "M5.8 青海"};
  fig::Axes& quakes = panel.twinx();
  quakes.patch_visible = false;
  quakes.scatter(
      when, distance,
      {{"color", std::string("red")}, {"marker", std::string("o")}, {"label", std::string("地震")}, {"alpha", 0.7}},
      sizes);
  quakes.spine("right").visible = true;
  quakes.spine("right").color = fig::to_rgba("red");
  quakes.tick_params("y", {{"colors", std::string("red")}});
  quakes.set_ylabel("震中距(km)", {{"color", std::string("red")}});
  quakes.set_ylim(std::max(30.0 - 50, 0.0), 120.0 + 50);
  fig::AnnotateOptions label;
  label.xytext = std::pair{5.0, 5.0};
  label.textcoords = fig::Coords::OffsetPoints;
  label.props = {{"color", std::string("red")}, {"fontsize", 8.0}};
  for (std::size_t k = 0; k < when.size(); ++k) quakes.annotate(text[k], when[k], distance[k], label);
  save(*f, "gallery_twin_events");
}

void annual_comparison() {
  // Three years of daily values, the last one only so far; the chart lays them over one calendar year.
  std::vector<Timestamp> when;
  std::vector<double> value;
  for (int i = 0; i < 3; ++i) {
    const std::string first = std::to_string(2021 + i) + "-01-01";
    const auto t = time_range(first.c_str(), i == 2 ? 200 : 365, Duration::days(1));
    const auto v = series(t, 4.0 + 0.3 * i, 1.5, Duration::days(366), 0.5, 10 + static_cast<unsigned>(i));
    when.insert(when.end(), t.begin(), t.end());
    value.insert(value.end(), v.begin(), v.end());
  }
  Table df{{"OBSVALUE", Column(std::move(value))}};
  df.set_index_labels(Column(std::move(when)), "STARTDATE");
  const std::string name = "gallery_legend_grid_fill_months.png";
  (void)yearview::plot_annual_comparison(
      df, {.output_file = name, .dpi = kDpi, .station_name = "台站D", .direction = "北南向"});
  std::cout << "wrote ./figures/" << name << '\n';
}

void units_and_chinese_titles() {
  auto [f, ax] = stacked(3);
  f->suptitle("形变观测 — 单位与中文标题", chartaid::font_suptitle());
  const auto t = time_range("2024-04-01", 7 * 24, Duration::hours(1));
  const char* units[] = {"$ 10^{-3} $角秒", "应变/$ 10^{-10} $", "应变/$ 10^{-9} $"};
  const char* titles[] = {"郯城/01/水平摆倾斜NS/base=-1234.5", "泰安/02/钻孔应变/base=12.0", "嘉峪关/01/洞体应变"};
  for (int i = 0; i < 3; ++i) {
    auto v =
        series(t, 0, 10.0 * (i + 1), Duration::hours(12) + Duration::minutes(25), 2, 20 + static_cast<unsigned>(i));
    ax[static_cast<std::size_t>(i)]->plot(t, v);
    ax[static_cast<std::size_t>(i)]->set_yticks(min_zero_max(v));  // negative labels use the ASCII minus
    label_panel(*ax[static_cast<std::size_t>(i)], titles[i], units[i], i == 2 ? "时间" : "");
  }
  f->tight_layout();
  save(*f, "gallery_units_chinese");
}

}  // namespace

int main() {
  try {
    chartaid::ensure_style();
    chartaid::create_figures_folder();
    date_axes();
    shared_item_panels();
    stem_scatter_bars();
    twin_axis_events();
    annual_comparison();
    units_and_chinese_titles();
  } catch (const std::exception& e) {
    std::cerr << "figure_gallery: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
