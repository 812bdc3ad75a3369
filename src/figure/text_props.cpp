// Text properties: style defaults, font descriptions, text options, families.

#include "text_props.hpp"

#include <cmath>
#include <utility>

#include "option_parsing.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"

namespace tessera::figure::detail {

namespace {

// A number is truncated to an int and turned into text, so 650.7 gives "650". Whether the weight
// is valid is checked later, by weight_number when a layout is built. Any other value kind is a
// TypeError.
std::string weight_text(const StyleValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const double* d = std::get_if<double>(&v)) return std::to_string(static_cast<int>(*d));
  throw TypeError("a font weight is a name or a number");
}

}  // namespace

// Numbers pass through unchecked. Size names scale base, so with base 10 "large" gives 12 and
// "xx-small" gives 5.79. Any other string is parsed as a decimal and must come out finite.
double font_size_value(const StyleValue& v, double base) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    static const std::pair<std::string_view, double> kScale[] = {
        {"xx-small", 0.579}, {"x-small", 0.694},  {"small", 0.833}, {"medium", 1.0},   {"large", 1.2},
        {"x-large", 1.44},   {"xx-large", 1.728}, {"larger", 1.2},  {"smaller", 0.833}};
    for (const auto& [name, k] : kScale)
      if (*s == name) return base * k;
    const double n = parse_decimal(*s);
    if (std::isfinite(n)) return n;
    throw ValueError("'" + *s + "' is not a valid font size");
  }
  throw TypeError("a font size is a number or a size name");
}

// Size names found under key are taken relative to the style's font.size.
double style_size(const StyleTable& style, std::string_view key) {
  return font_size_value(style.get(key), style.get_number("font.size"));
}

// A single family name becomes a one-element list; otherwise the value must hold a list.
// Alignment, rotation and alpha keep the TextProps defaults.
TextProps default_text_props(const StyleTable& style) {
  TextProps p;
  const StyleValue& fam = style.get("font.family");
  if (const auto* s = std::get_if<std::string>(&fam)) p.family = {*s};
  else
    p.family = std::get<std::vector<std::string>>(fam);
  p.size = style.get_number("font.size");
  p.weight = style.get_text("font.weight");
  p.style = style.get_text("font.style");
  p.color = to_rgba(style.get_text("text.color"));
  return p;
}

// Entries apply in order, with later ones winning. A size name is relative to the style's
// font.size, not to the size already in p. An unknown key throws after the earlier entries have
// already been applied.
void apply_font(TextProps& p, const FontProperties& font, const StyleTable& style) {
  for (const auto& [k, v] : font.entries()) {
    if (kFontFamily.named(k)) {
      if (const auto* s = std::get_if<std::string>(&v)) p.family = {*s};
      else if (const auto* l = std::get_if<std::vector<std::string>>(&v))
        p.family = *l;
      else
        throw TypeError("font family is a name or a list of names");
    } else if (kFontSize.named(k)) {
      p.size = font_size_value(v, style.get_number("font.size"));
    } else if (kFontWeight.named(k)) {
      p.weight = weight_text(v);
    } else if (kFontStyle.named(k)) {
      p.style = text_of(v, k);
    } else if (kColorOnly.named(k)) {
      p.color = to_rgba(text_of(v, k));
    } else {
      throw TypeError("unknown font property '" + k + "'");
    }
  }
}

void apply_text_options(TextProps& p, const DrawOptions& o, const StyleTable& style, std::string_view call) {
  // Unknown options are rejected before any field of p changes.
  check_options(o, call, kTextOptions);
  if (auto c = opt_color(o, kColor)) p.color = *c;
  if (const OptionValue* v = find_option(o, kFontSize)) p.size = font_size_value(*v, style.get_number("font.size"));
  if (const OptionValue* v = find_option(o, kFontWeight)) p.weight = weight_text(*v);
  if (auto s = opt_text(o, kFontStyle)) p.style = *s;
  if (const OptionValue* v = find_option(o, kFontFamily)) {
    if (const auto* l = std::get_if<std::vector<std::string>>(v)) p.family = *l;
    else
      p.family = {text_of(*v, kFontFamily.alias)};
  }
  if (auto a = opt_alpha(o)) p.alpha = a;
  if (const OptionValue* v = find_option(o, kRotation)) {
    // The string "vertical" means 90 degrees, and any other string means 0.
    if (const auto* s = std::get_if<std::string>(v)) p.rotation = *s == "vertical" ? 90.0 : 0.0;
    else
      p.rotation = number_of(*v, kRotation.name);
  }
  // Alignments are limited to the names that place() understands.
  if (auto s = opt_text(o, kHorizontalAlignment)) {
    if (*s != "left" && *s != "center" && *s != "right")
      throw ValueError("'" + *s + "' is not a valid value for horizontalalignment");
    p.ha = *s;
  }
  if (auto s = opt_text(o, kVerticalAlignment)) {
    if (*s != "top" && *s != "center" && *s != "bottom" && *s != "baseline" && *s != "center_baseline")
      throw ValueError("'" + *s + "' is not a valid value for verticalalignment");
    p.va = *s;
  }
}

// Each generic name expands to the style's list for it, skipping the generic itself, and is then
// followed by the generic, with "sans" written as "sans-serif". Other names pass through
// unchanged. Example: ["sans", "Foo"] with font.sans-serif = [A, B] gives [A, B, sans-serif, Foo].
// Empty input gives ["sans-serif"], and duplicates are kept.
std::vector<std::string> resolve_families(const std::vector<std::string>& family, const StyleTable& style) {
  std::vector<std::string> out;
  for (const auto& f : family) {
    std::string_view key;
    if (f == "serif") key = "font.serif";
    else if (f == "sans-serif" || f == "sans")
      key = "font.sans-serif";
    else if (f == "monospace")
      key = "font.monospace";
    if (key.empty()) {
      out.push_back(f);
      continue;
    }
    for (const auto& name : style.get_list(key))
      if (name != f) out.push_back(name);
    out.push_back(f == "sans" ? "sans-serif" : f);
  }
  if (out.empty()) out.push_back("sans-serif");
  return out;
}

}  // namespace tessera::figure::detail
