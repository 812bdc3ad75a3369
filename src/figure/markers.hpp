#pragma once
// Marker shapes as canvas paths.

#include <string>

#include "canvas.hpp"

namespace tessera::figure::detail {

/// True for markers drawn as filled shapes; false for the stroked ones (+ x | _ 1 2 3 4 ,).
bool filled_marker(const std::string& marker);

/// Adds marker `marker` of diameter `size` points centred at (cx, cy) to `p`
/// (an unknown code draws a circle).
void marker_path(Path& p, const std::string& marker, double cx, double cy, double size);

}  // namespace tessera::figure::detail
