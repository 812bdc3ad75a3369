/*
 * Turns colour strings into Color values and back into hex text, holds the default colour cycle
 * and a 256-entry viridis table, and checks marker, line-style and format strings. Every colour
 * parse goes through parse_color, which tries these forms in order: one-letter shorthands, '#'
 * hex, 'C' plus a digit for a cycle entry, a decimal grey level, then a case-insensitive name
 * lookup. to_rgba throws ValueError when parsing fails and is_color_like returns false. The cycle
 * and the viridis table are function-local statics built on first use, and viridis and
 * viridis_entry read the same table. kMarkerChars is shared by is_marker and parse_line_format.
 */
#include "tessera/figure/color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"

namespace tessera::figure {
namespace {

// Entry of the name table: a lowercase name and its colour packed as 0xRRGGBB.
struct NamedColor {
  const char* name;
  unsigned rgb;
};

// CSS/X11 colour names, sorted for binary search.
constexpr NamedColor kCssColors[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tab:blue", 0x1F77B4},
    {"tab:brown", 0x8C564B},
    {"tab:cyan", 0x17BECF},
    {"tab:gray", 0x7F7F7F},
    {"tab:green", 0x2CA02C},
    {"tab:grey", 0x7F7F7F},
    {"tab:olive", 0xBCBD22},
    {"tab:orange", 0xFF7F0E},
    {"tab:pink", 0xE377C2},
    {"tab:purple", 0x9467BD},
    {"tab:red", 0xD62728},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// Takes each byte of 0xRRGGBB as a channel over 255, with full opacity: 0xFF8000 gives (1, 128/255
// ≈ 0.502, 0, 1).
constexpr Color from_rgb(unsigned rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

// Returns -1 for anything that is not a hex digit, which parse_hex treats as failure.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// h is the text after '#'. The 3- and 4-digit forms repeat each digit, which is d × 17 (d·16 + d):
// "f80" gives (255, 136, 0)/255 ≈ (1, 0.533, 0). The fourth digit, or the seventh and eighth, give
// alpha; otherwise alpha is 1. Any other length, or a non-hex digit, yields nullopt.
std::optional<Color> parse_hex(std::string_view h) {
  if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return std::nullopt;
  int d[8] = {};
  for (std::size_t i = 0; i < h.size(); ++i)
    if ((d[i] = hex_digit(h[i])) < 0) return std::nullopt;
  if (h.size() <= 4) {
    const double a = h.size() == 4 ? d[3] * 17 / 255.0 : 1.0;
    return Color{d[0] * 17 / 255.0, d[1] * 17 / 255.0, d[2] * 17 / 255.0, a};
  }
  const double a = h.size() == 8 ? (d[6] * 16 + d[7]) / 255.0 : 1.0;
  return Color{(d[0] * 16 + d[1]) / 255.0, (d[2] * 16 + d[3]) / 255.0, (d[4] * 16 + d[5]) / 255.0, a};
}

std::optional<Color> parse_color(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // One-letter shorthands are tried first, so "b" is blue here rather than a name lookup. A lone
  // digit falls through to the grey-level branch below, so "1" is white.
  if (text.size() == 1) {
    switch (text[0]) {
      case 'b': return Color{0, 0, 1, 1};
      case 'g': return Color{0, 0.5, 0, 1};
      case 'r': return Color{1, 0, 0, 1};
      case 'c': return Color{0, 0.75, 0.75, 1};
      case 'm': return Color{0.75, 0, 0.75, 1};
      case 'y': return Color{0.75, 0.75, 0, 1};
      case 'k': return Color{0, 0, 0, 1};
      case 'w': return Color{1, 1, 1, 1};
      default: break;
    }
  }
  if (text[0] == '#') return parse_hex(text.substr(1));
  // "C0" to "C9" index the default cycle. "C10" is longer than two characters, reaches the name
  // lookup and fails there.
  if (text.size() == 2 && text[0] == 'C' && text[1] >= '0' && text[1] <= '9')
    return cycle_color(static_cast<std::size_t>(text[1] - '0'));
  // A leading digit or '.' means a grey level: "0.25" gives (0.25, 0.25, 0.25, 1), and ".5" works
  // too. NaN and values outside 0..1 are rejected.
  if ((text[0] >= '0' && text[0] <= '9') || text[0] == '.') {
    const double g = parse_decimal(text);
    if (std::isnan(g) || g < 0.0 || g > 1.0) return std::nullopt;
    return Color{g, g, g, 1};
  }
  // Names match in any case, so "Red" and "RED" are both looked up as "red".
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // lower_bound needs kCssColors sorted in plain byte order, since the comparator is
  // std::string::compare. For example, "tab:blue" must sit after "steelblue" and before "tan",
  // because ':' sorts before letters. An entry placed out of order can make other names
  // unfindable.
  const auto* end = std::end(kCssColors);
  const auto* it = std::lower_bound(std::begin(kCssColors), end, lower,
                                    [](const NamedColor& n, const std::string& s) { return s.compare(n.name) > 0; });
  if (it != end && lower == it->name) return from_rgb(it->rgb);
  return std::nullopt;
}

}  // namespace

// The ValueError message quotes the whole input.
Color to_rgba(std::string_view text) {
  if (auto c = parse_color(text)) return *c;
  throw ValueError("Invalid RGBA argument: '" + std::string(text) + "'");
}

Color to_rgba(std::string_view text, double alpha) { return to_rgba(text).with_alpha(alpha); }

// The function is noexcept, so an exception escaping from parsing would end the program through
// std::terminate; any exception is turned into false instead.
bool is_color_like(std::string_view text) noexcept {
  try {
    return parse_color(text).has_value();
  } catch (...) {
    return false;
  }
}

// Each channel is clamped to 0..1, scaled to 255 and rounded half away from zero: 0.5 gives 127.5,
// which rounds to 128 and is written "80". An alpha byte is added only when keep_alpha is set and
// alpha is below 1, so opaque colours always come out as six digits. The buffer fits "#rrggbbaa"
// and its terminator.
std::string to_hex(const Color& c, bool keep_alpha) {
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  char buf[16];
  if (keep_alpha && c.a < 1.0)
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  else
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

// Built once on the first call and shared by every caller; parse_color reaches it through
// cycle_color.
const std::array<std::string, 10>& default_color_cycle() {
  static const std::array<std::string, 10> kCycle = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                                     "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
  return kCycle;
}

// The index wraps modulo 10, so 12 gives entry 2; substr(1) drops the '#' before parse_hex.
Color cycle_color(std::size_t i) { return *parse_hex(std::string_view(default_color_cycle()[i % 10]).substr(1)); }

namespace {

// Polynomial fit of the viridis map (CC0); within about 1 % of the published
// table at every entry.
Color viridis_poly(double t) {
  // Row i holds the coefficient of t^i, with one column each for red, green and blue. The loop
  // below evaluates each channel's degree-6 polynomial by Horner's rule from row 6 down to row 0.
  // It then clamps the result to 0..1, so each channel is a valid value whatever the fit gives.
  static constexpr double kCoefficients[7][3] = {
      {0.2777273272234177, 0.005407344544966578, 0.3340998053353061},
      {0.1050930431085774, 1.404613529898575, 1.384590162594685},
      {-0.3308618287255563, 0.214847559468213, 0.09509516302823659},
      {-4.634230498983486, -5.799100973351585, -19.33244095627987},
      {6.228269936347081, 14.17993336680509, 56.69055260068105},
      {4.776384997670288, -13.74514537774601, -65.35303263337234},
      {-5.435455855934631, 4.645852612178535, 26.3124352495832},
  };
  double out[3];
  for (int k = 0; k < 3; ++k) {
    double v = kCoefficients[6][k];
    for (int i = 5; i >= 0; --i) v = v * t + kCoefficients[i][k];
    out[k] = std::clamp(v, 0.0, 1.0);
  }
  return {out[0], out[1], out[2], 1.0};
}

const std::array<Color, 256>& viridis_table() {
  // Built once, on first use, by the immediately called lambda. Entry i samples the polynomial at
  // t = i/255, so entry 0 is t = 0 and entry 255 is t = 1.
  static const std::array<Color, 256> table = [] {
    std::array<Color, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = viridis_poly(i / 255.0);
    return t;
  }();
  return table;
}

}  // namespace

Color viridis_entry(int i) {
  // Unlike viridis, this throws on an out-of-range index rather than clamping it.
  if (i < 0 || i > 255) throw ValueError("viridis entry must be in 0..255, got " + std::to_string(i));
  return viridis_table()[static_cast<std::size_t>(i)];
}

Color viridis(double x) {
  // NaN maps to fully transparent black.
  if (std::isnan(x)) return {0, 0, 0, 0};
  // x is clamped to 0..1 and split into 256 equal bins: 0.5 gives floor(128) = 128. x = 1 gives
  // 256, which the outer clamp pulls back to 255.
  const int i = std::clamp(static_cast<int>(std::floor(std::clamp(x, 0.0, 1.0) * 256.0)), 0, 255);
  return viridis_table()[static_cast<std::size_t>(i)];
}

namespace {
constexpr std::string_view kMarkerChars = ".,ov^<>12348sp*hH+xDd|_";
}

bool is_marker(std::string_view marker) noexcept {
  // Empty, " ", "None" and "none" are accepted as meaning no marker. Otherwise only a single
  // character from kMarkerChars counts, so "oo" is rejected.
  if (marker.empty() || marker == " " || marker == "None" || marker == "none") return true;
  return marker.size() == 1 && kMarkerChars.find(marker[0]) != std::string_view::npos;
}

std::string normalize_linestyle(std::string_view s) {
  // Word and symbol forms both normalize to the symbol, and every spelling of "no line" becomes
  // "None"; anything else throws.
  if (s == "-" || s == "solid") return "-";
  if (s == "--" || s == "dashed") return "--";
  if (s == "-." || s == "dashdot") return "-.";
  if (s == ":" || s == "dotted") return ":";
  if (s.empty() || s == " " || s == "None" || s == "none") return "None";
  throw ValueError("'" + std::string(s) + "' is not a valid value for linestyle");
}

LineFormat parse_line_format(std::string_view fmt) {
  LineFormat out;
  // Builds the exception for the caller to throw, with the whole format string and the reason in
  // the message.
  auto bad = [&](const std::string& why) {
    return ValueError("'" + std::string(fmt) + "' is not a valid format string (" + why + ")");
  };
  // A non-empty string of only spaces means neither line nor marker. An empty string skips both
  // this test and the loop, so every field stays unset.
  if (!fmt.empty() && fmt.find_first_not_of(' ') == std::string_view::npos) {
    out.linestyle = "None";
    out.marker = "None";
    return out;
  }
  std::size_t i = 0;
  while (i < fmt.size()) {
    const char ch = fmt[i];
    // Two-character styles are tried before a single '-'; otherwise "--" would read as two dashes
    // and throw for two linestyle symbols.
    std::string_view two = fmt.substr(i, 2);
    if (two == "--" || two == "-.") {
      if (out.linestyle) throw bad("two linestyle symbols");
      out.linestyle = std::string(two);
      i += 2;
    } else if (ch == '-' || ch == ':') {
      if (out.linestyle) throw bad("two linestyle symbols");
      out.linestyle = std::string(1, ch);
      ++i;
    } else if (ch == 'C' && i + 1 < fmt.size() && fmt[i + 1] >= '0' && fmt[i + 1] <= '9') {
      if (out.color) throw bad("two color symbols");
      out.color = std::string(fmt.substr(i, 2));
      i += 2;
    } else if (std::string_view("bgrcmykw").find(ch) != std::string_view::npos) {
      if (out.color) throw bad("two color symbols");
      out.color = std::string(1, ch);
      ++i;
    } else if (kMarkerChars.find(ch) != std::string_view::npos) {
      if (out.marker) throw bad("two marker symbols");
      out.marker = std::string(1, ch);
      ++i;
    } else if (ch == ' ') {
      ++i;
    } else {
      throw bad(std::string("unrecognized character '") + ch + "'");
    }
  }
  // A marker without a line style means markers only.
  if (out.marker && !out.linestyle) out.linestyle = "None";
  return out;
}

}  // namespace tessera::figure
