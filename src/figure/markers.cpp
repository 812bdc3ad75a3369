// Marker shapes: regular polygons, stars, crosses and ticks.

#include "markers.hpp"

#include <cmath>
#include <numbers>

namespace tessera::figure::detail {

namespace {

constexpr double kPi = std::numbers::pi;

// Places n vertices evenly from start_deg counterclockwise; with inner above 0 it places 2n points
// alternating radius r and inner, forming a star.
void polygon(Path& p, double cx, double cy, double r, int n, double start_deg, double inner = 0.0) {
  const int k = inner > 0 ? 2 * n : n;
  for (int i = 0; i < k; ++i) {
    const double rr = inner > 0 && (i % 2) ? inner : r;
    const double a = (start_deg + 360.0 * i / k) * kPi / 180.0;
    // y is subtracted, so 90 degrees puts a vertex at cy - r.
    const double x = cx + rr * std::cos(a), y = cy - rr * std::sin(a);
    if (i == 0) p.move_to(x, y);
    else
      p.line_to(x, y);
  }
  p.close();
}

}  // namespace

bool filled_marker(const std::string& m) {
  // Compares whole strings, while marker_path looks only at the first character.
  return m != "+" && m != "x" && m != "|" && m != "_" && m != "1" && m != "2" && m != "3" && m != "4" && m != ",";
}

void marker_path(Path& p, const std::string& m, double cx, double cy, double size) {
  const double r = size / 2;
  // Only the first character selects the shape; an empty code draws a circle.
  switch (m.empty() ? 'o' : m[0]) {
    case 'o': polygon(p, cx, cy, r, 24, 0); break;
    case '.': polygon(p, cx, cy, r * 0.5, 16, 0); break;
    // The pixel marker is a 1 × 1 square whatever `size` is.
    case ',': p.rect(cx - 0.5, cy - 0.5, 1, 1); break;
    case 's': p.rect(cx - r * 0.9, cy - r * 0.9, r * 1.8, r * 1.8); break;
    case '^': polygon(p, cx, cy, r, 3, 90); break;
    case 'v': polygon(p, cx, cy, r, 3, 270); break;
    case '<': polygon(p, cx, cy, r, 3, 180); break;
    case '>': polygon(p, cx, cy, r, 3, 0); break;
    case 'D': polygon(p, cx, cy, r * 0.9, 4, 0); break;
    case 'd':
      p.move_to(cx, cy - r);
      p.line_to(cx + r * 0.6, cy);
      p.line_to(cx, cy + r);
      p.line_to(cx - r * 0.6, cy);
      p.close();
      break;
    case 'p': polygon(p, cx, cy, r, 5, 90); break;
    case 'h': polygon(p, cx, cy, r, 6, 90); break;
    case 'H': polygon(p, cx, cy, r, 6, 0); break;
    case '8': polygon(p, cx, cy, r, 8, 22.5); break;
    case '*': polygon(p, cx, cy, r, 5, 90, r * 0.4); break;
    case '+':
      p.move_to(cx - r, cy);
      p.line_to(cx + r, cy);
      p.move_to(cx, cy - r);
      p.line_to(cx, cy + r);
      break;
    case 'x': {
      // 0.7071 ≈ cos 45°, so the arm ends lie on the circle of radius r.
      const double d = r * 0.7071;
      p.move_to(cx - d, cy - d);
      p.line_to(cx + d, cy + d);
      p.move_to(cx - d, cy + d);
      p.line_to(cx + d, cy - d);
      break;
    }
    case '|':
      p.move_to(cx, cy - r);
      p.line_to(cx, cy + r);
      break;
    case '_':
      p.move_to(cx - r, cy);
      p.line_to(cx + r, cy);
      break;
    case '1':
    case '2':
    case '3':
    case '4': {
      // Three spokes 120 degrees apart; "1" starts at 270, its first spoke reaching cy + r, and
      // "2" at 90, reaching cy - r.
      const double start = m[0] == '1' ? 270 : m[0] == '2' ? 90 : m[0] == '3' ? 180 : 0;
      for (int i = 0; i < 3; ++i) {
        const double a = (start + 120.0 * i) * kPi / 180.0;
        p.move_to(cx, cy);
        p.line_to(cx + r * std::cos(a), cy - r * std::sin(a));
      }
      break;
    }
    default: polygon(p, cx, cy, r, 24, 0); break;
  }
}

}  // namespace tessera::figure::detail
