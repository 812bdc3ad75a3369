#pragma once
/// \file
/// One typed column of a `Table`.
///
/// Kinds and their missing values: float64 and float32 (NaN), int64 (none),
/// bool (none), timestamp (`NaT`), string (absent), binary (absent). String
/// columns are dictionary-encoded: a 32-bit code per row (-1 when absent) and
/// each distinct text stored once, so an identifier repeated on millions of
/// sample rows costs four bytes a row.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tessera/core/timestamp.hpp"
#include "tessera/visibility/core.hpp"

namespace tessera {

/// The element kind of a column.
enum class DType : std::uint8_t { float64, float32, int64, boolean, timestamp, string, binary };

/// Name of a kind: "float64", "float32", "int64", "bool", "timestamp", "string", "binary".
TESSERA_CORE_API std::string_view dtype_name(DType kind) noexcept;

namespace detail {
/// The element types of a braced list that make an int64 column: signed
/// integers, not characters.
template <class T>
concept WholeNumber = std::signed_integral<T> && !std::same_as<T, char>;

/// Hash of dictionary texts: XXH3, several times faster than std::hash on the
/// long texts of packed day rows.
struct TESSERA_CORE_API TextHash {
  std::size_t operator()(std::string_view text) const noexcept;
};
}  // namespace detail

/// A dictionary-encoded column of optional UTF-8 texts.
///
/// `codes()[i]` indexes `dictionary()`, or is -1 for an absent value. The
/// dictionary holds each distinct text once, in order of first insertion;
/// entries no row refers to may remain after `take`/`filter`.
class TESSERA_CORE_API StringColumn {
public:
  static constexpr std::int32_t kNull = -1;

  StringColumn() = default;
  /// Builds from texts; `std::nullopt` is an absent value.
  explicit StringColumn(const std::vector<std::optional<std::string>>& values);
  StringColumn(const StringColumn& other);
  StringColumn(StringColumn&& other) noexcept;
  StringColumn& operator=(const StringColumn& other);
  StringColumn& operator=(StringColumn&& other) noexcept;
  ~StringColumn() = default;

  std::size_t size() const noexcept { return codes_.size(); }
  bool is_null(std::size_t row) const noexcept { return codes_[row] < 0; }
  /// The text of a row, or nullopt when absent. The view lives as long as the column is not modified.
  std::optional<std::string_view> get(std::size_t row) const noexcept;
  /// The text of a row; an absent value gives `fallback`.
  std::string_view value_or(std::size_t row, std::string_view fallback) const noexcept;

  /// Makes room for `rows` rows and `distinct` dictionary texts, so that
  /// appending that many does not reallocate.
  void reserve(std::size_t rows, std::size_t distinct);
  /// Appends a text (interned in the dictionary).
  void push_back(std::string_view text);
  /// Appends a text, moving it into the dictionary when it is new there.
  void push_back(std::string&& text);
  /// Appends a text (interned in the dictionary).
  void push_back(const char* text) { push_back(std::string_view(text)); }
  /// Appends an absent value.
  void push_null() { codes_.push_back(kNull); }
  /// Code of `text` in the dictionary, adding it when new.
  std::int32_t intern(std::string_view text);
  /// Code of `text`, or -1 when the dictionary lacks it. Never modifies the
  /// column, so concurrent const use is safe.
  std::int32_t find(std::string_view text) const;

  std::span<const std::int32_t> codes() const noexcept { return codes_; }
  /// Mutable codes; each must be -1 or a valid dictionary index.
  std::vector<std::int32_t>& mutable_codes() noexcept { return codes_; }
  const std::vector<std::string>& dictionary() const noexcept { return dict_; }

  /// Rank of every dictionary entry in byte-wise (code point) text order:
  /// comparing ranks compares texts.
  std::vector<std::int32_t> dictionary_ranks() const;
  /// A column with the same dictionary and no rows.
  StringColumn empty_like() const;

  /// Replaces every occurrence of `from` by `to` in every text, left to right
  /// and without overlaps (as Python's str.replace). Works on the distinct
  /// texts, so a text shared by a million rows is rewritten once; rows whose
  /// texts become equal then share one entry. Returns whether any text changed.
  /// \throws ValueError when `from` is empty.
  bool replace_all(std::string_view from, std::string_view to);

private:
  void build_lookup();
  // intern(), moving *owned (which holds `text`) into the dictionary when new.
  std::int32_t intern_owned(std::string_view text, std::string* owned);

  std::vector<std::int32_t> codes_;
  std::vector<std::string> dict_;
  // Built by the first intern; keys view into dict_, so copies and moves drop it.
  std::unordered_map<std::string_view, std::int32_t, detail::TextHash> lookup_;
};

/// A column of optional byte strings (database blobs).
using BinaryColumn = std::vector<std::optional<std::string>>;

/// A typed column. A value type: copying copies the data, moving is cheap.
class TESSERA_CORE_API Column {
public:
  using Storage = std::variant<std::vector<double>, std::vector<float>, std::vector<std::int64_t>,
                               std::vector<std::uint8_t>, std::vector<Timestamp>, StringColumn, BinaryColumn>;

  /// An empty float64 column.
  Column() = default;
  Column(std::vector<double> v) : data_(std::move(v)) {}
  Column(std::vector<float> v) : data_(std::move(v)) {}
  Column(std::vector<std::int64_t> v) : data_(std::move(v)) {}
  Column(std::vector<Timestamp> v) : data_(std::move(v)) {}
  Column(StringColumn v) : data_(std::move(v)) {}
  Column(BinaryColumn v) : data_(std::move(v)) {}
  /// A float64 column from numbers in braces, `Column({1.5, 2.0})`; NaN is a
  /// missing value. Whole numbers mixed with fractions give float64 too:
  /// `Column({1, 2.5})`.
  Column(std::initializer_list<double> values) : data_(std::vector<double>(values)) {}
  /// An int64 column from whole numbers in braces, `Column({7, 8})`.
  template <detail::WholeNumber I>
  Column(std::initializer_list<I> values) : data_(std::vector<std::int64_t>(values.begin(), values.end())) {}
  /// A bool column (one byte per value, 0 or 1).
  static Column booleans(std::vector<std::uint8_t> v);
  /// A string column from texts; nullopt is absent. Texts in braces need no
  /// wrapping: `Column::strings({"a", std::nullopt, "b"})`.
  static Column strings(const std::vector<std::optional<std::string>>& v);
  /// An empty column of the given kind.
  static Column empty(DType kind);
  /// A column of `n` missing values of the given kind (int64 and bool: zeros).
  static Column nulls(DType kind, std::size_t n);

  DType dtype() const noexcept { return static_cast<DType>(data_.index()); }
  std::size_t size() const noexcept;
  /// True when the value of `row` is missing (NaN, NaT or absent).
  bool is_null(std::size_t row) const noexcept;
  /// Number of missing values.
  std::size_t null_count() const noexcept;
  /// True for float64, float32, int64 and bool.
  bool is_numeric() const noexcept;

  /// Typed access; throws TypeError when the column is of another kind.
  std::vector<double>& f64();
  const std::vector<double>& f64() const;
  std::vector<float>& f32();
  const std::vector<float>& f32() const;
  std::vector<std::int64_t>& i64();
  const std::vector<std::int64_t>& i64() const;
  std::vector<std::uint8_t>& bools();
  const std::vector<std::uint8_t>& bools() const;
  std::vector<Timestamp>& timestamps();
  const std::vector<Timestamp>& timestamps() const;
  StringColumn& strings();
  const StringColumn& strings() const;
  BinaryColumn& binaries();
  const BinaryColumn& binaries() const;

  /// Value of a numeric column as a double (int64 and bool converted); NaN
  /// for other kinds.
  double number_at(std::size_t row) const noexcept;
  /// Text of one value for printing: shortest round-trip numbers, "NaN",
  /// "NaT", "None" for absent texts, "True"/"False", b'..' for bytes.
  std::string text_at(std::size_t row) const;

  /// A position for `take` that has no source row: it yields a missing value.
  static constexpr std::size_t kMissingRow = static_cast<std::size_t>(-1);

  /// Rows at the given positions, each < size() or `kMissingRow` (a missing
  /// value there; int64 and bool columns then become float64, as they cannot
  /// hold one). This is how tables are reindexed onto a new set of labels.
  /// Throws ValueError for a position out of range.
  Column take(std::span<const std::size_t> rows) const;
  /// Rows whose mask byte is non-zero; mask.size() must equal size().
  Column filter(std::span<const std::uint8_t> mask) const;
  /// Appends the rows of `other`, which must be of the same kind (TypeError otherwise).
  void append(const Column& other);
  /// The same values as float64 (int64, bool, float32, float64 only; TypeError otherwise).
  Column to_float64() const;
  /// Element-wise equality, missing equal to missing; kinds must match.
  bool equals(const Column& other) const;

  const Storage& storage() const noexcept { return data_; }
  Storage& storage() noexcept { return data_; }

private:
  Storage data_;
};

}  // namespace tessera
