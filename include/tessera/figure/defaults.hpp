#pragma once
/// \file
/// The built-in defaults of the figure engine, in one place: the style table
/// starts from them, the artists' fields are initialised with them and the
/// drawing calls fall back to them.
///
/// Lengths are in points (1/72 inch), marker areas in square points, figure
/// sizes in inches, bar widths in data units.

#include <string_view>

#include "tessera/figure/color.hpp"

namespace tessera::figure::defaults {

/// A default colour both as the style table writes it and as components
/// (the two always name the same colour).
struct NamedColor {
  std::string_view text;  ///< as accepted by `to_rgba`
  Color rgba;             ///< the same colour
};

// ---- colours -------------------------------------------------------------
inline constexpr NamedColor kBlack{"black", {0, 0, 0, 1}};  ///< text, spines, ticks
inline constexpr NamedColor kWhite{"white", {1, 1, 1, 1}};  ///< figure, axes and legend faces
/// Grid lines ("grid.color").
inline constexpr NamedColor kGridColor{"#b0b0b0", {176 / 255.0, 176 / 255.0, 176 / 255.0, 1}};
/// Legend frame ("legend.edgecolor").
inline constexpr NamedColor kLegendEdgeColor{"0.8", {0.8, 0.8, 0.8, 1}};

// ---- lines and markers ---------------------------------------------------
inline constexpr double kLineWidth = 1.5;                ///< "lines.linewidth"
inline constexpr std::string_view kLineStyle = "-";      ///< "lines.linestyle"
inline constexpr std::string_view kNoMarker = "None";    ///< "lines.marker": lines carry no markers
inline constexpr double kMarkerSize = 6.0;               ///< "lines.markersize": marker diameter
inline constexpr double kMarkerEdgeWidth = 1.0;          ///< "lines.markeredgewidth"
inline constexpr std::string_view kScatterMarker = "o";  ///< "scatter.marker"
/// Scatter marker area, square points: the line marker's diameter squared.
inline constexpr double kScatterArea = kMarkerSize * kMarkerSize;
inline constexpr double kScatterEdgeWidth = 1.0;              ///< edge of scatter markers
inline constexpr std::string_view kStemLineFormat = "C0-";    ///< `stem`: the stems
inline constexpr std::string_view kStemMarkerFormat = "C0o";  ///< `stem`: the markers
inline constexpr std::string_view kStemBaseFormat = "C3-";    ///< `stem`: the base line

// ---- patches (bars, fills) -----------------------------------------------
inline constexpr double kBarWidth = 0.8;        ///< data units
inline constexpr double kPatchEdgeWidth = 0.0;  ///< no edge unless asked for

// ---- drawing order: higher draws later -----------------------------------
inline constexpr double kPatchZorder = 1.0;  ///< bars, fills and scatter markers
inline constexpr double kLineZorder = 2.0;   ///< lines and stems
inline constexpr double kTextZorder = 3.0;   ///< texts and annotations

// ---- text ----------------------------------------------------------------
inline constexpr double kFontSize = 10.0;                  ///< "font.size"
inline constexpr std::string_view kFontWeight = "normal";  ///< "font.weight"
inline constexpr std::string_view kFontStyle = "normal";   ///< "font.style"

// ---- axes, ticks and labels ----------------------------------------------
inline constexpr double kAxesLineWidth = 0.8;              ///< spines ("axes.linewidth")
inline constexpr std::string_view kTickDirection = "out";  ///< "xtick.direction", "ytick.direction"
inline constexpr double kTickSize = 3.5;                   ///< major tick length
inline constexpr double kTickWidth = 0.8;                  ///< major tick line width
inline constexpr double kTickPad = 3.5;                    ///< gap between tick and label
inline constexpr double kLabelPad = 4.0;                   ///< gap between tick labels and axis label
inline constexpr double kTitlePad = 6.0;                   ///< gap between axes and title
inline constexpr double kMargin = 0.05;                    ///< data margins, fraction of the data range

// ---- grid ----------------------------------------------------------------
inline constexpr double kGridLineWidth = 0.8;            ///< "grid.linewidth"
inline constexpr std::string_view kGridLineStyle = "-";  ///< "grid.linestyle"
inline constexpr double kGridAlpha = 1.0;                ///< "grid.alpha"

// ---- legend --------------------------------------------------------------
inline constexpr std::string_view kLegendLoc = "best";  ///< "legend.loc"
inline constexpr double kLegendFrameAlpha = 0.8;        ///< "legend.framealpha"

// ---- annotation arrows ---------------------------------------------------
inline constexpr std::string_view kArrowStyle = "->";
inline constexpr double kArrowLineWidth = 1.0;
inline constexpr double kArrowShrink = 2.0;  ///< points kept free at either end

// ---- figure and output ---------------------------------------------------
inline constexpr double kFigureWidth = 6.4;     ///< inches ("figure.figsize")
inline constexpr double kFigureHeight = 4.8;    ///< inches
inline constexpr double kDpi = 100.0;           ///< "figure.dpi"
inline constexpr double kSubplotLeft = 0.125;   ///< subplot area, figure fraction ("figure.subplot.left")
inline constexpr double kSubplotRight = 0.9;    ///< "figure.subplot.right"
inline constexpr double kSubplotBottom = 0.11;  ///< "figure.subplot.bottom"
inline constexpr double kSubplotTop = 0.88;     ///< "figure.subplot.top"
/// Space between stacked panels, fraction of the mean panel height ("figure.subplot.hspace").
inline constexpr double kHspace = 0.2;
/// Room around a tight bounding box, inches ("savefig.pad_inches").
inline constexpr double kPadInches = 0.1;

}  // namespace tessera::figure::defaults
