// The overlays of a drawn panel: the statistics lines, the caller's
// annotations and the earthquakes on a twin y axis.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "plotter_steps.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartwork {

std::string StdMultiplier::text() const {
  // A whole multiplier prints with no decimal part, for example 2 as "2"; any other goes through
  // format_repr.
  return whole_ ? std::to_string(static_cast<std::int64_t>(value_)) : format_repr(value_);
}

namespace detail {

namespace {

constexpr std::string_view kSigma = "σ";
constexpr std::string_view kDistanceLabel = "震中距(km)";
// Added above and below the range of distances on the twin axis; the lower bound is not allowed
// below zero.
constexpr double kDistancePadKm = 50;
// The text is set off from its earthquake's point by this many points to the right and up.
constexpr std::pair<double, double> kQuakeTextOffset{5, 5};  // points
constexpr double kQuakeTextSize = 8;                         // points
// The columns a secondary table must have before anything is drawn.
constexpr std::array<std::string_view, 4> kQuakeColumns = {"distance", "magnitude", "size", "text"};

bool has_present_value(const Table& data) {
  const Column& values = data.column(columns::kObsValue);
  // True when at least one value is present. A column whose values are all missing draws no
  // statistics lines.
  return values.null_count() < values.size();
}

figure::DrawOptions line_style(std::string_view color, std::string_view linestyle, double alpha, double linewidth,
                               std::string label) {
  return {{"color", std::string(color)},
          {"linestyle", std::string(linestyle)},
          {"alpha", alpha},
          {"linewidth", linewidth},
          {"label", std::move(label)}};
}

// Turns a textcoords word into the figure's enum. An unknown word throws and lists the four that
// are accepted.
figure::Coords coords_named(std::string_view name) {
  if (name == "offset points") return figure::Coords::OffsetPoints;
  if (name == "data") return figure::Coords::Data;
  if (name == "axes fraction") return figure::Coords::AxesFraction;
  if (name == "figure fraction") return figure::Coords::FigureFraction;
  throw ValueError("unknown textcoords '" + std::string(name) +
                   "' (known: 'offset points', 'data', 'axes fraction', 'figure fraction')");
}

}  // namespace

void _add_statistics(figure::Axes& ax, const Table& data, const StatsStyle& style, bool show_mean, bool show_std,
                     StdMultiplier multiplier) {
  // Nothing is drawn for an empty table, or one whose values are all missing, because there is
  // nothing to average.
  if (data.empty() || !has_present_value(data)) return;
  // The multiplier's value goes to calculate_stats, which gives the mean and the upper and lower
  // limits.
  const chartaid::Stats stats = chartaid::calculate_stats(data, columns::kObsValue, multiplier.value());
  if (show_mean) {
    ax.axhline(stats.mean,
               line_style(style.mean_color, style.mean_linestyle, style.mean_alpha, style.mean_linewidth, "Mean"));
  }
  if (show_std) {
    const std::string k = multiplier.text();
    // Both lines share the std style. A multiplier of 2 gives the labels "+2σ" and "-2σ".
    for (const auto& [y, sign] : {std::pair{stats.upper_limit, "+"}, std::pair{stats.lower_limit, "-"}}) {
      ax.axhline(y, line_style(style.std_color, style.std_linestyle, style.std_alpha, style.std_linewidth,
                               sign + k + std::string(kSigma)));
    }
  }
}

void _add_annotations(figure::Axes& ax, const std::vector<Annotation>* annotations) {
  if (annotations == nullptr) return;
  // Each annotation is checked for text, x and y as it is reached. A missing one throws a KeyError
  // naming the field, and annotations before it have already been drawn.
  for (const Annotation& a : *annotations) {
    if (!a.text) throw KeyError("text");
    if (!a.x) throw KeyError("x");
    if (!a.y) throw KeyError("y");
    const figure::AnnotateOptions opts{
        .xytext = a.xytext, .textcoords = coords_named(a.textcoords), .arrowprops = a.arrowprops, .props = a.props};
    // x is a variant, so visit calls the annotate overload for whichever kind of x is held.
    std::visit([&](auto x) { ax.annotate(*a.text, x, *a.y, opts); }, *a.x);
  }
}

figure::Axes* _add_secondary_data(figure::Axes& ax, const Table* secondary_data, std::string_view color,
                                  std::string_view marker, std::string_view label, double alpha) {
  // A null or empty table gives nullptr and draws nothing.
  if (secondary_data == nullptr || secondary_data->empty()) return nullptr;
  const Table& quakes = *secondary_data;
  // All missing columns are gathered into one warning, for example "size, text", instead of
  // stopping at the first.
  std::string missing;
  for (std::string_view name : kQuakeColumns) {
    if (quakes.has_column(name)) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  if (!missing.empty()) {
    journalkit::plotting_logger().warning("缺少必要列: " + missing);
    // Missing columns are logged and skipped rather than thrown, while wrong column types below do
    // throw.
    return nullptr;
  }
  const Column& distance = quakes.column("distance");
  if (!distance.is_numeric()) throw TypeError("the column 'distance' must hold numbers (km)");
  const Column& size = quakes.column("size");
  if (!size.is_numeric()) throw TypeError("the column 'size' must hold numbers (square points)");
  const std::vector<Timestamp>& times = quakes.time_index();
  const std::vector<double> km = distance.to_float64().f64();
  // The sizes are passed to scatter as marker areas, one for each row.
  const std::vector<double> areas = size.to_float64().f64();

  // The twin shares the panel's x axis and gets its own y axis on the right, in kilometres.
  figure::Axes& twin = ax.twinx();
  // Hides the twin's background so it does not cover the main panel's drawing.
  twin.patch_visible = false;
  const std::string colour(color);
  twin.scatter(times, km,
               {{"color", colour}, {"marker", std::string(marker)}, {"label", std::string(label)}, {"alpha", alpha}},
               areas);
  // The right spine, its ticks and its label take the point colour, which ties the axis to its
  // points.
  figure::Spine& right = twin.spine("right");
  right.visible = true;
  right.color = figure::to_rgba(colour);
  twin.tick_params("y", {{"colors", colour}});
  figure::FontProperties label_font;
  label_font.set("color", colour);
  twin.set_ylabel(std::string(kDistanceLabel), label_font);

  const auto [lo, hi] = std::minmax_element(km.begin(), km.end());
  // For example, distances from 20 to 180 km give limits of 0 (not -30) and 230. The table is
  // known not to be empty here, so the min and max exist.
  twin.set_ylim(std::max(*lo - kDistancePadKm, 0.0), *hi + kDistancePadKm);

  const StringColumn& texts = quakes.column("text").strings();
  for (std::size_t r = 0; r < quakes.num_rows(); ++r) {
    const figure::AnnotateOptions opts{.xytext = kQuakeTextOffset,
                                       .textcoords = figure::Coords::OffsetPoints,
                                       .props = {{"color", colour}, {"fontsize", kQuakeTextSize}}};
    // Each earthquake is labelled with its text; a missing text gives an empty label.
    twin.annotate(std::string(texts.value_or(r, "")), times[r], km[r], opts);
  }
  return &twin;
}

}  // namespace detail
}  // namespace tessera::chartwork
