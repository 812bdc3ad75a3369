#pragma once
// Text properties from the style, font descriptions and text options.

#include <string>
#include <string_view>
#include <vector>

#include "tessera/figure/artists.hpp"
#include "tessera/figure/options.hpp"
#include "tessera/figure/style.hpp"

namespace tessera::figure::detail {

/// Font size of a number or a relative size name ("large") against `base`.
/// \throws ValueError for an unknown name, TypeError for a flag or a list.
double font_size_value(const StyleValue& v, double base);
/// Size of the style key `key` (number or relative name) against "font.size".
double style_size(const StyleTable& style, std::string_view key);

/// Text properties of the style's defaults.
TextProps default_text_props(const StyleTable& style);
/// Applies a font description ("family", "size", "weight", "style", "color").
/// \throws TypeError for another key or a value of the wrong kind.
void apply_font(TextProps& p, const FontProperties& font, const StyleTable& style);
/// Applies text drawing options (the text names of `DrawOptions`), checked
/// against them for the call `call`.
void apply_text_options(TextProps& p, const DrawOptions& opts, const StyleTable& style, std::string_view call);

/// The family list with the generic names ("serif", "sans-serif",
/// "monospace") expanded by the style's lists.
std::vector<std::string> resolve_families(const std::vector<std::string>& family, const StyleTable& style);

}  // namespace tessera::figure::detail
