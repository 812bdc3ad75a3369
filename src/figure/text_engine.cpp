/*
 * Text layout runs through one Pango font map and context that are built on first use, with a
 * private fontconfig configuration, and shared for the rest of the process. Every Pango call in
 * this file takes the engine's mutex: layout building, font lookup and drawing. parse_text splits
 * a string into plain and math runs. TextLayout turns those runs into Pango markup over a font
 * description taken from the props, then records the logical and ink extents, the baselines and
 * the range of runs on each line. font_for reports which family draws a given character, and
 * show_layout draws a finished layout.
 */
#include "text_engine.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "cairo_handles.hpp"
#include "tessera/core/errors.hpp"
#include "text_props.hpp"
#include "xml_escape.hpp"

namespace tessera::figure::detail {
namespace {

// Families that Windows machines have and these machines lack, sent to the
// installed CJK fonts of the same kind (serif stays serif). Loaded ahead of the
// system configuration so the aliases win over the generic fall-back.
constexpr const char* kFontConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>STSong</family>
    <prefer><family>Noto Serif CJK SC</family><family>AR PL UMing CN</family></prefer></alias>
  <alias binding="strong"><family>SimSun</family>
    <prefer><family>Noto Serif CJK SC</family><family>AR PL UMing CN</family></prefer></alias>
  <alias binding="strong"><family>FangSong</family>
    <prefer><family>Noto Serif CJK SC</family><family>AR PL UMing CN</family></prefer></alias>
  <alias binding="strong"><family>SimHei</family>
    <prefer><family>Noto Sans CJK SC</family></prefer></alias>
  <alias binding="strong"><family>DengXian</family>
    <prefer><family>Noto Sans CJK SC</family></prefer></alias>
  <alias binding="strong"><family>Microsoft YaHei</family>
    <prefer><family>Noto Sans CJK SC</family></prefer></alias>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
</fontconfig>
)";

// The font map and context live as long as the process: layouts made from
// them may be drawn until exit, so they are never released.
struct Engine {
  PangoFontMap* fontmap = nullptr;
  PangoContext* context = nullptr;
  // Serialises the Pango calls on the shared font map and context.
  std::mutex mutex;

  // Prefers a FreeType-backed cairo font map and falls back to the default one. The private
  // configuration is installed only when the map is fontconfig-based and the configuration both
  // parses and builds; otherwise the map keeps the system configuration.
  Engine() {
    fontmap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fontmap) fontmap = pango_cairo_font_map_new();
    if (PANGO_IS_FC_FONT_MAP(fontmap)) {
      const FcConfigHandle config(FcConfigCreate());
      if (FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(kFontConfig), FcTrue) &&
          FcConfigBuildFonts(config.get())) {
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontmap), config.get());
      }
    }
    // At 72 dpi one point is one device unit, so the point sizes set below and the extents read
    // back share units.
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontmap), 72.0);
    context = pango_font_map_create_context(fontmap);
    // Unhinted metrics and unrounded glyph positions: the same layout then
    // measures and draws alike at every scale.
    const FontOptionsHandle fo(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(fo.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fo.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, fo.get());
    pango_cairo_context_set_resolution(context, 72.0);
    pango_context_set_round_glyph_positions(context, FALSE);
    // Han characters take the Simplified Chinese forms whatever the locale.
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
  }
};

// Built on the first call. C++ initialises a local static only once, even across threads.
Engine& engine() {
  static Engine e;
  return e;
}

// Names must match exactly, case included, so "heavy" gives 800. Otherwise a number from 100 to
// 1000 is accepted: std::stoi reads a leading number, so "550" gives 550, while "50" or "bold!"
// end in ValueError.
int weight_number(const std::string& w) {
  static const std::pair<std::string_view, int> kWeights[] = {
      {"ultralight", 200}, {"light", 300}, {"normal", 400},     {"regular", 400},  {"book", 400},
      {"medium", 500},     {"roman", 400}, {"semibold", 600},   {"demibold", 600}, {"demi", 600},
      {"bold", 700},       {"heavy", 800}, {"extra bold", 800}, {"black", 900}};
  for (const auto& [name, n] : kWeights)
    if (w == name) return n;
  // Parse failures and out-of-range errors from std::stoi are swallowed, so every rejection ends
  // in the same ValueError.
  try {
    const int n = std::stoi(w);
    if (n >= 100 && n <= 1000) return n;
  } catch (...) {
  }
  throw ValueError("'" + w + "' is not a valid font weight");
}

// An unknown name yields an empty view, which tells the caller to keep the backslash command as
// written. Escaped punctuation maps to itself, except "\," which becomes a thin space.
std::string_view math_symbol(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> kSymbols[] = {
      {"times", "\u00d7"},  {"cdot", "\u00b7"},    {"pm", "\u00b1"},    {"mp", "\u2213"},     {"circ", "\u2218"},
      {"degree", "\u00b0"}, {"alpha", "\u03b1"},   {"beta", "\u03b2"},  {"gamma", "\u03b3"},  {"delta", "\u03b4"},
      {"Delta", "\u0394"},  {"epsilon", "\u03b5"}, {"theta", "\u03b8"}, {"lambda", "\u03bb"}, {"mu", "\u03bc"},
      {"pi", "\u03c0"},     {"rho", "\u03c1"},     {"sigma", "\u03c3"}, {"Sigma", "\u03a3"},  {"tau", "\u03c4"},
      {"phi", "\u03c6"},    {"omega", "\u03c9"},   {"Omega", "\u03a9"}, {"leq", "\u2264"},    {"geq", "\u2265"},
      {"neq", "\u2260"},    {"approx", "\u2248"},  {"infty", "\u221e"}, {"%", "%"},           {"$", "$"},
      {" ", " "},           {",", "\u2009"},       {"_", "_"},          {"{", "{"},           {"}", "}"}};
  for (const auto& [n, s] : kSymbols)
    if (n == name) return s;
  return {};
}

// Appends text to the last run when scale, rise, italic and math all match, so a stretch of one
// look becomes a single markup span. Empty text adds nothing.
void push_run(std::vector<Run>& runs, std::string text, double scale, double rise, bool italic, bool math) {
  if (text.empty()) return;
  if (!runs.empty()) {
    Run& b = runs.back();
    if (b.scale == scale && b.rise == rise && b.italic == italic && b.math == math) {
      b.text += text;
      return;
    }
  }
  runs.push_back({std::move(text), scale, rise, italic, math});
}

// Parses one math group (up to `end`) at the given level into runs.
void parse_math(std::string_view s, std::size_t& i, std::vector<Run>& runs, double scale, double rise, bool one) {
  // Advances i in place and stops at a '}' without consuming it, leaving that to the caller. With
  // one set, it returns after a single item (a character, a symbol or a braced group), which is
  // how a script takes its argument. Spaces are skipped through continue and so never count as
  // that item. Example: "x^{a^b}" gives b at scale 0.49 and rise 0.42 + 0.294 = 0.714.
  while (i < s.size()) {
    const char c = s[i];
    if (c == '}') return;
    if (c == '{') {
      ++i;
      parse_math(s, i, runs, scale, rise, false);
      if (i < s.size() && s[i] == '}') ++i;
    } else if (c == '^' || c == '_') {
      ++i;
      while (i < s.size() && s[i] == ' ') ++i;
      const double sub_scale = scale * 0.7;
      // Scripts shrink to 0.7 of the current scale and move by a fraction of it: at scale 1, "^"
      // lifts by 0.42 font sizes and "_" lowers by 0.18.
      const double sub_rise = rise + (c == '^' ? 0.42 : -0.18) * scale;
      parse_math(s, i, runs, sub_scale, sub_rise, true);
    } else if (c == ' ') {
      ++i;
      continue;
    } else if (c == '\\') {
      std::size_t j = i + 1;
      // A non-letter after the backslash makes a one-character name such as "%" or ","; otherwise
      // the name is the run of letters.
      if (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) {
        ++j;
      } else {
        while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      }
      const std::string_view name = s.substr(i + 1, j - i - 1);
      const std::string_view sym = math_symbol(name);
      // Only the command word is dropped; the group after it is parsed like any other math.
      if (name == "mathrm" || name == "rm" || name == "text") {
        i = j;
        continue;
      }
      // Unknown commands keep their backslash text, drawn upright.
      push_run(runs, std::string(sym.empty() ? s.substr(i, j - i) : sym), scale, rise, false, true);
      i = j;
    } else if (c == '-') {
      // A hyphen becomes U+2212, the typographic minus.
      push_run(runs, "\u2212", scale, rise, false, true);
      ++i;
    } else {
      // One UTF-8 character.
      std::size_t len = 1;
      const auto u = static_cast<unsigned char>(c);
      // The lead byte gives the sequence length: 0xF0 and above means four bytes, 0xE0 three, 0xC0
      // two, and anything else one.
      if (u >= 0xF0) len = 4;
      else if (u >= 0xE0)
        len = 3;
      else if (u >= 0xC0)
        len = 2;
      // The italic flag comes from std::isalpha on the lead byte.
      const bool letter = std::isalpha(u) != 0;
      push_run(runs, std::string(s.substr(i, len)), scale, rise, letter, true);
      i += len;
    }
    if (one) return;
  }
}

}  // namespace

std::vector<Run> parse_text(std::string_view text) {
  std::vector<Run> runs;
  // Math only when the dollars pair up (an odd count is plain text).
  std::size_t dollars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '$') ++i;
    else if (text[i] == '$')
      ++dollars;
  }
  const bool math = dollars > 0 && dollars % 2 == 0;
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In math mode, "\$" becomes a literal dollar in the plain text.
    if (math && text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
      plain += '$';
      ++i;
    } else if (math && text[i] == '$') {
      // Plain text before the math opens is flushed first so the runs keep their order.
      push_run(runs, std::move(plain), 1.0, 0.0, false, false);
      plain.clear();
      const std::size_t end = text.find('$', i + 1);
      std::string_view inner = text.substr(i + 1, end - i - 1);
      std::size_t j = 0;
      // parse_math stops at a stray '}', which is skipped so the rest of the group still parses.
      while (j < inner.size()) {
        parse_math(inner, j, runs, 1.0, 0.0, false);
        if (j < inner.size()) ++j;  // a stray '}'
      }
      // The loop's increment then steps past the closing dollar.
      i = end;
    } else {
      plain += text[i];
    }
  }
  push_run(runs, std::move(plain), 1.0, 0.0, false, false);
  return runs;
}

// Parses the text into runs, writes them as Pango markup over a font description taken from props,
// and reads back the logical and ink extents, the baselines and each line's run range. An invalid
// weight throws ValueError from weight_number before any Pango call is made.
TextLayout::TextLayout(const std::string& text_in, const TextProps& props, const StyleTable& style) : props_(props) {
  // Bytes that are not UTF-8 show as U+FFFD instead of losing the whole text.
  std::string text = text_in;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    const GStringHandle valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    text = valid.get();
  }
  runs_ = parse_text(text);
  // empty_ reflects the repaired text, so a text made only of invalid bytes still counts as
  // non-empty.
  empty_ = text.empty();
  const auto families = resolve_families(props.family, style);
  for (std::size_t i = 0; i < families.size(); ++i) families_ += (i ? "," : "") + families[i];
  const std::string& fontset = style.get_text("mathtext.fontset");
  // The "dejavusans" and "stixsans" fontsets pick DejaVu Sans for math runs; any other fontset
  // picks DejaVu Serif.
  math_family_ = fontset == "dejavusans" || fontset == "stixsans" ? "DejaVu Sans" : "DejaVu Serif";
  weight_ = weight_number(props.weight);

  std::string markup;
  const double size = props.size;
  // Sizes and rises are in Pango units: size 10 with scale 0.7 gives 10 × 0.7 × 1024 = 7168, and
  // rise 0.42 gives 4301. Plain runs name no family or style, so they take the layout's
  // description. Math runs set their style outright, so an italic props style does not reach
  // upright math.
  for (const Run& r : runs_) {
    std::string open = "<span";
    if (r.math) open += " font_family=\"" + math_family_ + "\"";
    if (r.scale != 1.0)
      open += " font_size=\"" + std::to_string(static_cast<long>(std::lround(size * r.scale * PANGO_SCALE))) + "\"";
    if (r.rise != 0.0)
      open += " rise=\"" + std::to_string(static_cast<long>(std::lround(size * r.rise * PANGO_SCALE))) + "\"";
    if (r.math) open += r.italic ? " font_style=\"italic\"" : " font_style=\"normal\"";
    // Escaping keeps characters such as '<' and '&' in the text from being read as markup.
    markup += open + ">" + xml_escape(r.text) + "</span>";
  }

  Engine& e = engine();
  // The lock covers every Pango call from here to the end of the constructor, line iteration
  // included.
  std::lock_guard lock(e.mutex);
  layout_.reset(pango_layout_new(e.context));
  const FontDescriptionHandle desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), families_.c_str());
  pango_font_description_set_absolute_size(desc.get(), size * PANGO_SCALE);
  pango_font_description_set_weight(desc.get(), static_cast<PangoWeight>(weight_));
  pango_font_description_set_style(desc.get(), props.style == "italic"    ? PANGO_STYLE_ITALIC
                                               : props.style == "oblique" ? PANGO_STYLE_OBLIQUE
                                                                          : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout_.get(), desc.get());
  // Alignment places shorter lines within the layout width, so it only shows when there are
  // several lines.
  pango_layout_set_alignment(layout_.get(), props.ha == "right"    ? PANGO_ALIGN_RIGHT
                                            : props.ha == "center" ? PANGO_ALIGN_CENTER
                                                                   : PANGO_ALIGN_LEFT);
  pango_layout_set_markup(layout_.get(), markup.c_str(), -1);
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout_.get(), &ink, &logical);
  ink_x = ink.x / double(PANGO_SCALE);
  ink_y = ink.y / double(PANGO_SCALE);
  ink_w = ink.width / double(PANGO_SCALE);
  ink_h = ink.height / double(PANGO_SCALE);
  // The logical box, not the ink box, sets width and height, and through them the placement done
  // by place().
  width_ = logical.width / double(PANGO_SCALE);
  height_ = logical.height / double(PANGO_SCALE);
  // This is the first line's baseline; it is replaced below by the last line's.
  baseline_ = pango_layout_get_baseline(layout_.get()) / double(PANGO_SCALE);

  // Lines with their runs, for writers that place text themselves.
  const LayoutIterHandle it(pango_layout_get_iter(layout_.get()));
  std::size_t run = 0;
  do {
    PangoRectangle line_logical;
    pango_layout_iter_get_line_extents(it.get(), nullptr, &line_logical);
    LineBox lb;
    lb.x = line_logical.x / double(PANGO_SCALE);
    lb.baseline = pango_layout_iter_get_baseline(it.get()) / double(PANGO_SCALE);
    lb.first_run = run;
    lines_.push_back(lb);
  } while (pango_layout_iter_next_line(it.get()));
  // Text placed by its baseline sits on the baseline of its last line, so that a
  // label of several lines stays above its anchor.
  if (!lines_.empty()) baseline_ = lines_.back().baseline;
  // Split runs at line breaks so that each line owns whole runs.
  if (lines_.size() > 1) {
    std::vector<Run> split;
    for (const Run& r : runs_) {
      std::size_t start = 0;
      for (std::size_t p = r.text.find('\n');; p = r.text.find('\n', start)) {
        Run piece = r;
        piece.text = r.text.substr(start, p == std::string::npos ? std::string::npos : p - start);
        split.push_back(piece);
        if (p == std::string::npos) break;
        Run brk = r;
        brk.text = "\n";
        split.push_back(brk);
        start = p + 1;
      }
    }
    runs_.clear();
    std::size_t line = 0;
    lines_[0].first_run = 0;
    for (const Run& r : split) {
      if (r.text == "\n") {
        lines_[line].end_run = runs_.size();
        // Markers past the last line leave line unchanged instead of indexing beyond the vector.
        if (line + 1 < lines_.size()) lines_[++line].first_run = runs_.size();
        continue;
      }
      if (!r.text.empty()) runs_.push_back(r);
    }
    lines_[line].end_run = runs_.size();
  } else if (!lines_.empty()) {
    lines_[0].first_run = 0;
    lines_[0].end_run = runs_.size();
  }
}

TextLayout::~TextLayout() = default;

// Loads the fontset for families at a fixed 12 points with the same zh-cn language as the context,
// asks it for the font that covers ch, and returns that font's family. Returns an empty string
// when no fontset or font is found or the font names no family.
std::string font_for(const std::string& families, char32_t ch) {
  Engine& e = engine();
  std::lock_guard lock(e.mutex);
  const FontDescriptionHandle desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), families.c_str());
  pango_font_description_set_absolute_size(desc.get(), 12 * PANGO_SCALE);
  const FontsetHandle set(
      pango_font_map_load_fontset(e.fontmap, e.context, desc.get(), pango_language_from_string("zh-cn")));
  if (!set) return {};
  const FontHandle font(pango_fontset_get_font(set.get(), static_cast<guint>(ch)));
  if (!font) return {};
  const FontDescriptionHandle d(pango_font_describe(font.get()));
  const char* family = pango_font_description_get_family(d.get());
  return family ? family : "";
}

void show_layout(cairo_t* cr, const TextLayout& layout) {
  // Locks because the layout draws through the shared engine context.
  std::lock_guard lock(engine().mutex);
  pango_cairo_show_layout(cr, layout.layout());
}

}  // namespace tessera::figure::detail
