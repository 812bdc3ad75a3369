/*
 * Keeps the style settings as an ordered list of key/value pairs, seeded from the built-in
 * defaults, with typed readers and one checked writer. Both set and get only find keys already in
 * the list, so default_entries fixes the key set, and an unknown key raises KeyError. A write must
 * keep the stored kind, with two exceptions: font family keys take text or a list, and size,
 * weight and dpi keys take text or a number. A kind mismatch raises TypeError naming both kinds.
 * rc_params hands out one table shared by all callers, and reset brings back every default.
 */
#include "tessera/figure/style.hpp"

#include <algorithm>
#include <string>

#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/figure/color.hpp"
#include "tessera/figure/defaults.hpp"

namespace tessera::figure {
namespace {

using List = std::vector<std::string>;
using namespace defaults;

// Colors are stored as their text form, so readers fetch them with get_text and convert them, as
// the renderer does with figure.facecolor.
StyleValue text(std::string_view s) { return std::string(s); }
StyleValue text(const NamedColor& c) { return std::string(c.text); }

// Every key the engine reads, starting from the built-in defaults.
std::vector<std::pair<std::string, StyleValue>> default_entries() {
  // The order here is the scan order of get and set. figure.figsize is kept as two formatted
  // texts, not as numbers.
  return {
      {"axes.unicode_minus", true},
      {"axes.spines.left", true},
      {"axes.spines.bottom", true},
      {"axes.spines.top", true},
      {"axes.spines.right", true},
      {"axes.linewidth", kAxesLineWidth},
      {"axes.edgecolor", text(kBlack)},
      {"axes.facecolor", text(kWhite)},
      {"axes.labelcolor", text(kBlack)},
      {"axes.titlesize", std::string("large")},
      {"axes.titleweight", text(kFontWeight)},
      {"axes.titlepad", kTitlePad},
      {"axes.labelsize", std::string("medium")},
      {"axes.labelpad", kLabelPad},
      {"axes.xmargin", kMargin},
      {"axes.ymargin", kMargin},
      {"axes.grid", false},
      {"axes.prop_cycle", List(default_color_cycle().begin(), default_color_cycle().end())},
      {"svg.fonttype", std::string("path")},
      {"pdf.fonttype", 3.0},
      {"ps.fonttype", 3.0},
      {"xtick.direction", text(kTickDirection)},
      {"ytick.direction", text(kTickDirection)},
      {"xtick.major.size", kTickSize},
      {"ytick.major.size", kTickSize},
      {"xtick.major.width", kTickWidth},
      {"ytick.major.width", kTickWidth},
      {"xtick.major.pad", kTickPad},
      {"ytick.major.pad", kTickPad},
      {"xtick.labelsize", std::string("medium")},
      {"ytick.labelsize", std::string("medium")},
      {"xtick.color", text(kBlack)},
      {"ytick.color", text(kBlack)},
      {"font.family", std::string("sans-serif")},
      {"font.serif", List{"DejaVu Serif", "Bitstream Vera Serif", "Times New Roman", "Times", "serif"}},
      {"font.sans-serif", List{"DejaVu Sans", "Bitstream Vera Sans", "Arial", "Helvetica", "sans-serif"}},
      {"font.monospace", List{"DejaVu Sans Mono", "Bitstream Vera Sans Mono", "monospace"}},
      {"font.size", kFontSize},
      {"font.weight", text(kFontWeight)},
      {"font.style", text(kFontStyle)},
      {"text.color", text(kBlack)},
      {"mathtext.fontset", std::string("dejavusans")},
      {"lines.linewidth", kLineWidth},
      {"lines.linestyle", text(kLineStyle)},
      {"lines.marker", text(kNoMarker)},
      {"lines.markersize", kMarkerSize},
      {"lines.markeredgewidth", kMarkerEdgeWidth},
      {"scatter.marker", text(kScatterMarker)},
      {"figure.figsize", List{format_repr(kFigureWidth), format_repr(kFigureHeight)}},
      {"figure.dpi", kDpi},
      {"figure.facecolor", text(kWhite)},
      {"figure.titlesize", std::string("large")},
      {"figure.subplot.left", kSubplotLeft},
      {"figure.subplot.right", kSubplotRight},
      {"figure.subplot.bottom", kSubplotBottom},
      {"figure.subplot.top", kSubplotTop},
      {"figure.subplot.hspace", kHspace},
      {"savefig.dpi", std::string("figure")},
      {"savefig.pad_inches", kPadInches},
      {"legend.loc", text(kLegendLoc)},
      {"legend.fontsize", std::string("medium")},
      {"legend.framealpha", kLegendFrameAlpha},
      {"legend.frameon", true},
      {"legend.fancybox", true},
      {"legend.edgecolor", text(kLegendEdgeColor)},
      {"legend.facecolor", text(kWhite)},
      {"grid.color", text(kGridColor)},
      {"grid.linestyle", text(kGridLineStyle)},
      {"grid.linewidth", kGridLineWidth},
      {"grid.alpha", kGridAlpha},
  };
}

// Keys whose value may be given in either of two kinds.
bool kinds_compatible(std::string_view key, const StyleValue& old_value, const StyleValue& value) {
  // The same alternative is always accepted, whatever the key.
  if (old_value.index() == value.index()) return true;
  const bool text_or_list =
      std::holds_alternative<std::string>(value) || std::holds_alternative<std::vector<std::string>>(value);
  // Font family keys accept text or a list whatever they held before, so "font.family" can become
  // a list of names.
  if (key == "font.family" || key == "font.serif" || key == "font.sans-serif" || key == "font.monospace")
    return text_or_list;
  const bool text_or_number = std::holds_alternative<std::string>(value) || std::holds_alternative<double>(value);
  // The suffix check catches keys such as font.size, axes.titlesize and legend.fontsize, so
  // "axes.titlesize" holding "large" accepts 14.0. figure.figsize also ends in "size" but holds a
  // list, so a text or number is refused for it. A bool is refused for all of these keys.
  if (key == "savefig.dpi" || key.ends_with("size") || key == "font.weight" || key == "axes.titleweight")
    return text_or_number && !std::holds_alternative<std::vector<std::string>>(old_value);
  // Every other key needs the exact stored kind, so a number written to "axes.grid" throws.
  return false;
}

// Names follow the alternative index: 0 bool, 1 number, 2 text, anything higher a list of texts.
const char* kind_name(const StyleValue& v) {
  switch (v.index()) {
    case 0: return "bool";
    case 1: return "number";
    case 2: return "text";
    default: return "list of texts";
  }
}

}  // namespace

StyleTable::StyleTable() : entries_(default_entries()) {}

// Rebuilds the whole list, dropping every value written with set.
void StyleTable::reset() { entries_ = default_entries(); }

// Linear scan that returns the first match. The reference stays tied to the stored value, so a
// later set on that key or a reset changes what it reads.
const StyleValue& StyleTable::get(std::string_view key) const {
  for (const auto& [k, v] : entries_)
    if (k == key) return v;
  throw KeyError(std::string(key), "'" + std::string(key) + "' is not a valid style key");
}

// Replaces the value in place, so the key keeps its position. Nothing is ever appended.
void StyleTable::set(std::string_view key, StyleValue value) {
  for (auto& [k, v] : entries_) {
    if (k != key) continue;
    if (!kinds_compatible(key, v, value))
      throw TypeError("style key '" + std::string(key) + "' takes a " + kind_name(v) + ", got a " + kind_name(value));
    v = std::move(value);
    return;
  }
  throw KeyError(std::string(key), "'" + std::string(key) + "' is not a valid style key");
}

bool StyleTable::get_bool(std::string_view key) const {
  const auto& v = get(key);
  // No conversion is done: a key storing a number or text throws here rather than being read as a
  // flag.
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  throw TypeError("style key '" + std::string(key) + "' is not a flag");
}

double StyleTable::get_number(std::string_view key) const {
  const auto& v = get(key);
  // A size key set to text such as "large" throws here, so callers reading such keys must handle
  // the text form themselves.
  if (const double* d = std::get_if<double>(&v)) return *d;
  throw TypeError("style key '" + std::string(key) + "' is not a number");
}

const std::string& StyleTable::get_text(std::string_view key) const {
  const auto& v = get(key);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  throw TypeError("style key '" + std::string(key) + "' is not a text");
}

const std::vector<std::string>& StyleTable::get_list(std::string_view key) const {
  const auto& v = get(key);
  if (const auto* l = std::get_if<std::vector<std::string>>(&v)) return *l;
  throw TypeError("style key '" + std::string(key) + "' is not a list of texts");
}

StyleTable& rc_params() {
  // Function-local static: built on the first call, with initialization guarded by the language,
  // and then shared by every caller.
  static StyleTable table;
  return table;
}

// One key per entry, in the iteration order of properties_.
std::vector<std::string> FontProperties::keys() const {
  std::vector<std::string> out;
  out.reserve(properties_.size());
  for (const auto& [k, v] : properties_) out.push_back(k);
  return out;
}

}  // namespace tessera::figure
