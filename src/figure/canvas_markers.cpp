// Markers as paths, one after the other: what every canvas does unless it
// has a faster way that looks the same.

#include "canvas.hpp"

namespace tessera::figure::detail {

void Canvas::draw_markers(const Path& shape, std::span<const double> centres, const std::optional<Color>& fill,
                          const Stroke* stroke) {
  Path p;
  p.ops = shape.ops;
  for (std::size_t i = 0; i + 1 < centres.size(); i += 2) {
    p.xy = shape.xy;
    for (std::size_t k = 0; k + 1 < p.xy.size(); k += 2) {
      p.xy[k] += centres[i];
      p.xy[k + 1] += centres[i + 1];
    }
    draw_path(p, fill, stroke);
  }
}

}  // namespace tessera::figure::detail
