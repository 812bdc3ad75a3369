#pragma once
// The drawing surface the renderer draws on: points, y downwards, origin at
// the top left of the figure. Implementations: Cairo (PNG, PDF, PS, SVG with
// text as paths), an SVG writer that keeps text as text, and a box collector
// for tight bounding boxes.

#include <cairo.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "path.hpp"
#include "tessera/figure/color.hpp"
#include "text_engine.hpp"

namespace tessera::figure::detail {

enum class Cap { Butt, Round, Square };

struct Stroke {
  Color color;
  double width = 1.0;
  std::vector<double> dashes;  // on/off lengths in points; empty: solid
  Cap cap = Cap::Butt;
  bool round_join = true;
};

class Canvas {
public:
  virtual ~Canvas() = default;
  /// Pixels per point on raster surfaces, 0 on vector surfaces.
  virtual double raster_scale() const { return 0.0; }
  virtual void push_clip(double x, double y, double w, double h) = 0;
  virtual void pop_clip() = 0;
  virtual void draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) = 0;
  /// The marker `shape` (a path about the origin, points) centred at each
  /// (x, y) pair of `centres`, filled with `fill` when set and then outlined
  /// with `stroke` when set, one marker after the other: overlapping
  /// translucent markers darken each other. Draws each as a path.
  virtual void draw_markers(const Path& shape, std::span<const double> centres, const std::optional<Color>& fill,
                            const Stroke* stroke);
  /// Text with its layout's top-left corner at (x, y), turned `degrees`
  /// counter-clockwise about that corner.
  virtual void draw_text(const TextLayout& layout, double x, double y, double degrees, const Color& color) = 0;
};

/// Draws on a Cairo context whose user space is already in points.
class CairoCanvas : public Canvas {
public:
  CairoCanvas(cairo_t* cr, double raster_scale) : cr_(cr), scale_(raster_scale) {}
  double raster_scale() const override { return scale_; }
  void push_clip(double x, double y, double w, double h) override;
  void pop_clip() override;
  void draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) override;
  /// On a raster, many markers are stamped: drawn once per eighth-pixel
  /// offset into a small image that is then painted at each centre.
  void draw_markers(const Path& shape, std::span<const double> centres, const std::optional<Color>& fill,
                    const Stroke* stroke) override;
  void draw_text(const TextLayout& layout, double x, double y, double degrees, const Color& color) override;

private:
  static constexpr std::size_t kStrokeBatch = 32;
  /// Fewer markers than this are drawn as paths: a stamp costs a few markers to make.
  static constexpr std::size_t kStampFrom = 16;
  void stroke_in_batches(const Path& path, const Stroke& stroke);
  cairo_t* cr_;
  double scale_;
};

/// Collects the union of what is drawn (strokes widened, text ink), clipped.
class BoxCanvas : public Canvas {
public:
  // Long lines may be thinned per point-wide column: their extents stay the same.
  double raster_scale() const override { return 1.0; }
  void push_clip(double x, double y, double w, double h) override;
  void pop_clip() override;
  void draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) override;
  void draw_text(const TextLayout& layout, double x, double y, double degrees, const Color& color) override;
  bool empty() const { return x0_ > x1_; }
  double x0_ = 1e300, y0_ = 1e300, x1_ = -1e300, y1_ = -1e300;

private:
  void add(double ax0, double ay0, double ax1, double ay1);
  struct Clip {
    double x0, y0, x1, y1;
  };
  std::vector<Clip> clips_;
};

/// Appends bytes somewhere (a string, a file).
class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringSink : public ByteSink {
public:
  void write(std::string_view bytes) override { out.append(bytes); }
  std::string out;
};

/// An SVG document writer whose text stays <text>.
class SvgCanvas : public Canvas {
public:
  SvgCanvas(ByteSink& sink, double width_pt, double height_pt);
  void push_clip(double x, double y, double w, double h) override;
  void pop_clip() override;
  void draw_path(const Path& path, const std::optional<Color>& fill, const Stroke* stroke) override;
  void draw_text(const TextLayout& layout, double x, double y, double degrees, const Color& color) override;
  /// Writes the closing tags; the document is complete afterwards.
  void finish();

private:
  ByteSink& sink_;
  int clip_id_ = 0;
  int depth_ = 0;
  bool finished_ = false;
};

}  // namespace tessera::figure::detail
