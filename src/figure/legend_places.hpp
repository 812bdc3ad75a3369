#pragma once
// Where a legend may sit in its axes.

#include <algorithm>
#include <string_view>

namespace tessera::figure::detail {

/// The place that picks the first of `kLegendPlaces` covering the fewest data points.
inline constexpr std::string_view kBestPlace = "best";
/// The fixed places, in the order "best" tries them.
inline constexpr std::string_view kLegendPlaces[] = {"upper right",  "upper left",  "lower left",   "lower right",
                                                     "right",        "center left", "center right", "lower center",
                                                     "upper center", "center"};

/// True for "best" or one of the fixed places.
inline bool is_legend_place(std::string_view loc) {
  return loc == kBestPlace ||
         std::find(std::begin(kLegendPlaces), std::end(kLegendPlaces), loc) != std::end(kLegendPlaces);
}

}  // namespace tessera::figure::detail
