#pragma once
// Every option name the drawing calls accept, written once, and the list of
// options each call takes. Look-ups and checks both read these, so a call
// never reads an option it does not accept, nor accepts one it ignores.

#include <string_view>

namespace tessera::figure::detail {

/// An option as the calls know it: its name and the alias some calls accept
/// for it ("c" for "color"). When both are given, the name wins.
struct Option {
  std::string_view name;
  std::string_view alias{};

  /// True when `key` is the name or the alias.
  constexpr bool named(std::string_view key) const { return key == name || (!alias.empty() && key == alias); }
};

// ---- colours and lines -----------------------------------------------------
inline constexpr Option kColor{"color", "c"};
/// "color" where a call takes no "c" (patches, grid, arrows, ticks).
inline constexpr Option kColorOnly{kColor.name};
inline constexpr Option kFaceColor{"facecolor"};
/// The face of bars and fills: "color", else "facecolor".
inline constexpr Option kPatchColor{kColor.name, kFaceColor.name};
inline constexpr Option kEdgeColor{"edgecolor"};
inline constexpr Option kEdgeColors{"edgecolors", kEdgeColor.name};
inline constexpr Option kLineWidth{"linewidth", "lw"};
inline constexpr Option kLineWidths{"linewidths"};
inline constexpr Option kLineStyle{"linestyle", "ls"};
inline constexpr Option kAlpha{"alpha"};
inline constexpr Option kLabel{"label"};
inline constexpr Option kZorder{"zorder"};
inline constexpr Option kVisible{"visible"};

// ---- markers ---------------------------------------------------------------
inline constexpr Option kMarker{"marker"};
inline constexpr Option kMarkerSize{"markersize", "ms"};
inline constexpr Option kMarkerFaceColor{"markerfacecolor", "mfc"};
inline constexpr Option kMarkerEdgeColor{"markeredgecolor", "mec"};
inline constexpr Option kMarkerEdgeWidth{"markeredgewidth", "mew"};
inline constexpr Option kScatterArea{"s"};

// ---- text (also the keys of a font description) ----------------------------
inline constexpr Option kFontSize{"fontsize", "size"};
inline constexpr Option kFontWeight{"fontweight", "weight"};
inline constexpr Option kFontStyle{"fontstyle", "style"};
inline constexpr Option kFontFamily{"fontfamily", "family"};
inline constexpr Option kRotation{"rotation"};
inline constexpr Option kHorizontalAlignment{"ha", "horizontalalignment"};
inline constexpr Option kVerticalAlignment{"va", "verticalalignment"};

// ---- annotation arrows -----------------------------------------------------
inline constexpr Option kArrowStyle{"arrowstyle"};
inline constexpr Option kShrinkA{"shrinkA"};
inline constexpr Option kShrinkB{"shrinkB"};

// ---- tick look -------------------------------------------------------------
inline constexpr Option kTickColors{"colors"};
inline constexpr Option kTickLabelColor{"labelcolor"};
inline constexpr Option kTickLabelSize{"labelsize"};
inline constexpr Option kTickDirection{"direction"};
inline constexpr Option kTickLength{"length"};
inline constexpr Option kTickWidth{"width"};
inline constexpr Option kLabelBottom{"labelbottom"};
inline constexpr Option kLabelLeft{"labelleft"};

// ---- what each call accepts ------------------------------------------------
inline constexpr Option kLineOptions[] = {kColor,           kLineWidth,  kLineStyle,       kAlpha,
                                          kMarker,          kMarkerSize, kMarkerFaceColor, kMarkerEdgeColor,
                                          kMarkerEdgeWidth, kLabel,      kZorder,          kVisible};
inline constexpr Option kScatterOptions[] = {kScatterArea, kColor,  kMarker,     kAlpha,
                                             kLabel,       kZorder, kLineWidths, kEdgeColors};
inline constexpr Option kPatchOptions[] = {kPatchColor, kEdgeColor, kLineWidth, kAlpha, kLabel, kZorder};
inline constexpr Option kTextOptions[] = {kColor, kFontSize, kFontWeight,          kFontStyle,         kFontFamily,
                                          kAlpha, kRotation, kHorizontalAlignment, kVerticalAlignment, kZorder};
inline constexpr Option kArrowOptions[] = {kArrowStyle, kColorOnly, kLineWidth, kAlpha, kShrinkA, kShrinkB};
inline constexpr Option kGridOptions[] = {kColorOnly, kLineStyle, kLineWidth, kAlpha};
inline constexpr Option kTickOptions[] = {kTickColors, kColorOnly, kTickLabelColor, kTickLabelSize, kTickDirection,
                                          kTickLength, kTickWidth, kRotation,       kLabelBottom,   kLabelLeft};

}  // namespace tessera::figure::detail
