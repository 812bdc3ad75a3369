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
#include "tessera/figure/defaults.hpp"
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
  std::vector<std::string> family;            ///< family names in order of preference ("serif" etc. are generic)
  double size = defaults::kFontSize;          ///< points
  std::string weight{defaults::kFontWeight};  ///< "normal", "bold", "light", ... or a number text "100".."900"
  std::string style{defaults::kFontStyle};    ///< "normal", "italic" or "oblique"
  Color color = defaults::kBlack.rgba;        ///< text colour
  std::optional<double> alpha;                ///< replaces the colour's alpha when set
  double rotation = 0.0;                      ///< degrees, counter-clockwise
  std::string ha = "left";                    ///< "left", "center", "right"
  std::string va = "baseline";                ///< "top", "center", "baseline", "bottom", "center_baseline"
};

/// Free text placed at (x, y) in `coords`.
struct Text {
  std::string text;                       ///< may hold math text between "$" signs ("$ 10^{-3} $")
  double x = 0.0;                         ///< anchor, in `coords`
  double y = 0.0;                         ///< anchor, in `coords`
  Coords coords = Coords::Data;           ///< coordinate system of (x, y)
  TextProps props;                        ///< font, colour, rotation and alignment about the anchor
  double zorder = defaults::kTextZorder;  ///< drawing order among the axes' artists
  bool visible = true;                    ///< false: not drawn
};

/// A polyline with optional markers. NaN in x or y breaks the line.
struct Line2D {
  std::vector<double> x;                                ///< data units (axes fraction when `x_axes_fraction`)
  std::vector<double> y;                                ///< data units, as many as x
  Color color;                                          ///< line and (by default) marker colour
  double linewidth = defaults::kLineWidth;              ///< points; 0 draws no line
  std::string linestyle{defaults::kLineStyle};          ///< "-", "--", "-.", ":" or "None"
  std::string marker{defaults::kNoMarker};              ///< marker code or "None"
  double markersize = defaults::kMarkerSize;            ///< points (marker diameter)
  std::optional<Color> markerfacecolor;                 ///< absent: the line colour
  std::optional<Color> markeredgecolor;                 ///< absent: the line colour
  double markeredgewidth = defaults::kMarkerEdgeWidth;  ///< points
  std::optional<double> alpha;                          ///< replaces the colours' alpha when set
  std::string label;                                    ///< legend label; empty or starting with '_' has no entry
  double zorder = defaults::kLineZorder;                ///< drawing order among the axes' artists
  bool visible = true;                                  ///< false: not drawn (still counts for the data limits)
  bool x_axes_fraction = false;                         ///< x in axes fraction (horizontal lines across the axes)
};

/// Scattered markers (one per point); `sizes` holds one area per point or one for all.
struct PathCollection {
  std::vector<double> x;                              ///< data units
  std::vector<double> y;                              ///< data units, as many as x
  std::vector<double> sizes{defaults::kScatterArea};  ///< marker areas, square points
  Color facecolor;                                    ///< marker fill
  std::optional<Color> edgecolor;                     ///< absent: the face colour
  double linewidth = defaults::kScatterEdgeWidth;     ///< marker edge, points
  std::string marker{defaults::kScatterMarker};       ///< marker code
  std::optional<double> alpha;                        ///< replaces the colours' alpha when set
  std::string label;                                  ///< legend label (see `Line2D::label`)
  double zorder = defaults::kPatchZorder;             ///< drawing order among the axes' artists
};

/// A stem plot: a vertical line from `bottom` to each value, a marker line on
/// top and a base line along `bottom`.
struct StemContainer {
  Line2D markerline;                                 ///< markers at the values (marker "None": none drawn)
  std::vector<double> x;                             ///< data units
  std::vector<double> y;                             ///< data units, as many as x
  double bottom = 0.0;                               ///< where the stems start, data units
  Color stem_color;                                  ///< colour of the stems
  std::string stem_linestyle{defaults::kLineStyle};  ///< "None": no stems
  double stem_linewidth = defaults::kLineWidth;      ///< points
  Line2D baseline;    ///< along y = bottom over the x range of the stems; linestyle "None": none
  std::string label;  ///< legend label (see `Line2D::label`)
};

/// One bar.
struct Rectangle {
  double x = 0.0;                      ///< left edge, data units
  double y = 0.0;                      ///< bottom, data units
  double width = defaults::kBarWidth;  ///< data units
  double height = 0.0;                 ///< data units, negative downwards; NaN draws nothing
};

/// Bars of one bar call.
struct BarContainer {
  std::vector<Rectangle> bars;                   ///< one per value
  Color facecolor;                               ///< bar fill
  std::optional<Color> edgecolor;                ///< absent: no outline
  double linewidth = defaults::kPatchEdgeWidth;  ///< outline, points
  std::optional<double> alpha;                   ///< replaces the colours' alpha when set
  std::string label;                             ///< legend label (see `Line2D::label`)
  double zorder = defaults::kPatchZorder;        ///< drawing order among the axes' artists
};

/// The area between a curve and a second curve or a level.
struct FillBetween {
  std::vector<double> x;                         ///< data units
  std::vector<double> y1;                        ///< the first curve, as many as x
  std::vector<double> y2;                        ///< the second curve, same length as y1
  Color facecolor;                               ///< fill
  std::optional<Color> edgecolor;                ///< absent: no outline
  double linewidth = defaults::kPatchEdgeWidth;  ///< outline, points
  std::optional<double> alpha;                   ///< replaces the colours' alpha when set
  std::string label;                             ///< legend label (see `Line2D::label`)
  double zorder = defaults::kPatchZorder;        ///< drawing order among the axes' artists
};

/// Arrow of an annotation.
struct ArrowProps {
  std::string arrowstyle{defaults::kArrowStyle};  ///< "->" (open head), "-|>" (filled head), "-" (no head),
                                                  ///< "<-" and "<->" (heads at the text end)
  Color color = defaults::kBlack.rgba;            ///< line and head
  double linewidth = defaults::kArrowLineWidth;   ///< points
  std::optional<double> alpha;                    ///< replaces the colour's alpha when set
  double shrinkA = defaults::kArrowShrink;        ///< points kept free at the text end
  double shrinkB = defaults::kArrowShrink;        ///< points kept free at the point end
};

/// Text at `xytext` (in `textcoords`) about the point `xy` (in `xycoords`),
/// optionally with an arrow from the text to the point.
struct Annotation {
  std::string text;                       ///< as `Text::text`
  double x = 0.0;                         ///< the point, in `xycoords`
  double y = 0.0;                         ///< the point, in `xycoords`
  Coords xycoords = Coords::Data;         ///< coordinate system of the point
  double xytext_x = 0.0;                  ///< text position, in `textcoords`
  double xytext_y = 0.0;                  ///< text position, in `textcoords`
  Coords textcoords = Coords::Data;       ///< coordinate system of the text position
  std::optional<ArrowProps> arrow;        ///< absent: no arrow
  TextProps props;                        ///< font, colour and alignment of the text
  double zorder = defaults::kTextZorder;  ///< drawing order among the axes' artists
};

/// A frame line of an axes ("left", "right", "bottom", "top").
struct Spine {
  bool visible = true;                          ///< false: not drawn
  Color color = defaults::kBlack.rgba;          ///< line colour
  double linewidth = defaults::kAxesLineWidth;  ///< points
};

/// One legend entry with the look of its artist.
struct LegendEntry {
  /// How the entry's sample is drawn: a line (with its markers), a marker, a patch.
  enum class Kind { Line, Markers, Patch };
  Kind kind = Kind::Line;                       ///< the kind of sample
  std::string label;                            ///< the text beside the sample
  Color color;                                  ///< sample colour
  double linewidth = defaults::kLineWidth;      ///< points (lines)
  std::string linestyle{defaults::kLineStyle};  ///< lines
  std::string marker{defaults::kNoMarker};      ///< lines and markers
  double markersize = defaults::kMarkerSize;    ///< points, diameter
  std::optional<double> alpha;                  ///< replaces the colour's alpha when set
};

/// A legend of an axes.
struct Legend {
  std::vector<LegendEntry> entries;       ///< in drawing order of their artists
  std::string title;                      ///< "" for none
  std::string loc{defaults::kLegendLoc};  ///< "best", "upper right", "upper left", "lower left", "lower right",
                                          ///< "right", "center left", "center right", "lower center",
                                          ///< "upper center", "center"
  TextProps text_props;                   ///< entry text
  TextProps title_props;                  ///< title text
  double framealpha = defaults::kLegendFrameAlpha;    ///< frame opacity, 0..1
  bool frameon = true;                                ///< false: no frame
  bool fancybox = true;                               ///< rounded frame corners
  Color facecolor = defaults::kWhite.rgba;            ///< frame fill
  Color edgecolor = defaults::kLegendEdgeColor.rgba;  ///< frame line
  int ncol = 1;                                       ///< columns of entries, filled top to bottom
};

/// Grid lines at the major ticks.
struct GridLines {
  bool x = false;                                   ///< lines at the x ticks
  bool y = false;                                   ///< lines at the y ticks
  Color color = defaults::kGridColor.rgba;          ///< line colour
  double linewidth = defaults::kGridLineWidth;      ///< points
  std::string linestyle{defaults::kGridLineStyle};  ///< "-", "--", "-.", ":"
  std::optional<double> alpha;                      ///< replaces the colour's alpha when set
};

}  // namespace tessera::figure
