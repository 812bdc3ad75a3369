#pragma once
// Internals shared by the model and the renderer.

#include <string>
#include <string_view>
#include <vector>

#include "tessera/figure/artists.hpp"
#include "tessera/figure/options.hpp"
#include "tessera/figure/style.hpp"

namespace tessera::figure::detail {

/// Kinds of artists in an axes' drawing order.
enum ArtistKind : int { kLine, kCollection, kStem, kBar, kFill, kText, kAnnotation };

/// Font size of a number or a relative size name ("large") against `base`.
double font_size_value(const StyleValue& v, double base);
/// Size of the style key `key` (number or relative name) against "font.size".
double style_size(const StyleTable& style, std::string_view key);

/// Text properties of the style's defaults.
TextProps default_text_props(const StyleTable& style);
/// Applies a font description ("family", "size", "weight", "style", "color").
void apply_font(TextProps& p, const FontProperties& font, const StyleTable& style);
/// Applies text drawing options (names listed for text in `DrawOptions`).
void apply_text_options(TextProps& p, const DrawOptions& opts, const StyleTable& style, std::string_view call);

/// The family list of `p` with the generic names expanded by the style.
std::vector<std::string> resolve_families(const std::vector<std::string>& family, const StyleTable& style);

/// `s` with the five XML special characters escaped: for SVG text and Pango markup alike.
inline std::string xml_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tessera::figure::detail
