#pragma once
/// \file
/// Colours of the figure engine: colour texts ("red", "C1", "#1f77b4", "0.8",
/// "k"), the default ten-colour cycle, the "viridis" colour map, and line
/// format texts such as "b-", "r--o" or "k:".

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "tessera/visibility/figure.hpp"

namespace tessera::figure {

/// A colour with straight (not premultiplied) components in 0..1.
struct Color {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
  double a = 1.0;

  /// The colour with its alpha replaced by `alpha` (0..1).
  constexpr Color with_alpha(double alpha) const noexcept { return {r, g, b, alpha}; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

/// The colour written in `text`: a CSS/X11 colour name ("red", "gray",
/// "steelblue"; case-insensitive), a single-letter code (b g r c m y k w),
/// a cycle reference "C0".."C9" (the default cycle), "#rgb", "#rgba",
/// "#rrggbb" or "#rrggbbaa", or a grey level "0".."1" ("0.8").
/// \throws ValueError "Invalid RGBA argument: '<text>'" for anything else.
TESSERA_FIGURE_API Color to_rgba(std::string_view text);

/// Like `to_rgba`, but the alpha is replaced by `alpha` (0..1).
TESSERA_FIGURE_API Color to_rgba(std::string_view text, double alpha);

/// True when `text` is a colour `to_rgba` accepts.
TESSERA_FIGURE_API bool is_color_like(std::string_view text) noexcept;

/// "#rrggbb" (or "#rrggbbaa" when `keep_alpha` and alpha < 1) of `c`.
TESSERA_FIGURE_API std::string to_hex(const Color& c, bool keep_alpha = false);

/// The ten colours of the default colour cycle as hex texts ("#1f77b4", ...).
TESSERA_FIGURE_API const std::array<std::string, 10>& default_color_cycle();

/// Colour `i` of the default cycle, wrapping around (colour 10 is colour 0).
TESSERA_FIGURE_API Color cycle_color(std::size_t i);

/// The "viridis" colour map: 256 entries from dark purple (0) to yellow (1).
/// `x` is clipped to 0..1 and picks entry floor(x * 256) (1.0 is the last),
/// as a listed colour map does. NaN gives transparent black.
TESSERA_FIGURE_API Color viridis(double x);

/// Entry `i` (0..255) of the "viridis" table. \throws ValueError out of range.
TESSERA_FIGURE_API Color viridis_entry(int i);

/// A line format text split into its parts ("r--o": colour "r", line style
/// "--", marker "o"). An absent part is empty in the result. A format of
/// only blanks (" ") means "draw nothing": line style and marker "None".
struct LineFormat {
  std::optional<std::string> color;      ///< colour text, as accepted by `to_rgba`
  std::optional<std::string> linestyle;  ///< "-", "--", "-.", ":" or "None"
  std::optional<std::string> marker;     ///< one marker code ("o", ".", "s", ...) or "None"

  friend bool operator==(const LineFormat&, const LineFormat&) = default;
};

/// Splits a line format text. Colours may be a single letter or "C0".."C9";
/// line styles "-", "--", "-.", ":"; markers . , o v ^ < > 1 2 3 4 8 s p * h H + x D d | _.
/// \throws ValueError naming the text and the character that is not understood,
/// or a part given twice ("'r--b': two color symbols").
TESSERA_FIGURE_API LineFormat parse_line_format(std::string_view fmt);

/// The canonical short line style of a name or code: "-"/"solid", "--"/"dashed",
/// "-."/"dashdot", ":"/"dotted", "None"/"none"/""/" " (no line).
/// \throws ValueError for any other text.
TESSERA_FIGURE_API std::string normalize_linestyle(std::string_view style);

/// True for a marker code the engine can draw (see `parse_line_format`), or
/// "None"/""/" " for no marker.
TESSERA_FIGURE_API bool is_marker(std::string_view marker) noexcept;

}  // namespace tessera::figure
