#pragma once
// How an artist's colour, alpha and line style become canvas paint.

#include <optional>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "tessera/figure/color.hpp"

namespace tessera::figure::detail {

/// `c` with its alpha replaced by `alpha` when set.
inline Color with_alpha(Color c, const std::optional<double>& alpha) {
  if (alpha) c.a = *alpha;
  return c;
}

/// On/off dash lengths in points of a line style ("--", ":", "-."; empty
/// for solid), scaled by the line width `lw` as thicker lines need longer dashes.
std::vector<double> dash_pattern(const std::string& style, double lw);

/// The stroke of a line of width `lw` and style `style`: square caps when
/// solid, butt caps when dashed, round joins.
Stroke line_stroke(const Color& c, double lw, const std::string& style);

}  // namespace tessera::figure::detail
