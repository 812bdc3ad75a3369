#pragma once
/// \file
/// `Json`: a JSON value (null, boolean, integer, number, text, list, map with
/// text keys in insertion order) and its one text form, the one the metadata of
/// exported files is stored in: pure ASCII with `\uXXXX` escapes of UTF-16 code
/// units, ", " and ": " separators, keys in insertion order, NaN / Infinity /
/// -Infinity for non-finite numbers, no indentation. Numbers read as Python's
/// `json.dumps` writes them: integers as digits, other numbers as `format_repr`.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tessera/visibility/core.hpp"

namespace tessera {

class Json;

/// A JSON list: values in order.
using JsonList = std::vector<Json>;

/// A JSON map: text keys (UTF-8) in insertion order, each key at most once.
/// Setting a key that is there already replaces its value and keeps its place
/// (as a Python dict does). Lookups are linear: metadata maps are small.
class TESSERA_CORE_API JsonObject {
public:
  using Entry = std::pair<std::string, Json>;

  JsonObject() = default;
  /// Entries in the given order; a repeated key keeps its first place and its last value.
  JsonObject(std::initializer_list<Entry> entries);

  /// The number of entries.
  std::size_t size() const noexcept;
  /// True when there is no entry.
  bool empty() const noexcept;
  /// Whether `key` is there.
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  /// The value of `key`, or null pointer when absent. Valid until the map changes.
  const Json* find(std::string_view key) const noexcept;
  Json* find(std::string_view key) noexcept;
  /// The value of `key`. \throws tessera::KeyError naming the key when absent.
  const Json& at(std::string_view key) const;
  /// Sets `key` to `value`: replaces the value in place when the key is there,
  /// appends it otherwise. Returns the stored value.
  Json& set(std::string key, Json value);
  /// The value of `key`, appending a null value when absent (as `std::map`).
  Json& operator[](std::string_view key);

  /// Entries in insertion order.
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  /// Same keys in the same order with equal values.
  friend TESSERA_CORE_API bool operator==(const JsonObject& a, const JsonObject& b);

private:
  std::vector<Entry> entries_;
};

/// A JSON value. A value type: copying copies the whole tree, moving is cheap.
///
/// Integers are kept exactly (the range of int64 and of uint64); other numbers
/// are doubles and may be non-finite. Texts are UTF-8 and are checked when the
/// value is written (`dump`), not when it is built.
class TESSERA_CORE_API Json {
public:
  /// The kind of a value.
  enum class Kind : std::uint8_t { null, boolean, integer, number, text, list, map };

  /// Null.
  Json() noexcept = default;
  /// Null.
  Json(std::nullptr_t) noexcept {}
  /// A boolean (only `bool` itself: pointers and integers do not become booleans).
  template <std::same_as<bool> B>
  Json(B b) noexcept : value_(b) {}
  // clang-format off
  // (clang-format 14 misplaces requires-clauses)
  /// An integer, kept exactly.
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Json(I i) noexcept {
    // clang-format on
    if constexpr (std::is_signed_v<I>) {
      value_ = static_cast<std::int64_t>(i);
    } else if (static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(INT64_MAX)) {
      value_ = static_cast<std::int64_t>(i);
    } else {
      value_ = static_cast<std::uint64_t>(i);
    }
  }
  /// A number (a float is widened exactly to double).
  Json(double d) noexcept : value_(d) {}
  Json(float f) noexcept : value_(static_cast<double>(f)) {}
  /// A text (UTF-8).
  Json(std::string s) noexcept : value_(std::move(s)) {}
  Json(std::string_view s) : value_(std::string(s)) {}
  Json(const char* s) : value_(std::string(s)) {}
  /// A list.
  Json(JsonList list) noexcept : value_(std::move(list)) {}
  /// A map.
  Json(JsonObject map) noexcept : value_(std::move(map)) {}

  /// A list of the given values: `Json::list({1, "a", nullptr})`.
  static Json list(std::initializer_list<Json> values) { return Json(JsonList(values)); }
  /// A map of the given entries in order: `Json::object({{"a", 1}, {"b", true}})`.
  static Json object(std::initializer_list<JsonObject::Entry> entries) { return Json(JsonObject(entries)); }

  Kind kind() const noexcept;
  bool is_null() const noexcept { return kind() == Kind::null; }

  /// Typed access. \throws tessera::TypeError when the value is of another kind.
  bool as_bool() const;
  /// An integer value as int64. \throws tessera::TypeError when not an integer
  /// or beyond the int64 range.
  std::int64_t as_int() const;
  /// A number or integer as a double (large integers rounded).
  /// \throws tessera::TypeError for other kinds.
  double as_double() const;
  const std::string& as_text() const;
  const JsonList& as_list() const;
  JsonList& as_list();
  const JsonObject& as_map() const;
  JsonObject& as_map();

  /// The text form: ASCII only (every other character as `\uXXXX`, lower-case
  /// hex, characters above U+FFFF as a surrogate pair; quote, backslash and control
  /// characters escaped with a backslash (two-character escapes for the quote,
  /// the backslash, n, r, t, b and f; `\u00XX` otherwise), DEL as `\u007f`),
  /// `[1, 2]` and `{"a": 1}` separators, keys in insertion order, integers as
  /// digits, other numbers as `format_repr` ("60.0", "1e-05") or NaN, Infinity,
  /// -Infinity; no indentation, no trailing line end.
  /// \throws tessera::ValueError when a text or key is not well-formed UTF-8
  /// (the message gives the byte offset in that text).
  std::string dump() const;
  /// Appends the text form to `out` (see `dump`); on error `out` may hold a partial text.
  void dump_to(std::string& out) const;

  /// Equal values: integers and numbers compare by value (1 == 1.0) and NaN
  /// equals nothing, as in Python; every other kind equals only its own kind.
  friend TESSERA_CORE_API bool operator==(const Json& a, const Json& b);

private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, JsonList, JsonObject> value_;
};

// Defined once `Json` is complete: a vector of pairs holding it cannot be asked its size before.
inline std::size_t JsonObject::size() const noexcept { return entries_.size(); }
inline bool JsonObject::empty() const noexcept { return entries_.empty(); }

}  // namespace tessera
