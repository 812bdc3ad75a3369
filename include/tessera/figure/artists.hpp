#pragma once
/// \file
/// The artists of an axes as plain data: what each drawing call added, with
/// its data, colours and sizes resolved. Tests read them without rendering.
///
/// Units: line widths, marker sizes, font sizes and offsets in points
/// (1/72 inch); scatter marker areas in square points; x and y in data units
/// (days since 1970-01-01 on a date axis, see `date2num`).

#include <optional>
#include <string>
#include <vector>

#include "tessera/figure/color.hpp"
#include "tessera/figure/style.hpp"

namespace tessera::figure {

/// Coordinate systems of positions.
enum class Coords {
  Data,            ///< the axes' data coordinates
  AxesFraction,    ///< 0..1 across the axes box from its lower left corner
  FigureFraction,  ///< 0..1 across the figure from its lower left corner
  OffsetPoints,    ///< an offset in points from an anchor point (annotations)
};

/// Resolved text properties.
struct TextProps {
  std::vector<std::string> family;  ///< family names in order of preference ("serif" etc. are generic)
  double size = 10.0;               ///< points
  std::string weight = "normal";    ///< "normal", "bold", "light", ... or a number text "100".."900"
  std::string style = "normal";     ///< "normal", "italic" or "oblique"
  Color color{0, 0, 0, 1};
  std::optional<double> alpha;      ///< replaces the colour's alpha when set
  double rotation = 0.0;            ///< degrees, counter-clockwise
  std::string ha = "left";          ///< "left", "center", "right"
  std::string va = "baseline";      ///< "top", "center", "baseline", "bottom", "center_baseline"
};

/// Free text placed at (x, y) in `coords`.
struct Text {
  std::string text;  ///< may hold math text between "$" signs ("$ 10^{-3} $")
  double x = 0.0;
  double y = 0.0;
  Coords coords = Coords::Data;
  TextProps props;
  double zorder = 3.0;
  bool visible = true;
};

/// A polyline with optional markers. NaN in x or y breaks the line.
struct Line2D {
  std::vector<double> x;
  std::vector<double> y;
  Color color;
  double linewidth = 1.5;
  std::string linestyle = "-";   ///< "-", "--", "-.", ":" or "None"
  std::string marker = "None";   ///< marker code or "None"
  double markersize = 6.0;       ///< points (marker diameter)
  std::optional<Color> markerfacecolor;  ///< absent: the line colour
  std::optional<Color> markeredgecolor;  ///< absent: the line colour
  double markeredgewidth = 1.0;
  std::optional<double> alpha;
  std::string label;             ///< legend label; empty or starting with '_' has no entry
  double zorder = 2.0;
  bool visible = true;
  bool x_axes_fraction = false;  ///< x in axes fraction (horizontal lines across the axes)
};

/// Scattered markers (one per point); `sizes` holds one area per point or one for all.
struct PathCollection {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> sizes{36.0};  ///< marker areas, square points
  Color facecolor;
  std::optional<Color> edgecolor;   ///< absent: the face colour
  double linewidth = 1.0;
  std::string marker = "o";
  std::optional<double> alpha;
  std::string label;
  double zorder = 1.0;
};

/// A stem plot: a vertical line from `bottom` to each value, a marker line on
/// top and a base line along `bottom`.
struct StemContainer {
  Line2D markerline;             ///< markers at the values (marker "None": none drawn)
  std::vector<double> x;
  std::vector<double> y;
  double bottom = 0.0;
  Color stem_color;
  std::string stem_linestyle = "-";  ///< "None": no stems
  double stem_linewidth = 1.5;
  Line2D baseline;               ///< along y = bottom over the x range of the stems; linestyle "None": none
  std::string label;
};

/// One bar.
struct Rectangle {
  double x = 0.0;       ///< left edge, data units
  double y = 0.0;       ///< bottom, data units
  double width = 0.8;
  double height = 0.0;
};

/// Bars of one bar call.
struct BarContainer {
  std::vector<Rectangle> bars;
  Color facecolor;
  std::optional<Color> edgecolor;
  double linewidth = 0.0;
  std::optional<double> alpha;
  std::string label;
  double zorder = 1.0;
};

/// The area between a curve and a second curve or a level.
struct FillBetween {
  std::vector<double> x;
  std::vector<double> y1;
  std::vector<double> y2;  ///< same length as y1
  Color facecolor;
  std::optional<Color> edgecolor;
  double linewidth = 0.0;
  std::optional<double> alpha;
  std::string label;
  double zorder = 1.0;
};

/// Arrow of an annotation.
struct ArrowProps {
  std::string arrowstyle = "->";  ///< "->" (open head), "-|>" (filled head), "-" (no head)
  Color color{0, 0, 0, 1};
  double linewidth = 1.0;
  std::optional<double> alpha;
  double shrinkA = 2.0;  ///< points kept free at the text end
  double shrinkB = 2.0;  ///< points kept free at the point end
};

/// Text at `xytext` (in `textcoords`) about the point `xy` (in `xycoords`),
/// optionally with an arrow from the text to the point.
struct Annotation {
  std::string text;
  double x = 0.0;        ///< the point, in `xycoords`
  double y = 0.0;
  Coords xycoords = Coords::Data;
  double xytext_x = 0.0; ///< text position, in `textcoords`
  double xytext_y = 0.0;
  Coords textcoords = Coords::Data;
  std::optional<ArrowProps> arrow;
  TextProps props;
  double zorder = 3.0;
};

/// A frame line of an axes ("left", "right", "bottom", "top").
struct Spine {
  bool visible = true;
  Color color{0, 0, 0, 1};
  double linewidth = 0.8;
};

/// One legend entry with the look of its artist.
struct LegendEntry {
  enum class Kind { Line, Markers, Patch };
  Kind kind = Kind::Line;
  std::string label;
  Color color;
  double linewidth = 1.5;
  std::string linestyle = "-";
  std::string marker = "None";
  double markersize = 6.0;
  std::optional<double> alpha;
};

/// A legend of an axes.
struct Legend {
  std::vector<LegendEntry> entries;
  std::string title;
  std::string loc = "best";   ///< "best", "upper right", "upper left", "lower left", "lower right",
                              ///< "right", "center left", "center right", "lower center",
                              ///< "upper center", "center"
  TextProps text_props;       ///< entry text
  TextProps title_props;
  double framealpha = 0.8;
  bool frameon = true;
  bool fancybox = true;       ///< rounded frame corners
  Color facecolor{1, 1, 1, 1};
  Color edgecolor{0.8, 0.8, 0.8, 1};
  int ncol = 1;
};

/// Grid lines at the major ticks.
struct GridLines {
  bool x = false;  ///< lines at the x ticks
  bool y = false;  ///< lines at the y ticks
  Color color{0.690196, 0.690196, 0.690196, 1};
  double linewidth = 0.8;
  std::string linestyle = "-";
  std::optional<double> alpha;
};

}  // namespace tessera::figure
