// Strokes of line styles.

#include "paint.hpp"

#include <algorithm>

namespace tessera::figure::detail {

std::vector<double> dash_pattern(const std::string& style, double lw) {
  // Dash lengths in units of the line width.
  std::vector<double> d;
  if (style == "--") d = {3.7, 1.6};
  else if (style == ":")
    d = {1.0, 1.65};
  else if (style == "-.")
    d = {6.4, 1.6, 1.0, 1.6};
  const double k = std::max(lw, 0.1);
  for (double& v : d) v *= k;
  return d;
}

Stroke line_stroke(const Color& c, double lw, const std::string& style) {
  Stroke s;
  s.color = c;
  s.width = lw;
  s.dashes = dash_pattern(style, lw);
  s.cap = s.dashes.empty() ? Cap::Square : Cap::Butt;
  s.round_join = true;
  return s;
}

}  // namespace tessera::figure::detail
