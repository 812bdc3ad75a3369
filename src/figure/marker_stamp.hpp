#pragma once
// One marker drawn once and painted many times: on a raster, a marker of
// one shape and paint is rendered into a small image per eighth-pixel
// offset, and each marker is that image composited at its place.

#include <cairo.h>

#include <algorithm>
#include <array>
#include <optional>

#include "cairo_handles.hpp"
#include "canvas.hpp"

namespace tessera::figure::detail {

class MarkerStamp {
public:
  /// The marker `shape` (about the origin, points), filled with `fill` when
  /// set and outlined with `stroke` when set (null: no outline), at `scale`
  /// pixels per point. `stroke` is copied; nothing is kept of the arguments.
  MarkerStamp(const Path& shape, const std::optional<Color>& fill, const Stroke* stroke, double scale);

  /// Composites the marker centred at pixel position (x, y) onto `cr`, whose
  /// matrix must be the identity (user space in pixels); `cr`'s clip applies.
  /// The centre is rounded to an eighth of a pixel.
  void paint(cairo_t* cr, double x, double y);

  /// A rectangle of whole pixels: columns [x0, x1), rows [y0, y1).
  struct PixelBox {
    int x0, y0, x1, y1;
  };

  /// As `paint`, but composited straight into the ARGB32 pixels of `target`
  /// (flushed by the caller, marked dirty afterwards): the same premultiplied
  /// "over" as Cairo's, without a call into it per marker. Only a marker whose
  /// image lies wholly inside `inside` is drawn; false (nothing drawn) otherwise.
  bool blend(unsigned char* target, int stride, const PixelBox& inside, double x, double y);

  /// How far the marker's image reaches from its centre, pixels.
  double reach() const { return static_cast<double>(std::max({ox_, oy_, w_ - ox_, h_ - oy_})); }

private:
  static constexpr int kPhases = 8;  // offsets per pixel, each way

  /// The image of the marker at phase (px, py), made on first use.
  cairo_pattern_t* pattern(int px, int py);
  /// Whole-pixel position and phase of a centre coordinate.
  static void split(double v, int& whole, int& phase);

  Path shape_;
  std::optional<Color> fill_;
  std::optional<Stroke> stroke_;
  double scale_;
  int ox_ = 0, oy_ = 0;                                    // the marker's centre in its image, phase 0
  int w_ = 0, h_ = 0;                                      // image size, pixels
  std::array<PatternHandle, kPhases * kPhases> patterns_;  // each holds its image
};

}  // namespace tessera::figure::detail
