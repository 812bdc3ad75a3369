#pragma once
// Text through Pango: font families with fall-back through a private
// fontconfig configuration, math text, measurement and drawing.

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cairo_handles.hpp"
#include "tessera/figure/artists.hpp"
#include "tessera/figure/style.hpp"
#include "tessera/visibility/figure.hpp"

namespace tessera::figure::detail {

/// A stretch of text with one look. Sizes are fractions of the text size,
/// rises fractions of it (positive up).
struct Run {
  std::string text;
  double scale = 1.0;
  double rise = 0.0;
  bool italic = false;
  bool math = false;
};

/// `text` split into runs: "$...$" is math text (spaces dropped, ^ and _
/// raise and lower the next group, letters italic, '-' a real minus, a few
/// backslash symbols). "\$" is a literal dollar.
TESSERA_FIGURE_API std::vector<Run> parse_text(std::string_view text);

/// A laid-out text with its extents in points, relative to the layout's
/// top-left corner.
class TextLayout {
public:
  TextLayout(const std::string& text, const TextProps& props, const StyleTable& style);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  PangoLayout* layout() const { return layout_.get(); }
  double width() const { return width_; }
  double height() const { return height_; }
  double baseline() const { return baseline_; }
  /// Ink rectangle (x, y, w, h).
  double ink_x = 0, ink_y = 0, ink_w = 0, ink_h = 0;
  const std::vector<Run>& runs() const { return runs_; }
  const TextProps& props() const { return props_; }
  /// The resolved family list, comma separated (as written to SVG).
  const std::string& families() const { return families_; }
  const std::string& math_family() const { return math_family_; }
  /// Numeric CSS weight (100..900).
  int weight() const { return weight_; }
  bool empty() const { return empty_; }
  /// Per line: x of its left edge and y of its baseline, from the layout origin.
  struct LineBox {
    double x = 0, baseline = 0;
    std::size_t first_run = 0, end_run = 0;
  };
  const std::vector<LineBox>& lines() const { return lines_; }

private:
  LayoutHandle layout_;
  double width_ = 0, height_ = 0, baseline_ = 0;
  std::vector<Run> runs_;
  std::vector<LineBox> lines_;
  TextProps props_;
  std::string families_;
  std::string math_family_;
  int weight_ = 400;
  bool empty_ = true;
};

/// The family of the font that draws the character `ch` for the family list
/// `families` (comma separated), after the fall-back rules.
TESSERA_FIGURE_API std::string font_for(const std::string& families, char32_t ch);

/// Draws `layout` with its top-left corner at the current point of `cr`.
void show_layout(cairo_t* cr, const TextLayout& layout);

}  // namespace tessera::figure::detail
