/*
 * Column stores one typed vector, or a StringColumn, in a variant and dispatches each operation
 * through std::visit. Nulls are held inside the data: NaN for floats, NaT for timestamps, an empty
 * optional for binary and a negative code for strings, while int64 and bool have no null at all,
 * which is why `take` widens them to float64 when rows are missing. StringColumn encodes its rows
 * as int32 codes into a dictionary of distinct strings, with a hash index of string_views into
 * that dictionary. The index is built lazily and is cleared whenever the dictionary may have moved
 * its strings, so callers never see views into freed storage.
 */
#include "tessera/core/column.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/text.hpp"
#include "tessera/core/time_text.hpp"

namespace tessera {

namespace {

// Returns the null marker test for each element type. For int64 and bool (uint8) it always answers
// false, since those kinds cannot hold a null.
template <class T>
bool value_is_null(const T& v) noexcept {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isnan(v);
  } else if constexpr (std::is_same_v<T, Timestamp>) {
    return v.is_nat();
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return !v.has_value();
  } else {
    return false;
  }
}

// Marked noreturn so that the accessors and `to_float64` need no return value after calling it.
[[noreturn]] void throw_kind(DType have, std::string_view want) {
  throw TypeError("column of kind " + std::string(dtype_name(have)) + " used as " + std::string(want));
}

}  // namespace

std::string_view dtype_name(DType kind) noexcept {
  switch (kind) {
    case DType::float64: return "float64";
    case DType::float32: return "float32";
    case DType::int64: return "int64";
    case DType::boolean: return "bool";
    case DType::timestamp: return "timestamp";
    case DType::string: return "string";
    case DType::binary: return "binary";
  }
  return "?";
}

// --- StringColumn ------------------------------------------------------------

StringColumn::StringColumn(const std::vector<std::optional<std::string>>& values) {
  // Each present value is interned to a dictionary code, and each absent one goes through
  // `push_null`.
  codes_.reserve(values.size());
  for (const auto& v : values) {
    if (v) push_back(*v);
    else
      push_null();
  }
}

// `lookup_` is not copied because its views point into `other`'s strings. The copy's empty index
// no longer matches its dictionary size, so `build_lookup` rebuilds it on first use.
StringColumn::StringColumn(const StringColumn& other) : codes_(other.codes_), dict_(other.dict_) {}

StringColumn::StringColumn(StringColumn&& other) noexcept
    : codes_(std::move(other.codes_)), dict_(std::move(other.dict_)) {
  // `other`'s index would still hold views into strings that now belong to this object, so it is
  // emptied.
  other.lookup_.clear();
}

StringColumn& StringColumn::operator=(const StringColumn& other) {
  if (this != &other) {
    codes_ = other.codes_;
    dict_ = other.dict_;
    // The old index points into the replaced dictionary, so it is cleared and rebuilt on demand.
    lookup_.clear();
  }
  return *this;
}

StringColumn& StringColumn::operator=(StringColumn&& other) noexcept {
  if (this != &other) {
    codes_ = std::move(other.codes_);
    dict_ = std::move(other.dict_);
    lookup_.clear();
    other.lookup_.clear();
  }
  return *this;
}

std::optional<std::string_view> StringColumn::get(std::size_t row) const noexcept {
  const std::int32_t c = codes_[row];
  if (c < 0) return std::nullopt;
  return std::string_view(dict_[static_cast<std::size_t>(c)]);
}

std::string_view StringColumn::value_or(std::size_t row, std::string_view fallback) const noexcept {
  const std::int32_t c = codes_[row];
  return c < 0 ? fallback : std::string_view(dict_[static_cast<std::size_t>(c)]);
}

void StringColumn::build_lookup() {
  // Equal sizes serve as the mark of a current index. This holds because dictionary entries are
  // unique and every intern adds exactly one entry and one key.
  if (lookup_.size() == dict_.size()) return;
  lookup_.clear();
  lookup_.reserve(dict_.size());
  for (std::size_t i = 0; i < dict_.size(); ++i) lookup_.emplace(dict_[i], static_cast<std::int32_t>(i));
}

std::int32_t StringColumn::intern(std::string_view text) { return intern_owned(text, nullptr); }

std::int32_t StringColumn::intern_owned(std::string_view text, std::string* owned) {
  build_lookup();
  // A duplicate returns its existing code and leaves `owned` untouched.
  if (auto it = lookup_.find(text); it != lookup_.end()) return it->second;
  const auto code = static_cast<std::int32_t>(dict_.size());
  // The buffer address is captured before the append, so a reallocation, which moves every string,
  // can be detected afterwards.
  const std::string* before = dict_.data();
  if (owned != nullptr) {
    dict_.push_back(std::move(*owned));
  } else {
    dict_.emplace_back(text);
  }
  if (dict_.data() != before) {
    // The strings moved (short ones carry their characters along): rebuild the views.
    lookup_.clear();
    build_lookup();
  } else {
    // Without a reallocation only the new entry needs a key. It is keyed on the stored string, not
    // on `text`, which may have been moved from.
    lookup_.emplace(dict_.back(), code);
  }
  return code;
}

// Reserving dictionary room ahead means the interning that follows does not reallocate and so does
// not trigger index rebuilds.
void StringColumn::reserve(std::size_t rows, std::size_t distinct) {
  codes_.reserve(rows);
  if (distinct > dict_.capacity()) {
    dict_.reserve(distinct);
    lookup_.clear();  // its views may point into the moved short strings
  }
  lookup_.reserve(distinct);
}

void StringColumn::push_back(std::string_view text) { codes_.push_back(intern(text)); }

// `text` serves as the lookup key first, and is moved into the dictionary only when that lookup
// misses.
void StringColumn::push_back(std::string&& text) { codes_.push_back(intern_owned(text, &text)); }

// Returns the code of `text`, or kNull when the dictionary does not hold it.
std::int32_t StringColumn::find(std::string_view text) const {
  if (lookup_.size() == dict_.size()) {
    auto it = lookup_.find(text);
    return it == lookup_.end() ? kNull : it->second;
  }
  // No index yet (fresh copy): scan rather than build one in a const call.
  auto it = std::find(dict_.begin(), dict_.end(), text);
  return it == dict_.end() ? kNull : static_cast<std::int32_t>(it - dict_.begin());
}

// `rank[code]` is the code's position in sorted order. The dictionary {"c", "a", "b"} gives order
// {1, 2, 0} and ranks {2, 0, 1}, so comparing ranks orders rows by their text.
std::vector<std::int32_t> StringColumn::dictionary_ranks() const {
  std::vector<std::int32_t> order(dict_.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return dict_[static_cast<std::size_t>(a)] < dict_[static_cast<std::size_t>(b)];
  });
  std::vector<std::int32_t> rank(dict_.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    rank[static_cast<std::size_t>(order[i])] = static_cast<std::int32_t>(i);
  return rank;
}

// Keeps the whole dictionary but no rows, so codes taken from this column stay valid in the
// result. The index is rebuilt lazily.
StringColumn StringColumn::empty_like() const {
  StringColumn out;
  out.dict_ = dict_;
  return out;
}

std::size_t detail::TextHash::operator()(std::string_view text) const noexcept {
  return static_cast<std::size_t>(XXH3_64bits(text.data(), text.size()));
}

// Builds a fresh dictionary because replacement can make two entries equal; interning then merges
// them into one code. `remap` stays empty until the first entry changes, and if none changes the
// column is left untouched and false is returned.
bool StringColumn::replace_all(std::string_view from, std::string_view to) {
  if (from.empty()) throw ValueError("replace_all: the text to replace is empty");
  std::vector<std::int32_t> remap;
  StringColumn rebuilt;
  std::string replaced;
  for (std::size_t i = 0; i < dict_.size(); ++i) {
    const std::string_view text = dict_[i];
    if (!tessera::replace_all(text, from, to, replaced)) {
      // Once a change has been seen, unchanged entries are interned too, so `remap` keeps one slot
      // per old code.
      if (!remap.empty()) remap.push_back(rebuilt.intern(text));
      continue;
    }
    if (remap.empty()) {
      // First change: the entries before it map to themselves.
      for (std::size_t j = 0; j < i; ++j) remap.push_back(rebuilt.intern(dict_[j]));
    }
    remap.push_back(rebuilt.intern(replaced));
  }
  if (remap.empty()) return false;
  // Null codes stay negative; every other code moves to its entry in the rebuilt dictionary.
  for (std::int32_t& c : codes_) {
    if (c >= 0) c = remap[static_cast<std::size_t>(c)];
  }
  dict_ = std::move(rebuilt.dict_);
  // The old index points into the replaced dictionary.
  lookup_.clear();
  return true;
}

// --- Column --------------------------------------------------------------

Column Column::booleans(std::vector<std::uint8_t> v) {
  Column c;
  c.data_ = std::move(v);
  return c;
}

Column Column::strings(const std::vector<std::optional<std::string>>& v) { return Column(StringColumn(v)); }

Column Column::empty(DType kind) { return nulls(kind, 0); }

// int64 and bool columns have no null marker, so their "nulls" are zeros and false, which count as
// valid values.
Column Column::nulls(DType kind, std::size_t n) {
  switch (kind) {
    case DType::float64: return Column(std::vector<double>(n, std::nan("")));
    case DType::float32: return Column(std::vector<float>(n, std::nanf("")));
    case DType::int64: return Column(std::vector<std::int64_t>(n, 0));
    case DType::boolean: return booleans(std::vector<std::uint8_t>(n, 0));
    case DType::timestamp: return Column(std::vector<Timestamp>(n, NaT));
    case DType::string: {
      StringColumn s;
      s.mutable_codes().assign(n, StringColumn::kNull);
      return Column(std::move(s));
    }
    case DType::binary: return Column(BinaryColumn(n));
  }
  return {};
}

std::size_t Column::size() const noexcept {
  return std::visit([](const auto& v) { return v.size(); }, data_);
}

bool Column::is_null(std::size_t row) const noexcept {
  return std::visit(
      [row](const auto& v) -> bool {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, StringColumn>) return v.is_null(row);
        else
          return value_is_null(v[row]);
      },
      data_);
}

std::size_t Column::null_count() const noexcept {
  return std::visit(
      [](const auto& v) -> std::size_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, StringColumn>) {
          return static_cast<std::size_t>(std::count(v.codes().begin(), v.codes().end(), StringColumn::kNull));
        } else {
          return static_cast<std::size_t>(
              std::count_if(v.begin(), v.end(), [](const auto& x) { return value_is_null(x); }));
        }
      },
      data_);
}

bool Column::is_numeric() const noexcept {
  const DType k = dtype();
  return k == DType::float64 || k == DType::float32 || k == DType::int64 || k == DType::boolean;
}

// Each accessor returns the stored vector when the kind matches and throws TypeError naming both
// kinds when it does not.
#define TESSERA_COLUMN_ACCESSOR(name, Type, kind_text)        \
  Type& Column::name() {                                      \
    if (auto* p = std::get_if<Type>(&data_)) return *p;       \
    throw_kind(dtype(), kind_text);                           \
  }                                                           \
  const Type& Column::name() const {                          \
    if (const auto* p = std::get_if<Type>(&data_)) return *p; \
    throw_kind(dtype(), kind_text);                           \
  }

TESSERA_COLUMN_ACCESSOR(f64, std::vector<double>, "float64")
TESSERA_COLUMN_ACCESSOR(f32, std::vector<float>, "float32")
TESSERA_COLUMN_ACCESSOR(i64, std::vector<std::int64_t>, "int64")
TESSERA_COLUMN_ACCESSOR(bools, std::vector<std::uint8_t>, "bool")
TESSERA_COLUMN_ACCESSOR(timestamps, std::vector<Timestamp>, "timestamp")
TESSERA_COLUMN_ACCESSOR(strings, StringColumn, "string")
TESSERA_COLUMN_ACCESSOR(binaries, BinaryColumn, "binary")
#undef TESSERA_COLUMN_ACCESSOR

double Column::number_at(std::size_t row) const noexcept {
  // The numeric kinds are cast to double, with bool giving 0.0 or 1.0, and every other kind gives
  // NaN. An int64 whose magnitude is above 2^53 can lose precision in the cast.
  return std::visit(
      [row](const auto& v) -> double {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::vector<double>> || std::is_same_v<V, std::vector<float>> ||
                      std::is_same_v<V, std::vector<std::int64_t>> || std::is_same_v<V, std::vector<std::uint8_t>>) {
          return static_cast<double>(v[row]);
        } else {
          return std::nan("");
        }
      },
      data_);
}

std::string Column::text_at(std::size_t row) const {
  return std::visit(
      [row](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::vector<double>>) {
          return std::isnan(v[row]) ? "NaN" : format_repr(v[row]);
        } else if constexpr (std::is_same_v<V, std::vector<float>>) {
          // The float's own shortest text, not that of its widened double.
          return std::isnan(v[row]) ? "NaN" : format_repr_f32(v[row]);
        } else if constexpr (std::is_same_v<V, std::vector<std::int64_t>>) {
          return std::to_string(v[row]);
        } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
          return v[row] ? "True" : "False";
        } else if constexpr (std::is_same_v<V, std::vector<Timestamp>>) {
          return format_timestamp(v[row]);
        } else if constexpr (std::is_same_v<V, StringColumn>) {
          auto s = v.get(row);
          return s ? std::string(*s) : "None";
        } else {
          // Printable ASCII is kept except quote and backslash; every other byte becomes \x plus
          // two hex digits, high nibble first, so bytes {0x41, 0x0a} print as b'A\x0a'.
          if (!v[row]) return "None";
          std::string out = "b'";
          for (unsigned char ch : *v[row]) {
            if (ch >= 0x20 && ch < 0x7f && ch != '\'' && ch != '\\') {
              out += static_cast<char>(ch);
            } else {
              static constexpr char kHex[] = "0123456789abcdef";
              out += "\\x";
              out += kHex[ch >> 4];
              out += kHex[ch & 15];
            }
          }
          return out + "'";
        }
      },
      data_);
}

// Every position is checked before any copying, so an out-of-range row throws before work is done.
// kMissingRow produces a null row.
Column Column::take(std::span<const std::size_t> rows) const {
  const std::size_t n = size();
  bool any_missing = false;
  for (std::size_t r : rows) {
    if (r == kMissingRow) {
      any_missing = true;
    } else if (r >= n) {
      throw ValueError("row position " + std::to_string(r) + " out of range for " + std::to_string(n) + " rows");
    }
  }
  // int64 and bool cannot mark a missing row, so they are widened first: int64 {5, 7} taken at
  // rows {1, missing} gives float64 {7.0, NaN}.
  if (any_missing && (dtype() == DType::int64 || dtype() == DType::boolean)) return to_float64().take(rows);
  return std::visit(
      [&](const auto& v) -> Column {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, StringColumn>) {
          // The result shares the dictionary, so codes can be copied without re-interning.
          StringColumn out = v.empty_like();
          auto& codes = out.mutable_codes();
          codes.resize(rows.size());
          const auto in = v.codes();
          for (std::size_t i = 0; i < rows.size(); ++i)
            codes[i] = rows[i] == kMissingRow ? StringColumn::kNull : in[rows[i]];
          return Column(std::move(out));
        } else {
          using T = typename V::value_type;
          // For binary, the value-initialised element is an empty optional, which is that kind's
          // null.
          T missing{};
          if constexpr (std::is_floating_point_v<T>) missing = std::numeric_limits<T>::quiet_NaN();
          if constexpr (std::is_same_v<T, Timestamp>) missing = Timestamp::NaT();
          V out(rows.size());
          if (any_missing) {
            for (std::size_t i = 0; i < rows.size(); ++i) out[i] = rows[i] == kMissingRow ? missing : v[rows[i]];
          } else {
            for (std::size_t i = 0; i < rows.size(); ++i) out[i] = v[rows[i]];
          }
          Column c;
          c.data_ = std::move(out);
          return c;
        }
      },
      data_);
}

// Nonzero mask bytes keep their rows in their original order, and the result is produced through
// `take`.
Column Column::filter(std::span<const std::uint8_t> mask) const {
  if (mask.size() != size()) {
    throw ValueError("mask of " + std::to_string(mask.size()) + " values for a column of " + std::to_string(size()) +
                     " rows");
  }
  std::vector<std::size_t> rows;
  rows.reserve(mask.size());
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i]) rows.push_back(i);
  }
  return take(rows);
}

void Column::append(const Column& other) {
  if (other.dtype() != dtype()) {
    throw TypeError("cannot append a " + std::string(dtype_name(other.dtype())) + " column to a " +
                    std::string(dtype_name(dtype())) + " column");
  }
  std::visit(
      [&](auto& v) {
        using V = std::decay_t<decltype(v)>;
        // Safe to get without a check, because the dtype test above ensures both variants hold the
        // same alternative.
        const V& o = std::get<V>(other.data_);
        if constexpr (std::is_same_v<V, StringColumn>) {
          // Map the other dictionary's codes into ours once, not per row.
          std::vector<std::int32_t> remap(o.dictionary().size());
          for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = v.intern(o.dictionary()[i]);
          auto& codes = v.mutable_codes();
          codes.reserve(codes.size() + o.size());
          for (std::int32_t c : o.codes())
            codes.push_back(c < 0 ? StringColumn::kNull : remap[static_cast<std::size_t>(c)]);
        } else {
          v.insert(v.end(), o.begin(), o.end());
        }
      },
      data_);
}

// A float64 column comes back as a copy, the other numeric kinds are widened, and timestamp,
// string and binary throw TypeError.
Column Column::to_float64() const {
  return std::visit(
      [this](const auto& v) -> Column {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::vector<double>>) {
          return *this;
        } else if constexpr (std::is_same_v<V, std::vector<float>> || std::is_same_v<V, std::vector<std::int64_t>> ||
                             std::is_same_v<V, std::vector<std::uint8_t>>) {
          return Column(std::vector<double>(v.begin(), v.end()));
        } else {
          throw_kind(dtype(), "float64");
        }
      },
      data_);
}

bool Column::equals(const Column& other) const {
  if (dtype() != other.dtype() || size() != other.size()) return false;
  // Nulls at the same row count as equal, so two NaN rows match. String rows are compared by text,
  // so columns with differently ordered dictionaries can still be equal.
  return std::visit(
      [&](const auto& v) -> bool {
        using V = std::decay_t<decltype(v)>;
        const V& o = std::get<V>(other.data_);
        if constexpr (std::is_same_v<V, StringColumn>) {
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (v.get(i) != o.get(i)) return false;
          }
          return true;
        } else {
          for (std::size_t i = 0; i < v.size(); ++i) {
            const bool a = value_is_null(v[i]);
            const bool b = value_is_null(o[i]);
            if (a != b || (!a && !(v[i] == o[i]))) return false;
          }
          return true;
        }
      },
      data_);
}

}  // namespace tessera
