#pragma once
/// \file
/// Arrow-layout tables and their two file writers: Parquet and the Arrow IPC
/// file format (Feather version 2).
///
/// An `ArrowTable` holds columns in the Arrow columnar layout: a validity
/// bitmap (bit i set = row i valid, least significant bit first) and the value
/// buffers of the type. Text columns keep the dictionary form of the source
/// table (an index per row and the distinct texts once); their logical type
/// is still plain utf8, and the writers expand or reuse the dictionary as each
/// format needs. Every writer replaces an existing file at the path; the
/// directory must exist.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/core/table.hpp"
#include "tessera/version.hpp"
#include "tessera/visibility/columnar.hpp"

namespace tessera::columnar {

/// Logical type of a column. `timestamp_ns` is a timestamp in nanoseconds without a time zone.
enum class TypeId : std::uint8_t { float32, float64, int32, int64, boolean, utf8, binary, timestamp_ns };

/// Name of a type: "float", "double", "int32", "int64", "bool", "string", "binary", "timestamp[ns]".
TESSERA_COLUMNAR_API std::string_view type_name(TypeId type) noexcept;

/// One field of a schema.
struct Field {
  std::string name;               ///< column name (UTF-8)
  TypeId type = TypeId::float64;  ///< logical type
  bool nullable = true;           ///< false: the column holds no nulls (Parquet REQUIRED)

  friend bool operator==(const Field&, const Field&) = default;
};

/// Schema metadata: ordered pairs of byte strings (keys need not be unique, but writers keep them as given).
using KeyValueMetadata = std::vector<std::pair<std::string, std::string>>;

namespace detail {
struct ColumnAccess;
}

/// One column in the Arrow layout. A value type.
///
/// Buffers by type:
/// - float32, float64, int32, int64, timestamp_ns: `values<T>()`, one little-endian value per row
///   (the slot of a null row holds an unspecified value);
/// - boolean: `value_bits()`, one bit per row, least significant bit first;
/// - utf8: `indices()` (one dictionary position per row, 0 for null rows) and the dictionary
///   `dictionary_offsets()` (size()+1 offsets) / `dictionary_bytes()`; entries no row uses may exist;
/// - binary: `offsets()` (length()+1) and `bytes()`.
class TESSERA_COLUMNAR_API ArrowColumn {
public:
  /// An empty float64 column.
  ArrowColumn() = default;

  /// Builders; each copies its input. `valid` holds one byte per row (non-zero = valid) or is empty for "all valid";
  /// its length must match (ValueError otherwise).
  static ArrowColumn float32(std::span<const float> values, std::span<const std::uint8_t> valid = {});
  static ArrowColumn float64(std::span<const double> values, std::span<const std::uint8_t> valid = {});
  static ArrowColumn int32(std::span<const std::int32_t> values, std::span<const std::uint8_t> valid = {});
  static ArrowColumn int64(std::span<const std::int64_t> values, std::span<const std::uint8_t> valid = {});
  /// Nanoseconds since 1970-01-01 00:00 (naive local time).
  static ArrowColumn timestamp_ns(std::span<const std::int64_t> values, std::span<const std::uint8_t> valid = {});
  /// `values`: one byte per row, non-zero = true.
  static ArrowColumn boolean(std::span<const std::uint8_t> values, std::span<const std::uint8_t> valid = {});
  /// Texts; nullopt is null. Texts are stored once each in the dictionary.
  static ArrowColumn utf8(const std::vector<std::optional<std::string>>& values);
  /// Byte strings; nullopt is null.
  static ArrowColumn binary(const std::vector<std::optional<std::string>>& values);

  /// Logical type.
  TypeId type() const noexcept { return type_; }
  /// Number of rows.
  std::int64_t length() const noexcept { return length_; }
  /// Number of null rows.
  std::int64_t null_count() const noexcept { return null_count_; }
  /// True when `row` (0 <= row < length()) is null.
  bool is_null(std::int64_t row) const noexcept {
    return null_count_ != 0 && ((validity_[static_cast<std::size_t>(row >> 3)] >> (row & 7)) & 1) == 0;
  }
  /// The validity bitmap; empty when the column has no nulls.
  std::span<const std::uint8_t> validity() const noexcept { return validity_; }

  /// Fixed-width values (T must match the type: float, double, int32_t, int64_t; int64_t for timestamps).
  template <class T>
  std::span<const T> values() const noexcept {
    return {reinterpret_cast<const T*>(values_.data()), values_.size() / sizeof(T)};
  }
  /// Boolean values, bit-packed.
  std::span<const std::uint8_t> value_bits() const noexcept { return values_; }
  /// Value of a boolean row.
  bool bool_at(std::int64_t row) const noexcept {
    return ((values_[static_cast<std::size_t>(row >> 3)] >> (row & 7)) & 1) != 0;
  }

  /// utf8: dictionary position of every row.
  std::span<const std::int32_t> indices() const noexcept { return indices_; }
  /// utf8: number of dictionary entries.
  std::size_t dictionary_size() const noexcept { return offsets_.empty() ? 0 : offsets_.size() - 1; }
  /// utf8: dictionary_size()+1 offsets into `dictionary_bytes()`.
  std::span<const std::int32_t> dictionary_offsets() const noexcept { return offsets_; }
  /// utf8: the dictionary entries, back to back.
  std::string_view dictionary_bytes() const noexcept { return bytes_; }
  /// utf8: dictionary entry `k`.
  std::string_view dictionary_entry(std::size_t k) const noexcept {
    return std::string_view(bytes_).substr(static_cast<std::size_t>(offsets_[k]),
                                           static_cast<std::size_t>(offsets_[k + 1] - offsets_[k]));
  }

  /// binary: value offsets (length()+1) into `bytes()`.
  std::span<const std::int32_t> offsets() const noexcept { return offsets_; }
  /// binary: the values, back to back.
  std::string_view bytes() const noexcept { return bytes_; }

  /// The bytes of row `row` of a utf8 or binary column ("" for null rows).
  std::string_view string_at(std::int64_t row) const noexcept;

private:
  friend struct detail::ColumnAccess;

  TypeId type_ = TypeId::float64;
  std::int64_t length_ = 0;
  std::int64_t null_count_ = 0;
  std::vector<std::uint8_t> validity_;
  std::vector<std::uint8_t> values_;
  std::vector<std::int32_t> indices_;
  std::vector<std::int32_t> offsets_;
  std::string bytes_;
};

/// A table in the Arrow layout: fields, equally long columns and schema metadata. A value type.
class TESSERA_COLUMNAR_API ArrowTable {
public:
  /// A table without columns, rows or metadata.
  ArrowTable() = default;

  /// The schema's fields, one per column, in column order.
  const std::vector<Field>& fields() const noexcept { return fields_; }
  std::size_t num_columns() const noexcept { return columns_.size(); }
  std::int64_t num_rows() const noexcept { return rows_; }
  /// Column `i`; std::out_of_range when i >= num_columns().
  const ArrowColumn& column(std::size_t i) const { return columns_.at(i); }
  /// Nulls of column `i` (std::out_of_range as `column`).
  std::int64_t null_count(std::size_t i) const { return columns_.at(i).null_count(); }
  /// True when row `row` (0 <= row < num_rows()) of column `i` is null.
  bool is_null(std::size_t i, std::int64_t row) const { return columns_.at(i).is_null(row); }

  /// Schema metadata, in order.
  const KeyValueMetadata& metadata() const noexcept { return metadata_; }
  /// Replaces the schema metadata; columns and data are unchanged.
  void set_metadata(KeyValueMetadata m) { metadata_ = std::move(m); }

  /// Appends a column. The field's type must match the column's (TypeError), the length must
  /// match the other columns' (ValueError), and a field that is not nullable may hold no nulls
  /// (ValueError).
  void add_column(Field field, ArrowColumn column);

private:
  std::vector<Field> fields_;
  std::vector<ArrowColumn> columns_;
  std::int64_t rows_ = 0;
  KeyValueMetadata metadata_;
};

/// Converts a tessera::Table: float64/float32/int64/bool/timestamp/string/binary columns become
/// double/float/int64/bool/timestamp[ns]/utf8/binary fields, all nullable, in the table's order
/// (NaN, NaT and absent values become nulls). With `include_index` and a non-default index, the
/// index becomes one more last column named after the index ("index" when unnamed). The result
/// carries no schema metadata. Throws TypeError for a column it cannot represent, ValueError for
/// a text column whose dictionary exceeds 2 GiB and for an index whose name a column has already.
TESSERA_COLUMNAR_API ArrowTable from_table(const Table& table, bool include_index = false);

/// Page compression of a Parquet file.
enum class ParquetCompression : std::uint8_t { uncompressed, snappy };

// Defaults of the writers, in one place.

inline constexpr std::int64_t kDefaultDictionaryPageSizeLimit = 1 << 20;  ///< bytes
inline constexpr std::int64_t kDefaultDataPageSize = 1 << 20;             ///< bytes
inline constexpr std::int64_t kDefaultMaxRowGroupLength = 1 << 20;        ///< rows
inline constexpr std::string_view kDefaultCreatedBy = "tessera version " TESSERA_VERSION_TEXT;
inline constexpr std::int64_t kDefaultFeatherChunkSize = 65536;  ///< rows per record batch

/// Options of `write_parquet`. The defaults: Snappy pages, dictionary encoding, statistics.
struct ParquetWriteOptions {
  /// Compression of every page.
  ParquetCompression compression = ParquetCompression::snappy;
  /// Dictionary-encode every column but booleans; a column chunk whose dictionary would exceed
  /// `dictionary_page_size_limit` bytes is written PLAIN instead.
  bool dictionary = true;
  std::int64_t dictionary_page_size_limit = kDefaultDictionaryPageSizeLimit;
  /// Target size of one data page's encoded values, in bytes.
  std::int64_t data_page_size = kDefaultDataPageSize;
  /// Rows per row group at most.
  std::int64_t max_row_group_length = kDefaultMaxRowGroupLength;
  /// Column chunk statistics: min, max, null count.
  bool statistics = true;
  /// The file's created_by text.
  std::string created_by{kDefaultCreatedBy};
};

/// Writes `table` as a Parquet file at `path`, replacing an existing file atomically: the file
/// is written under a temporary name beside it and renamed when complete, so a failed write
/// leaves no partial file and the earlier one intact. The schema metadata
/// goes into the file's key-value metadata, followed by "ARROW:schema" (the table's schema as a
/// base64 Arrow IPC message), so Arrow readers restore types and metadata. Throws
/// FileNotFoundError when the directory does not exist, OSError for other write failures (both
/// name the path), ValueError for options out of range.
TESSERA_COLUMNAR_API void write_parquet(const ArrowTable& table, const std::filesystem::path& path,
                                        const ParquetWriteOptions& options = {});

/// Body compression of an Arrow IPC file.
enum class FeatherCompression : std::uint8_t { uncompressed, lz4_frame };

/// Options of `write_feather`. The defaults: LZ4 frame buffers, 65,536 rows per batch.
struct FeatherWriteOptions {
  /// Compression of the record batch buffers (each buffer on its own).
  FeatherCompression compression = FeatherCompression::lz4_frame;
  /// Rows per record batch at most.
  std::int64_t chunk_size = kDefaultFeatherChunkSize;
};

/// Writes `table` as a Feather version 2 file (the Arrow IPC file format) at `path`, replacing an
/// existing file; the schema metadata travels in the file's schema. A table without rows gives a
/// file with the schema and no record batch. Throws as `write_parquet`.
TESSERA_COLUMNAR_API void write_feather(const ArrowTable& table, const std::filesystem::path& path,
                                        const FeatherWriteOptions& options = {});

/// The table's schema (fields and metadata) as one encapsulated Arrow IPC Schema message:
/// 0xFFFFFFFF, the int32 length of the padded flatbuffer, then the flatbuffer.
TESSERA_COLUMNAR_API std::string serialize_schema(const ArrowTable& table);

}  // namespace tessera::columnar
