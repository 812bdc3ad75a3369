// ArrowColumn builders, ArrowTable and the conversion from tessera::Table.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tessera/columnar.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/memory.hpp"

namespace tessera::columnar {

namespace detail {

// Fills an ArrowColumn's private buffers for the builders and `from_table`.
struct ColumnAccess {
  // Only type and length are set here; every buffer starts empty, and the builders below fill them
  // through the reference accessors that follow.
  static ArrowColumn make(TypeId type, std::int64_t length) {
    ArrowColumn c;
    c.type_ = type;
    c.length_ = length;
    return c;
  }
  static std::vector<std::uint8_t>& validity(ArrowColumn& c) { return c.validity_; }
  static std::vector<std::uint8_t>& values(ArrowColumn& c) { return c.values_; }
  static std::vector<std::int32_t>& indices(ArrowColumn& c) { return c.indices_; }
  static std::vector<std::int32_t>& offsets(ArrowColumn& c) { return c.offsets_; }
  static std::string& bytes(ArrowColumn& c) { return c.bytes_; }
  // Builders call this after filling the bitmap, so a bitmap that has just been built is dropped
  // again when every row turns out to be valid.
  static void set_null_count(ArrowColumn& c, std::int64_t n) {
    c.null_count_ = n;
    if (n == 0) c.validity_.clear();  // an all-valid column carries no bitmap
  }
};

}  // namespace detail

namespace {

using detail::ColumnAccess;

// One bit per row, rounded up to whole bytes: 10 rows need (10 + 7) / 8 = 2 bytes, and 0 rows need
// 0.
std::size_t bitmap_bytes(std::size_t n) { return (n + 7) / 8; }

// Sets the validity bitmap from a per-row predicate and returns the null count.
template <class IsValid>
std::int64_t build_validity(ArrowColumn& c, std::size_t n, IsValid&& is_valid) {
  auto& bits = ColumnAccess::validity(c);
  resize_large(bits, bitmap_bytes(n), std::uint8_t{0});
  std::size_t valid = 0;
  std::size_t row = 0;
  // Row `row` lands in bit `row % 8` of byte `row / 8`, lowest bit first: rows valid, null, valid
  // give byte 0b101 = 5.
  for (std::size_t byte = 0; byte < bits.size(); ++byte) {
    std::uint8_t b = 0;
    // Capping at `n` leaves the unused high bits of the last byte at zero, so the popcount below
    // counts only real rows.
    const std::size_t end = std::min(n, row + 8);
    for (int k = 0; row < end; ++row, ++k) b = static_cast<std::uint8_t>(b | (is_valid(row) ? 1u << k : 0u));
    bits[byte] = b;
    valid += static_cast<std::size_t>(__builtin_popcount(b));
  }
  // For example, 10 rows with 7 set bits give 3 nulls. Zero rows give no bytes and 0 nulls, and
  // the bitmap is then cleared.
  const auto nulls = static_cast<std::int64_t>(n - valid);
  ColumnAccess::set_null_count(c, nulls);
  return nulls;
}

// An empty validity span means every row is valid. Otherwise it needs exactly one entry per value,
// nonzero meaning valid.
void check_valid_length(std::size_t values, std::span<const std::uint8_t> valid) {
  if (!valid.empty() && valid.size() != values)
    throw ValueError("validity has " + std::to_string(valid.size()) + " entries for " + std::to_string(values) +
                     " values");
}

// Copies the values' raw bytes into the values buffer. With no validity span no bitmap is built,
// so callers that encode nulls inside the values (NaN, NaT) add the bitmap themselves afterwards.
template <class T>
ArrowColumn fixed_width(TypeId type, std::span<const T> values, std::span<const std::uint8_t> valid) {
  check_valid_length(values.size(), valid);
  ArrowColumn c = ColumnAccess::make(type, static_cast<std::int64_t>(values.size()));
  auto& buf = ColumnAccess::values(c);
  resize_large(buf, values.size() * sizeof(T), std::uint8_t{0});
  // The guard skips `memcpy` on an empty span, whose data pointer may be null; passing a null
  // pointer to `memcpy` is undefined even for zero bytes.
  if (!values.empty()) std::memcpy(buf.data(), values.data(), values.size() * sizeof(T));
  if (!valid.empty()) build_validity(c, values.size(), [&](std::size_t i) { return valid[i] != 0; });
  return c;
}

// A utf8 column from a dictionary and per-row codes (-1 = null).
ArrowColumn dictionary_utf8(const std::vector<std::string>& dictionary, std::span<const std::int32_t> codes) {
  const std::size_t n = codes.size();
  ArrowColumn c = ColumnAccess::make(TypeId::utf8, static_cast<std::int64_t>(n));
  // The offsets describe dictionary entries, not rows, and rows reach them through `indices`. For
  // the dictionary {"ab", "c"}, bytes become "abc" and offsets {0, 2, 3}.
  auto& offsets = ColumnAccess::offsets(c);
  auto& bytes = ColumnAccess::bytes(c);
  offsets.reserve(dictionary.size() + 1);
  offsets.push_back(0);
  std::size_t total = 0;
  for (const auto& s : dictionary) total += s.size();
  // The total is checked before anything is appended, so every offset pushed below fits in int32.
  if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw ValueError("text dictionary of " + std::to_string(total) + " bytes exceeds the 2 GiB a utf8 column holds");
  bytes.reserve(total);
  for (const auto& s : dictionary) {
    bytes += s;
    offsets.push_back(static_cast<std::int32_t>(bytes.size()));
  }
  auto& indices = ColumnAccess::indices(c);
  resize_large(indices, n, std::int32_t{0});
  bool any_null = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t code = codes[i];
    any_null |= code < 0;
    // A null row stores index 0 so that no index is negative; only the bitmap marks it null. Codes
    // {1, -1, 0} give indices {1, 0, 0} and the validity byte 0b101.
    indices[i] = code < 0 ? 0 : code;
  }
  // The bitmap is built only when some row is null, so a column without nulls carries none.
  if (any_null) build_validity(c, n, [&](std::size_t i) { return codes[i] >= 0; });
  return c;
}

ArrowColumn binary_column(const std::vector<std::optional<std::string>>& values, TypeId type) {
  const std::size_t n = values.size();
  ArrowColumn c = ColumnAccess::make(type, static_cast<std::int64_t>(n));
  auto& offsets = ColumnAccess::offsets(c);
  auto& bytes = ColumnAccess::bytes(c);
  offsets.reserve(n + 1);
  offsets.push_back(0);
  // Here offsets are per row (n + 1 entries). A null row appends no bytes, so its start and end
  // offsets are equal.
  for (const auto& v : values) {
    if (v) bytes += *v;
    // The size is checked after each append and before the cast, so no offset can wrap.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw ValueError("binary column exceeds the 2 GiB a binary column holds");
    offsets.push_back(static_cast<std::int32_t>(bytes.size()));
  }
  // The bitmap is always built; `set_null_count` drops it again when no value was null.
  build_validity(c, n, [&](std::size_t i) { return values[i].has_value(); });
  return c;
}

template <class T>
ArrowColumn floats_with_nan_as_null(TypeId type, const std::vector<T>& values) {
  // Values are copied as they are, NaN included; only the bitmap marks NaN rows null, so {1.0,
  // NaN} gives bits 0b01 and one null.
  ArrowColumn c = fixed_width<T>(type, values, {});
  build_validity(c, values.size(), [&](std::size_t i) { return !std::isnan(values[i]); });
  return c;
}

// Converts each tessera kind to its Arrow layout. Float NaN and timestamp NaT become nulls. int64
// and bool columns get no validity, so every row of them is valid.
ArrowColumn convert(const Column& column, const std::string& name) {
  switch (column.dtype()) {
    case DType::float64: return floats_with_nan_as_null<double>(TypeId::float64, column.f64());
    case DType::float32: return floats_with_nan_as_null<float>(TypeId::float32, column.f32());
    case DType::int64: return fixed_width<std::int64_t>(TypeId::int64, column.i64(), {});
    case DType::boolean: return ArrowColumn::boolean(column.bools());
    case DType::timestamp: {
      const auto& ts = column.timestamps();
      static_assert(sizeof(Timestamp) == sizeof(std::int64_t));
      // Reads the Timestamp storage as raw int64 values, which the size assertion above supports.
      // Each NaT row is then masked through the bitmap.
      std::span<const std::int64_t> raw(reinterpret_cast<const std::int64_t*>(ts.data()), ts.size());
      ArrowColumn c = fixed_width<std::int64_t>(TypeId::timestamp_ns, raw, {});
      build_validity(c, ts.size(), [&](std::size_t i) { return !ts[i].is_nat(); });
      return c;
    }
    case DType::string: {
      const auto& s = column.strings();
      return dictionary_utf8(s.dictionary(), s.codes());
    }
    case DType::binary: return binary_column(column.binaries(), TypeId::binary);
  }
  // Reached only when the kind is none of the enumerators handled by the switch.
  throw TypeError("column '" + name + "' of kind " + std::string(dtype_name(column.dtype())) + " has no Arrow type");
}

// This must agree with `convert`, because `add_column` rejects a field whose type differs from its
// column's type.
TypeId type_of(DType kind) {
  switch (kind) {
    case DType::float64: return TypeId::float64;
    case DType::float32: return TypeId::float32;
    case DType::int64: return TypeId::int64;
    case DType::boolean: return TypeId::boolean;
    case DType::timestamp: return TypeId::timestamp_ns;
    case DType::string: return TypeId::utf8;
    case DType::binary: return TypeId::binary;
  }
  return TypeId::float64;
}

}  // namespace

// The names produced here appear in `add_column`'s error messages.
std::string_view type_name(TypeId type) noexcept {
  switch (type) {
    case TypeId::float32: return "float";
    case TypeId::float64: return "double";
    case TypeId::int32: return "int32";
    case TypeId::int64: return "int64";
    case TypeId::boolean: return "bool";
    case TypeId::utf8: return "string";
    case TypeId::binary: return "binary";
    case TypeId::timestamp_ns: return "timestamp[ns]";
  }
  return "unknown";
}

// Unlike `from_table`, these builders do not treat NaN as null; only the `valid` span marks nulls.
ArrowColumn ArrowColumn::float32(std::span<const float> values, std::span<const std::uint8_t> valid) {
  return fixed_width(TypeId::float32, values, valid);
}
ArrowColumn ArrowColumn::float64(std::span<const double> values, std::span<const std::uint8_t> valid) {
  return fixed_width(TypeId::float64, values, valid);
}
ArrowColumn ArrowColumn::int32(std::span<const std::int32_t> values, std::span<const std::uint8_t> valid) {
  return fixed_width(TypeId::int32, values, valid);
}
ArrowColumn ArrowColumn::int64(std::span<const std::int64_t> values, std::span<const std::uint8_t> valid) {
  return fixed_width(TypeId::int64, values, valid);
}
ArrowColumn ArrowColumn::timestamp_ns(std::span<const std::int64_t> values, std::span<const std::uint8_t> valid) {
  return fixed_width(TypeId::timestamp_ns, values, valid);
}

// Packs one bit per row, lowest bit first, and any nonzero byte counts as true: values {1, 0, 2}
// give the byte 0b101.
ArrowColumn ArrowColumn::boolean(std::span<const std::uint8_t> values, std::span<const std::uint8_t> valid) {
  check_valid_length(values.size(), valid);
  const std::size_t n = values.size();
  ArrowColumn c = ColumnAccess::make(TypeId::boolean, static_cast<std::int64_t>(n));
  auto& bits = ColumnAccess::values(c);
  bits.assign(bitmap_bytes(n), 0);
  for (std::size_t i = 0; i < n; ++i)
    if (values[i]) bits[i >> 3] = static_cast<std::uint8_t>(bits[i >> 3] | 1u << (i & 7));
  if (!valid.empty()) build_validity(c, n, [&](std::size_t i) { return valid[i] != 0; });
  return c;
}

// Passing the values through StringColumn stores each distinct string once and gives nulls a
// negative code, which `dictionary_utf8` turns into bitmap nulls.
ArrowColumn ArrowColumn::utf8(const std::vector<std::optional<std::string>>& values) {
  StringColumn s(values);
  return dictionary_utf8(s.dictionary(), s.codes());
}

ArrowColumn ArrowColumn::binary(const std::vector<std::optional<std::string>>& values) {
  return binary_column(values, TypeId::binary);
}

// A null row yields an empty view. utf8 columns resolve the row through its dictionary index,
// while other columns slice `bytes_` with the row's own offsets.
std::string_view ArrowColumn::string_at(std::int64_t row) const noexcept {
  if (is_null(row)) return {};
  const auto r = static_cast<std::size_t>(row);
  if (type_ == TypeId::utf8) return dictionary_entry(static_cast<std::size_t>(indices_[r]));
  return std::string_view(bytes_).substr(static_cast<std::size_t>(offsets_[r]),
                                         static_cast<std::size_t>(offsets_[r + 1] - offsets_[r]));
}

// All checks run before anything is modified, so a rejected column leaves the table unchanged. The
// first column fixes the row count, and every later column must match it.
void ArrowTable::add_column(Field field, ArrowColumn column) {
  if (field.type != column.type())
    throw TypeError("field '" + field.name + "' is " + std::string(type_name(field.type)) + " but its column is " +
                    std::string(type_name(column.type())));
  if (!columns_.empty() && column.length() != rows_)
    throw ValueError("column '" + field.name + "' has " + std::to_string(column.length()) + " rows, the table " +
                     std::to_string(rows_));
  if (!field.nullable && column.null_count() != 0)
    throw ValueError("field '" + field.name + "' is not nullable but holds " + std::to_string(column.null_count()) +
                     " nulls");
  rows_ = column.length();
  fields_.push_back(std::move(field));
  columns_.push_back(std::move(column));
}

// Every field is marked nullable. The index is added last, and only when it is requested and is
// not the default index.
ArrowTable from_table(const Table& table, bool include_index) {
  ArrowTable out;
  for (std::size_t i = 0; i < table.num_columns(); ++i) {
    const auto& name = table.column_names()[i];
    const Column& column = table.column_at(i);
    out.add_column(Field{name, type_of(column.dtype()), true}, convert(column, name));
  }
  if (include_index && !table.has_default_index()) {
    const std::string name = table.index_name().empty() ? "index" : table.index_name();
    // Readers address columns by name; two columns of one name would leave one unreachable.
    if (table.has_column(name))
      throw ValueError("the index '" + name + "' has the name of a column; rename one of them before converting");
    const Column& index = *table.index();
    out.add_column(Field{name, type_of(index.dtype()), true}, convert(index, name));
  }
  return out;
}

}  // namespace tessera::columnar
