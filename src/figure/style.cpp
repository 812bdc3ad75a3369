#include "tessera/figure/style.hpp"

#include <algorithm>
#include <string>

#include "tessera/core/errors.hpp"

namespace tessera::figure {
namespace {

using List = std::vector<std::string>;

// Defaults of every key the engine reads, in one place.
std::vector<std::pair<std::string, StyleValue>> default_entries() {
  return {
      {"axes.unicode_minus", true},
      {"axes.spines.left", true},
      {"axes.spines.bottom", true},
      {"axes.spines.top", true},
      {"axes.spines.right", true},
      {"axes.linewidth", 0.8},
      {"axes.edgecolor", std::string("black")},
      {"axes.facecolor", std::string("white")},
      {"axes.labelcolor", std::string("black")},
      {"axes.titlesize", std::string("large")},
      {"axes.titleweight", std::string("normal")},
      {"axes.titlepad", 6.0},
      {"axes.labelsize", std::string("medium")},
      {"axes.labelpad", 4.0},
      {"axes.xmargin", 0.05},
      {"axes.ymargin", 0.05},
      {"axes.grid", false},
      {"axes.prop_cycle", List{"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2",
                               "#7f7f7f", "#bcbd22", "#17becf"}},
      {"svg.fonttype", std::string("path")},
      {"pdf.fonttype", 3.0},
      {"ps.fonttype", 3.0},
      {"xtick.direction", std::string("out")},
      {"ytick.direction", std::string("out")},
      {"xtick.major.size", 3.5},
      {"ytick.major.size", 3.5},
      {"xtick.major.width", 0.8},
      {"ytick.major.width", 0.8},
      {"xtick.major.pad", 3.5},
      {"ytick.major.pad", 3.5},
      {"xtick.labelsize", std::string("medium")},
      {"ytick.labelsize", std::string("medium")},
      {"xtick.color", std::string("black")},
      {"ytick.color", std::string("black")},
      {"font.family", std::string("sans-serif")},
      {"font.serif", List{"DejaVu Serif", "Bitstream Vera Serif", "Times New Roman", "Times", "serif"}},
      {"font.sans-serif", List{"DejaVu Sans", "Bitstream Vera Sans", "Arial", "Helvetica", "sans-serif"}},
      {"font.monospace", List{"DejaVu Sans Mono", "Bitstream Vera Sans Mono", "monospace"}},
      {"font.size", 10.0},
      {"font.weight", std::string("normal")},
      {"font.style", std::string("normal")},
      {"text.color", std::string("black")},
      {"mathtext.fontset", std::string("dejavusans")},
      {"lines.linewidth", 1.5},
      {"lines.linestyle", std::string("-")},
      {"lines.marker", std::string("None")},
      {"lines.markersize", 6.0},
      {"lines.markeredgewidth", 1.0},
      {"scatter.marker", std::string("o")},
      {"figure.figsize", List{"6.4", "4.8"}},
      {"figure.dpi", 100.0},
      {"figure.facecolor", std::string("white")},
      {"figure.titlesize", std::string("large")},
      {"figure.subplot.left", 0.125},
      {"figure.subplot.right", 0.9},
      {"figure.subplot.bottom", 0.11},
      {"figure.subplot.top", 0.88},
      {"figure.subplot.hspace", 0.2},
      {"savefig.dpi", std::string("figure")},
      {"savefig.pad_inches", 0.1},
      {"legend.loc", std::string("best")},
      {"legend.fontsize", std::string("medium")},
      {"legend.framealpha", 0.8},
      {"legend.frameon", true},
      {"legend.fancybox", true},
      {"legend.edgecolor", std::string("0.8")},
      {"legend.facecolor", std::string("white")},
      {"grid.color", std::string("#b0b0b0")},
      {"grid.linestyle", std::string("-")},
      {"grid.linewidth", 0.8},
      {"grid.alpha", 1.0},
  };
}

// Keys whose value may be given in either of two kinds.
bool kinds_compatible(std::string_view key, const StyleValue& old_value, const StyleValue& value) {
  if (old_value.index() == value.index()) return true;
  const bool text_or_list = std::holds_alternative<std::string>(value) ||
                            std::holds_alternative<std::vector<std::string>>(value);
  if (key == "font.family" || key == "font.serif" || key == "font.sans-serif" || key == "font.monospace")
    return text_or_list;
  const bool text_or_number = std::holds_alternative<std::string>(value) || std::holds_alternative<double>(value);
  if (key == "savefig.dpi" || key.ends_with("size") || key == "font.weight" || key == "axes.titleweight")
    return text_or_number && !std::holds_alternative<std::vector<std::string>>(old_value);
  return false;
}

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

void StyleTable::reset() { entries_ = default_entries(); }

const StyleValue& StyleTable::get(std::string_view key) const {
  for (const auto& [k, v] : entries_)
    if (k == key) return v;
  throw KeyError(std::string(key), "'" + std::string(key) + "' is not a valid style key");
}

void StyleTable::set(std::string_view key, StyleValue value) {
  for (auto& [k, v] : entries_) {
    if (k != key) continue;
    if (!kinds_compatible(key, v, value))
      throw TypeError("style key '" + std::string(key) + "' takes a " + kind_name(v) + ", got a " +
                      kind_name(value));
    v = std::move(value);
    return;
  }
  throw KeyError(std::string(key), "'" + std::string(key) + "' is not a valid style key");
}

bool StyleTable::get_bool(std::string_view key) const {
  const auto& v = get(key);
  if (const bool* b = std::get_if<bool>(&v)) return *b;
  throw TypeError("style key '" + std::string(key) + "' is not a flag");
}

double StyleTable::get_number(std::string_view key) const {
  const auto& v = get(key);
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
  static StyleTable table;
  return table;
}

FontProperties::FontProperties(std::initializer_list<std::pair<std::string, StyleValue>> entries) {
  for (const auto& [k, v] : entries) set(k, v);
}

FontProperties& FontProperties::set(std::string_view key, StyleValue value) {
  for (auto& [k, v] : entries_) {
    if (k == key) {
      v = std::move(value);
      return *this;
    }
  }
  entries_.emplace_back(std::string(key), std::move(value));
  return *this;
}

bool FontProperties::contains(std::string_view key) const { return find(key) != nullptr; }

const StyleValue* FontProperties::find(std::string_view key) const {
  for (const auto& [k, v] : entries_)
    if (k == key) return &v;
  return nullptr;
}

std::vector<std::string> FontProperties::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& [k, v] : entries_) out.push_back(k);
  return out;
}

}  // namespace tessera::figure
