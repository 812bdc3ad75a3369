#pragma once
/// \file
/// The process-wide figure style table and font descriptions.
///
/// The style table maps documented style keys ("font.size", "axes.spines.top",
/// "svg.fonttype", ...) to values. A figure reads the table when it is made,
/// so a change affects figures made afterwards. Reading and changing the
/// table is not synchronised: set the style before drawing from threads.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tessera/visibility/figure.hpp"

namespace tessera::figure {

/// One style or font property value: a flag, a number, a text or a list of
/// texts (font family lists).
using StyleValue = std::variant<bool, double, std::string, std::vector<std::string>>;

/// The global style table. Every known key has a default; `set` of an
/// unknown key throws `KeyError` naming it, and a value of the wrong kind for
/// a key throws `TypeError`.
class TESSERA_FIGURE_API StyleTable {
 public:
  /// Sets `key` to `value`.
  void set(std::string_view key, StyleValue value);
  /// The value of `key`. Throws `KeyError` for an unknown key.
  const StyleValue& get(std::string_view key) const;

  bool get_bool(std::string_view key) const;
  double get_number(std::string_view key) const;
  const std::string& get_text(std::string_view key) const;
  const std::vector<std::string>& get_list(std::string_view key) const;

  /// All known keys with their current values, in a stable order.
  const std::vector<std::pair<std::string, StyleValue>>& entries() const { return entries_; }

  /// Back to the built-in defaults.
  void reset();

  StyleTable();

 private:
  std::vector<std::pair<std::string, StyleValue>> entries_;
};

/// The process-wide style table (made with the defaults on first use).
TESSERA_FIGURE_API StyleTable& rc_params();

/// A font description: text property names ("family", "color", "weight",
/// "size", "style") with their values, in the order given. A property that is
/// absent takes the style default.
class TESSERA_FIGURE_API FontProperties {
 public:
  FontProperties() = default;
  FontProperties(std::initializer_list<std::pair<std::string, StyleValue>> entries);

  /// Sets `key`, keeping its position when present, else appending.
  FontProperties& set(std::string_view key, StyleValue value);
  bool contains(std::string_view key) const;
  /// The value of `key`, or nullptr when absent.
  const StyleValue* find(std::string_view key) const;
  /// The property names in order.
  std::vector<std::string> keys() const;
  std::size_t size() const { return entries_.size(); }
  const std::vector<std::pair<std::string, StyleValue>>& entries() const { return entries_; }

  friend bool operator==(const FontProperties&, const FontProperties&) = default;

 private:
  std::vector<std::pair<std::string, StyleValue>> entries_;
};

}  // namespace tessera::figure
