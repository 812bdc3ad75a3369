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

#include "tessera/core/ordered_options.hpp"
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
  /// \throws KeyError for an unknown key; TypeError for a value of the wrong kind.
  void set(std::string_view key, StyleValue value);
  /// The value of `key`. Throws `KeyError` for an unknown key.
  const StyleValue& get(std::string_view key) const;

  /// The value of `key` as a flag, number, text or list of texts.
  /// \throws KeyError for an unknown key; TypeError when the value is of another kind.
  bool get_bool(std::string_view key) const;
  double get_number(std::string_view key) const;                         ///< As `get_bool`, a number.
  const std::string& get_text(std::string_view key) const;               ///< As `get_bool`, a text.
  const std::vector<std::string>& get_list(std::string_view key) const;  ///< As `get_bool`, a list.

  /// All known keys with their current values, in a stable order.
  const std::vector<std::pair<std::string, StyleValue>>& entries() const { return entries_; }

  /// Back to the built-in defaults.
  void reset();

  /// A table holding the built-in defaults (see `defaults.hpp`).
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
  /// No properties: every one takes the style default.
  FontProperties() = default;
  /// The properties of `entries` in order (a repeated name keeps its first position and last value).
  FontProperties(std::initializer_list<std::pair<std::string, StyleValue>> entries) : properties_(entries) {}

  /// Sets `key`, keeping its position when present, else appending.
  FontProperties& set(std::string_view key, StyleValue value) {
    properties_.set(key, std::move(value));
    return *this;
  }
  /// True when `key` is set.
  bool contains(std::string_view key) const { return properties_.contains(key); }
  /// The value of `key`, or nullptr when absent.
  const StyleValue* find(std::string_view key) const { return properties_.find(key); }
  /// The property names in order.
  std::vector<std::string> keys() const;
  /// The number of properties set.
  std::size_t size() const { return properties_.size(); }
  /// The properties in the order they were set.
  const std::vector<std::pair<std::string, StyleValue>>& entries() const { return properties_.entries(); }

  /// Equal when both hold the same names with equal values in the same order.
  friend bool operator==(const FontProperties&, const FontProperties&) = default;

private:
  OrderedOptions<StyleValue> properties_;
};

}  // namespace tessera::figure
