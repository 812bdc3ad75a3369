// Parquet writer: one row group per `max_row_group_length` rows, one column
// chunk per field, each chunk an optional dictionary page followed by data
// pages (version 1: definition levels in the RLE / bit-packed hybrid, then the
// values), each page compressed on its own. The footer is the Thrift compact
// FileMetaData with the schema, the row groups, the key-value metadata (the
// table's entries and ARROW:schema) and the column orders.
//
// Dictionary encoding is decided per column chunk: the dictionary is built
// first, and a chunk whose dictionary outgrows the limit is written PLAIN in
// full. Text columns already hold a dictionary, so their chunk dictionary is
// a remapping of the used entries and costs one pass over the indices.

#include <snappy.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "arrow_ipc.hpp"
#include "encoding.hpp"
#include "file_sink.hpp"
#include "tessera/columnar.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/files.hpp"

namespace tessera::columnar {

namespace {

using detail::Bytes;
using detail::CompactWriter;

// These four bytes start the file and also follow the footer length at the end.
constexpr char kParquetMagic[] = "PAR1";
constexpr std::int32_t kFormatVersion = 2;
constexpr std::string_view kArrowSchemaKey = "ARROW:schema";
// Byte-array statistics longer than this are left out: bounds that size help no reader.
constexpr std::size_t kMaxStatisticsSize = 4096;

// The numeric codes of the Parquet Thrift enums, written as i32 fields in page headers and the
// footer.
enum PhysicalType : std::int32_t { kBoolean = 0, kInt32 = 1, kInt64 = 2, kFloat = 4, kDouble = 5, kByteArray = 6 };
enum Encoding : std::int32_t { kPlain = 0, kRle = 3, kRleDictionary = 8 };
enum PageType : std::int32_t { kDataPage = 0, kDictionaryPage = 2 };
enum Codec : std::int32_t { kUncompressed = 0, kSnappy = 1 };
enum Repetition : std::int32_t { kRequired = 0, kOptional = 1 };
constexpr std::int32_t kConvertedUtf8 = 0;

// timestamp_ns is stored as plain INT64, and its unit is carried by the TIMESTAMP logical type in
// the schema element.
PhysicalType physical_type(TypeId type) {
  switch (type) {
    case TypeId::float32: return kFloat;
    case TypeId::float64: return kDouble;
    case TypeId::int32: return kInt32;
    case TypeId::int64:
    case TypeId::timestamp_ns: return kInt64;
    case TypeId::boolean: return kBoolean;
    case TypeId::utf8:
    case TypeId::binary: return kByteArray;
  }
  // Reached only for a value outside the listed enumerators.
  return kByteArray;
}

// Bounds are raw value bytes. min and max stay empty when the chunk has no non-null value, or when
// a byte-array bound is too long.
struct Statistics {
  std::int64_t null_count = 0;
  std::optional<std::string> min;
  std::optional<std::string> max;
};

// Per-chunk state filled in while its pages are emitted. Page offsets stay -1 until the first page
// of that kind is written, and both size totals include page headers.
struct ChunkMeta {
  PhysicalType type = kByteArray;
  bool dictionary = false;
  std::int64_t num_values = 0;
  std::int64_t uncompressed = 0;
  std::int64_t compressed = 0;
  std::int64_t data_page_offset = -1;
  std::int64_t dictionary_page_offset = -1;
  std::int64_t start = 0;
  std::optional<Statistics> stats;
};

struct RowGroupMeta {
  std::vector<ChunkMeta> chunks;
  std::int64_t num_rows = 0;
  std::int64_t file_offset = 0;
};

// Copies the value's bytes in host byte order, which is the PLAIN little-endian form on
// little-endian hosts.
template <class T>
std::string raw_bytes(T v) {
  std::string s(sizeof(T), '\0');
  std::memcpy(s.data(), &v, sizeof(T));
  return s;
}

// Running min/max of fixed-width values; NaN never becomes a bound.
template <class T>
struct MinMax {
  T min{};
  T max{};
  bool any = false;

  void add(T v) {
    if constexpr (std::is_floating_point_v<T>) {
      if (std::isnan(v)) return;
    }
    if (!any) {
      min = max = v;
      any = true;
    } else {
      if (v < min) min = v;
      if (max < v) max = v;
    }
  }
  void store(Statistics& s) const {
    if (!any) return;
    // For example, a chunk whose only values are +0.0 gets min -0.0 and max +0.0.
    T lo = min, hi = max;
    if constexpr (std::is_floating_point_v<T>) {
      // A zero bound is written so that it covers both signed zeros.
      if (lo == T(0)) lo = -T(0);
      if (hi == T(0)) hi = T(0);
    }
    s.min = raw_bytes(lo);
    s.max = raw_bytes(hi);
  }
};

struct ByteMinMax {
  std::string_view min;
  std::string_view max;
  bool any = false;

  void add(std::string_view v) {
    // string_view compares like memcmp: unsigned byte order.
    if (!any) {
      min = max = v;
      any = true;
    } else {
      if (v < min) min = v;
      if (max < v) max = v;
    }
  }
  void store(Statistics& s) const {
    // If either bound exceeds kMaxStatisticsSize, both are left out, so statistics never carry
    // just one side.
    if (!any || min.size() > kMaxStatisticsSize || max.size() > kMaxStatisticsSize) return;
    s.min = std::string(min);
    s.max = std::string(max);
  }
};

// Open-addressing hash from value bits to dictionary position, reused across chunks.
template <class U>
class BitsDictionary {
public:
  // Capacity starts at 1024 and doubles while it is under twice `expected`, up to 2^22;
  // reset(1024) gives 2048 slots. Stale keys_ are left in place, because a slot of -1 marks it
  // empty and its key is then never read.
  void reset(std::size_t expected) {
    std::size_t cap = 1024;
    while (cap < expected * 2 && cap < (std::size_t{1} << 22)) cap <<= 1;
    if (slots_.size() != cap) {
      slots_.assign(cap, -1);
      keys_.resize(cap);
    } else {
      std::fill(slots_.begin(), slots_.end(), -1);
    }
    shift_ = 64 - std::countr_zero(cap);
    entries_.clear();
  }
  // Linear probing from the hashed slot. Returns the existing id for a known key, or appends a new
  // entry with the next id. Ids are dense and in order of first insertion.
  std::int32_t insert(U key) {
    std::size_t h = slot_of(key);
    const std::size_t mask = slots_.size() - 1;
    while (true) {
      const std::int32_t s = slots_[h];
      if (s < 0) break;
      if (keys_[h] == key) return s;
      h = (h + 1) & mask;
    }
    const auto id = static_cast<std::int32_t>(entries_.size());
    slots_[h] = id;
    keys_[h] = key;
    entries_.push_back(key);
    // Growing once entries exceed half the slots keeps at least one free slot, so the probe loop
    // always ends.
    if (entries_.size() * 2 > slots_.size()) grow();
    return id;
  }
  const std::vector<U>& entries() const noexcept { return entries_; }

private:
  std::size_t slot_of(U key) const noexcept {
    // Multiplicative hashing keeps the top bits of the product. With 2048 slots, shift_ is 53 and
    // the index has 11 bits.
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // Rebuilds the table from entries_ in id order, so every id keeps its value.
  void grow() {
    const std::size_t cap = slots_.size() * 2;
    slots_.assign(cap, -1);
    keys_.assign(cap, U{});
    shift_ = 64 - std::countr_zero(cap);
    const std::size_t mask = cap - 1;
    for (std::size_t id = 0; id < entries_.size(); ++id) {
      std::size_t h = slot_of(entries_[id]);
      while (slots_[h] >= 0) h = (h + 1) & mask;
      slots_[h] = static_cast<std::int32_t>(id);
      keys_[h] = entries_[id];
    }
  }

  std::vector<std::int32_t> slots_;
  std::vector<U> keys_;
  std::vector<U> entries_;
  int shift_ = 54;
};

// Values are keyed by their bit pattern, so -0.0 and +0.0 become separate dictionary entries, and
// NaNs with identical bits share one.
template <class T>
using BitsOf = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

class ParquetWriter {
public:
  ParquetWriter(const ArrowTable& table, const std::filesystem::path& path, const ParquetWriteOptions& options)
      : table_(table), options_(options), sink_(path) {}

  // One row group per max_row_group_length rows, each with one chunk per column. An empty table
  // writes no row groups but still writes the footer, its 4-byte length and the closing magic.
  void write() {
    sink_.write(kParquetMagic, 4);
    const std::int64_t n = table_.num_rows();
    for (std::int64_t first = 0; first < n; first += options_.max_row_group_length) {
      RowGroupMeta group;
      group.num_rows = std::min(options_.max_row_group_length, n - first);
      group.file_offset = sink_.position();
      for (std::size_t c = 0; c < table_.num_columns(); ++c)
        group.chunks.push_back(write_chunk(table_.fields()[c], table_.column(c), first, first + group.num_rows));
      groups_.push_back(std::move(group));
    }
    Bytes footer;
    write_file_metadata(footer);
    sink_.write(footer.data(), footer.size());
    const auto length = static_cast<std::uint32_t>(footer.size());
    sink_.write(&length, 4);
    sink_.write(kParquetMagic, 4);
    sink_.close();
  }

private:
  // --- column chunks ------------------------------------------------------

  ChunkMeta write_chunk(const Field& field, const ArrowColumn& col, std::int64_t r0, std::int64_t r1) {
    // chunk_ and nullable_ are shared state read by the page helpers below, so they must be set
    // before the type-specific writer runs.
    chunk_ = ChunkMeta{};
    chunk_.type = physical_type(field.type);
    chunk_.num_values = r1 - r0;
    chunk_.start = sink_.position();
    nullable_ = field.nullable;
    Statistics stats;
    // The null count is taken before encoding, because the encoders do not report it.
    stats.null_count = count_nulls(col, r0, r1);
    switch (field.type) {
      case TypeId::float32: write_fixed<float>(col, r0, r1, stats); break;
      case TypeId::float64: write_fixed<double>(col, r0, r1, stats); break;
      case TypeId::int32: write_fixed<std::int32_t>(col, r0, r1, stats); break;
      case TypeId::int64:
      case TypeId::timestamp_ns: write_fixed<std::int64_t>(col, r0, r1, stats); break;
      case TypeId::boolean: write_boolean(col, r0, r1, stats); break;
      case TypeId::utf8: write_utf8(col, r0, r1, stats); break;
      case TypeId::binary: write_binary(col, r0, r1, stats); break;
    }
    // Statistics are always computed, but attached only when the option asks for them.
    if (options_.statistics) chunk_.stats = std::move(stats);
    return chunk_;
  }

  static std::int64_t count_nulls(const ArrowColumn& col, std::int64_t r0, std::int64_t r1) {
    if (col.null_count() == 0) return 0;
    // A chunk spanning the whole column reuses the column's null count instead of scanning rows.
    if (r0 == 0 && r1 == col.length()) return col.null_count();
    std::int64_t nulls = 0;
    for (std::int64_t r = r0; r < r1; ++r) nulls += col.is_null(r) ? 1 : 0;
    return nulls;
  }

  // Rows of each data page for a fixed encoded size per value.
  std::int64_t rows_per_page(std::int64_t bits_per_value) const {
    // For example, a data_page_size of 1048576 bytes with 64-bit values gives 131072 rows per
    // page. Every page holds at least one row.
    return std::max<std::int64_t>(1, options_.data_page_size * 8 / std::max<std::int64_t>(1, bits_per_value));
  }

  template <class T>
  void write_fixed(const ArrowColumn& col, std::int64_t r0, std::int64_t r1, Statistics& stats) {
    using U = BitsOf<T>;
    const T* values = col.values<T>().data();
    const bool has_nulls = col.null_count() != 0;
    MinMax<T> bounds;

    if (options_.dictionary) {
      auto& dict = dictionary<U>();
      dict.reset(1024);
      // The limit counts PLAIN entry bytes. For example, 1048576 bytes / 8 gives 131072 entries
      // for doubles.
      const std::size_t limit_entries = static_cast<std::size_t>(options_.dictionary_page_size_limit) / sizeof(T);
      // ids_ is sized for every row, but nulls are skipped, so only the first k entries are used.
      ids_.resize(static_cast<std::size_t>(r1 - r0));
      std::size_t k = 0;
      bool fits = true;
      // Time indexes repeat each time once per series: equal neighbours skip the hash.
      U last_bits{};
      std::uint32_t last_id = 0;
      bool have_last = false;
      for (std::int64_t r = r0; r < r1; ++r) {
        if (has_nulls && col.is_null(r)) continue;
        U bits;
        std::memcpy(&bits, &values[r], sizeof(T));
        // A value equal to its predecessor reuses that id without touching the hash table.
        if (have_last && bits == last_bits) {
          ids_[k++] = last_id;
          continue;
        }
        last_bits = bits;
        last_id = static_cast<std::uint32_t>(dict.insert(bits));
        have_last = true;
        ids_[k++] = last_id;
        // Stops as soon as the dictionary passes the limit. The partial ids_ are then abandoned
        // for a PLAIN chunk.
        if (dict.entries().size() > limit_entries) {
          fits = false;
          break;
        }
      }
      if (fits) {
        ids_.resize(k);
        page_.clear();
        // The dictionary page holds each distinct value once in id order, so the bounds computed
        // here cover exactly the chunk's non-null values.
        for (U bits : dict.entries()) {
          T v;
          std::memcpy(&v, &bits, sizeof(T));
          bounds.add(v);
          detail::put_le(page_, v);
        }
        bounds.store(stats);
        write_dictionary_page(static_cast<std::int32_t>(dict.entries().size()));
        write_dictionary_data_pages(col, r0, r1, dict.entries().size());
        return;
      }
    }

    // PLAIN: the non-null values of each page, packed.
    const std::int64_t step = rows_per_page(8 * static_cast<std::int64_t>(sizeof(T)));
    for (std::int64_t p0 = r0; p0 < r1; p0 += step) {
      const std::int64_t p1 = std::min(r1, p0 + step);
      begin_data_page(col, p0, p1);
      // Without nulls, the page's values are one contiguous byte range copied as is.
      if (!has_nulls) {
        page_.insert(page_.end(), reinterpret_cast<const std::uint8_t*>(values + p0),
                     reinterpret_cast<const std::uint8_t*>(values + p1));
        for (std::int64_t r = p0; r < p1; ++r) bounds.add(values[r]);
      } else {
        for (std::int64_t r = p0; r < p1; ++r) {
          if (col.is_null(r)) continue;
          detail::put_le(page_, values[r]);
          bounds.add(values[r]);
        }
      }
      write_data_page(p1 - p0, kPlain);
    }
    bounds.store(stats);
  }

  // Booleans are always PLAIN, packed LSB first at one bit per non-null value, with pages sized at
  // 1 bit per row.
  void write_boolean(const ArrowColumn& col, std::int64_t r0, std::int64_t r1, Statistics& stats) {
    bool seen_false = false, seen_true = false;
    const std::int64_t step = rows_per_page(1);
    for (std::int64_t p0 = r0; p0 < r1; p0 += step) {
      const std::int64_t p1 = std::min(r1, p0 + step);
      begin_data_page(col, p0, p1);
      std::uint8_t acc = 0;
      int bits = 0;
      for (std::int64_t r = p0; r < p1; ++r) {
        if (col.is_null(r)) continue;
        const bool v = col.bool_at(r);
        (v ? seen_true : seen_false) = true;
        acc = static_cast<std::uint8_t>(acc | (v ? 1u : 0u) << bits);
        if (++bits == 8) {
          page_.push_back(acc);
          acc = 0;
          bits = 0;
        }
      }
      if (bits) page_.push_back(acc);
      write_data_page(p1 - p0, kPlain);
    }
    if (seen_false || seen_true) {
      // min is false if any false was seen, and max is true if any true was seen, both as single
      // bytes.
      stats.min = std::string(1, seen_false ? '\0' : '\1');
      stats.max = std::string(1, seen_true ? '\1' : '\0');
    }
  }

  void write_utf8(const ArrowColumn& col, std::int64_t r0, std::int64_t r1, Statistics& stats) {
    const auto indices = col.indices();
    const bool has_nulls = col.null_count() != 0;
    if (options_.dictionary) {
      // The chunk's dictionary: the used entries of the column's, in order of first use.
      remap_.assign(col.dictionary_size(), -1);
      used_.clear();
      ids_.resize(static_cast<std::size_t>(r1 - r0));
      std::size_t k = 0;
      std::int64_t dict_bytes = 0;
      bool fits = true;
      for (std::int64_t r = r0; r < r1; ++r) {
        if (has_nulls && col.is_null(r)) continue;
        const auto code = static_cast<std::size_t>(indices[static_cast<std::size_t>(r)]);
        std::int32_t id = remap_[code];
        if (id < 0) {
          id = static_cast<std::int32_t>(used_.size());
          remap_[code] = id;
          used_.push_back(static_cast<std::int32_t>(code));
          // Each entry costs its 4-byte length prefix plus its bytes, which matches its size on
          // the PLAIN dictionary page.
          dict_bytes += 4 + static_cast<std::int64_t>(col.dictionary_entry(code).size());
          if (dict_bytes > options_.dictionary_page_size_limit) {
            fits = false;
            break;
          }
        }
        ids_[k++] = static_cast<std::uint32_t>(id);
      }
      if (fits) {
        ids_.resize(k);
        // Chunk id `id` maps back through used_ to the column's dictionary entry.
        write_byte_array_dictionary(col, r0, r1, used_.size(), stats, [&](std::size_t id) {
          return col.dictionary_entry(static_cast<std::size_t>(used_[id]));
        });
        return;
      }
    }
    // Reached when dictionaries are disabled or the chunk's dictionary outgrew the limit.
    write_plain_byte_arrays(col, r0, r1, stats);
  }

  void write_binary(const ArrowColumn& col, std::int64_t r0, std::int64_t r1, Statistics& stats) {
    if (options_.dictionary) {
      // Keys view the column's own bytes, so the map copies no strings.
      std::unordered_map<std::string_view, std::uint32_t> lookup;
      std::vector<std::string_view> entries;
      ids_.resize(static_cast<std::size_t>(r1 - r0));
      std::size_t k = 0;
      std::int64_t dict_bytes = 0;
      bool fits = true;
      for (std::int64_t r = r0; r < r1 && fits; ++r) {
        if (col.is_null(r)) continue;
        const std::string_view s = col.string_at(r);
        auto [it, fresh] = lookup.try_emplace(s, static_cast<std::uint32_t>(entries.size()));
        if (fresh) {
          entries.push_back(s);
          dict_bytes += 4 + static_cast<std::int64_t>(s.size());
          // Once the limit is passed, the loop condition stops the scan after storing this row's
          // id.
          fits = dict_bytes <= options_.dictionary_page_size_limit;
        }
        ids_[k++] = it->second;
      }
      if (fits) {
        ids_.resize(k);
        write_byte_array_dictionary(col, r0, r1, entries.size(), stats, [&](std::size_t id) { return entries[id]; });
        return;
      }
    }
    write_plain_byte_arrays(col, r0, r1, stats);
  }

  // The dictionary page of the `count` entries (`entry(id)` in id order, ids as
  // in ids_), their bounds as the chunk's statistics, then the data pages.
  template <class Entry>
  void write_byte_array_dictionary(const ArrowColumn& col, std::int64_t r0, std::int64_t r1, std::size_t count,
                                   Statistics& stats, Entry&& entry) {
    // page_ collects the PLAIN-encoded entries that write_dictionary_page then emits. The
    // dictionary page is always written before the data pages.
    page_.clear();
    ByteMinMax bounds;
    for (std::size_t id = 0; id < count; ++id) {
      const std::string_view s = entry(id);
      bounds.add(s);
      put_byte_array(s);
    }
    bounds.store(stats);
    write_dictionary_page(static_cast<std::int32_t>(count));
    write_dictionary_data_pages(col, r0, r1, count);
  }

  void write_plain_byte_arrays(const ArrowColumn& col, std::int64_t r0, std::int64_t r1, Statistics& stats) {
    ByteMinMax bounds;
    std::int64_t p0 = r0;
    while (p0 < r1) {
      values_.clear();
      std::int64_t p1 = p0;
      // Rows are added until the encoded values reach data_page_size, so a page may exceed it by
      // its last value and always holds at least one row.
      while (p1 < r1 && static_cast<std::int64_t>(values_.size()) < options_.data_page_size) {
        if (!col.is_null(p1)) {
          const std::string_view s = col.string_at(p1);
          bounds.add(s);
          detail::put_le(values_, static_cast<std::uint32_t>(s.size()));
          detail::put_bytes(values_, s);
        }
        ++p1;
      }
      // Values are gathered in values_ first, because begin_data_page clears page_ and must write
      // the levels ahead of them.
      begin_data_page(col, p0, p1);
      page_.insert(page_.end(), values_.begin(), values_.end());
      write_data_page(p1 - p0, kPlain);
      p0 = p1;
    }
    bounds.store(stats);
  }

  void put_byte_array(std::string_view s) {
    detail::put_le(page_, static_cast<std::uint32_t>(s.size()));
    detail::put_bytes(page_, s);
  }

  // Data pages of a dictionary-encoded chunk from `ids_` (one id per non-null row).
  void write_dictionary_data_pages(const ArrowColumn& col, std::int64_t r0, std::int64_t r1, std::size_t dict_size) {
    chunk_.dictionary = true;
    // Ids take the bit width of the largest id. For example, 300 entries give max id 299 and width
    // 9, while 0 or 1 entries give width 1.
    const int width = detail::bit_width_for(dict_size > 1 ? dict_size - 1 : 0);
    const std::int64_t step = rows_per_page(width);
    std::size_t v0 = 0;
    for (std::int64_t p0 = r0; p0 < r1; p0 += step) {
      const std::int64_t p1 = std::min(r1, p0 + step);
      // Each page consumes the ids of its non-null rows, in order, from position v0.
      const std::size_t present = begin_data_page(col, p0, p1);
      // Dictionary-encoded data starts with one byte giving the bit width of the ids.
      page_.push_back(static_cast<std::uint8_t>(width));
      detail::rle_hybrid_encode(std::span<const std::uint32_t>(ids_.data() + v0, present), width, page_);
      v0 += present;
      write_data_page(p1 - p0, kRleDictionary);
    }
  }

  // Starts a data page in `page_` with the definition levels of rows [p0, p1);
  // returns the number of non-null rows.
  std::size_t begin_data_page(const ArrowColumn& col, std::int64_t p0, std::int64_t p1) {
    // Required columns get no definition levels at all. The caller then appends values directly to
    // page_.
    page_.clear();
    const auto rows = static_cast<std::size_t>(p1 - p0);
    if (!nullable_) return rows;
    // Version 1 pages prefix the RLE levels with their 4-byte byte length.
    page_.resize(4);  // length of the levels, filled in below
    std::size_t present = rows;
    if (col.null_count() == 0) {
      // With no nulls in the column, every level is 1, which is written as one repeated run of
      // `rows` at width 1.
      detail::rle::put_repeated(page_, std::uint8_t{1}, rows, 1);
    } else {
      levels_.resize(rows);
      present = 0;
      for (std::size_t i = 0; i < rows; ++i) {
        const std::uint8_t valid = col.is_null(p0 + static_cast<std::int64_t>(i)) ? 0 : 1;
        levels_[i] = valid;
        present += valid;
      }
      detail::rle_hybrid_encode(std::span<const std::uint8_t>(levels_), 1, page_);
    }
    const auto length = static_cast<std::uint32_t>(page_.size() - 4);
    std::memcpy(page_.data(), &length, 4);
    return present;
  }

  void write_dictionary_page(std::int32_t entries) {
    // The offset is recorded before the page is emitted, so it points at the page header.
    chunk_.dictionary_page_offset = sink_.position();
    emit_page(kDictionaryPage, entries, kPlain);
  }

  void write_data_page(std::int64_t rows, Encoding encoding) {
    // Only the first data page of the chunk sets the offset.
    if (chunk_.data_page_offset < 0) chunk_.data_page_offset = sink_.position();
    emit_page(kDataPage, static_cast<std::int32_t>(rows), encoding);
  }

  // Compresses `page_` and writes it with its header.
  void emit_page(PageType type, std::int32_t num_values, Encoding encoding) {
    // Bytes needed to reach the next multiple of 8. For example, n = 13 gives 3 and n = 16 gives
    // 0; the outer modulo turns 8 into 0.
    if (page_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw ValueError("a Parquet page exceeds 2 GiB");
    const char* body = reinterpret_cast<const char*>(page_.data());
    std::size_t body_size = page_.size();
    // Worked example: with first = 10 and count = 5 there is 1 output byte, byte0 = 1 and shift =
    // 2. So out[0] = bits[1] >> 2 | bits[2] << 6, and the mask below keeps only the low 5 bits.
    if (options_.compression == ParquetCompression::snappy) {
      compressed_.resize(snappy::MaxCompressedLength(page_.size()));
      // body_size is replaced by the compressed length. The header records both sizes.
      snappy::RawCompress(body, page_.size(), compressed_.data(), &body_size);
      body = compressed_.data();
    }
    header_.clear();
    CompactWriter w(header_);
    // PageHeader fields: type, uncompressed size and compressed size. Then either data_page_header
    // (5), with value count, encoding and RLE definition and repetition level encodings, or
    // dictionary_page_header (7).
    w.field_i32(1, type);
    w.field_i32(2, static_cast<std::int32_t>(page_.size()));
    // The high part comes from the next source byte only when that byte exists, so a slice ending
    // in the bitmap's last byte does not read past it.
    w.field_i32(3, static_cast<std::int32_t>(body_size));
    if (type == kDataPage) {
      w.begin_struct(5);
      w.field_i32(1, num_values);
      // Bits beyond `count` are cleared, so the trailing byte carries no bits from rows outside
      // the slice and count_nulls can popcount whole bytes.
      w.field_i32(2, encoding);
      w.field_i32(3, kRle);
      w.field_i32(4, kRle);
      w.end_struct();
    } else {
      w.begin_struct(7);
      w.field_i32(1, num_values);
      w.field_i32(2, encoding);
      w.end_struct();
    }
    w.end_message();
    sink_.write(header_.data(), header_.size());
    sink_.write(body, body_size);
    // Both totals include the header bytes, since the row group and column metadata sizes are
    // summed from them.
    chunk_.uncompressed += static_cast<std::int64_t>(header_.size() + page_.size());
    // The flag is fixed for the writer's lifetime, so either every non-empty buffer of every batch
    // gets the 8-byte length prefix or none does.
    chunk_.compressed += static_cast<std::int64_t>(header_.size() + body_size);
  }

  template <class U>
  BitsDictionary<U>& dictionary() {
    // Picks the shared table matching the value width, so 4-byte and 8-byte types each reuse one
    // table across chunks.
    if constexpr (sizeof(U) == 4) return dict32_;
    else
      return dict64_;
  }

  // --- footer ---------------------------------------------------------------

  void write_schema_element(CompactWriter& w, const Field& f) {
    // SchemaElement fields: physical type, repetition, name, and for utf8 and timestamps the
    // converted and logical types (field 10).
    w.begin_element_struct();
    w.field_i32(1, physical_type(f.type));
    // Compressed layout per buffer: an int64 uncompressed length, then the LZ4 frame. For example,
    // a 100-byte buffer that compresses to 120 bytes is stored as the -1 marker followed by its
    // 100 raw bytes.
    w.field_i32(3, f.nullable ? kOptional : kRequired);
    w.field_binary(4, f.name);
    if (f.type == TypeId::utf8) {
      w.field_i32(6, kConvertedUtf8);
      w.begin_struct(10);
      w.begin_struct(1);  // STRING
      w.end_struct();
      w.end_struct();
    } else if (f.type == TypeId::timestamp_ns) {
      w.begin_struct(10);
      w.begin_struct(8);       // TIMESTAMP
      // The recorded length covers the prefix and the data but not the padding that follows.
      w.field_bool(1, false);  // isAdjustedToUTC: naive local times
      // Padding after each buffer keeps the next buffer's offset, and the body's total length, a
      // multiple of 8.
      w.begin_struct(2);       // unit
      w.begin_struct(3);       // NANOS
      w.end_struct();
      w.end_struct();
      w.end_struct();
      w.end_struct();
    }
    w.end_struct();
  }

  void write_column_chunk(CompactWriter& w, const Field& f, const ChunkMeta& c) {
    w.begin_element_struct();
    // ColumnChunk file_offset is the chunk's start; field 3 opens its ColumnMetaData.
    w.field_i64(2, c.start);
    w.begin_struct(3);
    // The sink opens and truncates the file here. Writing happens only in write(), which must be
    // called once, because it closes the sink.
    w.field_i32(1, c.type);
    // The encodings list names RLE for the levels, and RLE_DICTIONARY only when a dictionary page
    // was written.
    if (c.dictionary) {
      w.begin_list(2, CompactWriter::kI32, 3);
      w.element_i32(kPlain);
      // Six bytes of magic plus two zero bytes keep the first message 8-byte aligned. The schema
      // message's block is discarded, since the footer repeats the schema itself.
      w.element_i32(kRle);
      w.element_i32(kRleDictionary);
    } else {
      // Rows are cut into batches of chunk_size. For example, 25 rows with chunk_size 10 give
      // batches of 10, 10 and 5 rows, and an empty table gives no batches.
      w.begin_list(2, CompactWriter::kI32, 2);
      w.element_i32(kPlain);
      // The end-of-stream marker is a continuation word followed by a zero length, both 4 bytes.
      w.element_i32(kRle);
    }
    // The path in the schema is the field name alone, since the schema is flat.
    w.begin_list(3, CompactWriter::kBinary, 1);
    w.element_binary(f.name);
    w.field_i32(4, options_.compression == ParquetCompression::snappy ? kSnappy : kUncompressed);
    w.field_i64(5, c.num_values);
    w.field_i64(6, c.uncompressed);
    w.field_i64(7, c.compressed);
    w.field_i64(9, c.data_page_offset);
    // The dictionary offset is written only when the chunk has a dictionary page.
    if (c.dictionary_page_offset >= 0) w.field_i64(11, c.dictionary_page_offset);
    if (c.stats) {
      w.begin_struct(12);
      w.field_i64(3, c.stats->null_count);
      // The block's offset is the sink position before the encapsulated metadata, and
      // meta_data_length is the full encapsulated size, including the continuation word, length
      // and padding.
      if (c.stats->max) w.field_binary(5, *c.stats->max);
      if (c.stats->min) w.field_binary(6, *c.stats->min);
      w.end_struct();
    }
    // These close the ColumnMetaData struct and then the ColumnChunk list element.
    w.end_struct();
    w.end_struct();
  }

  // FileMetaData fields in ascending ids: version, schema, num_rows, row_groups,
  // key_value_metadata, created_by and column_orders.
  void write_file_metadata(Bytes& out) {
    const auto& fields = table_.fields();
    // Each column contributes one FieldNode and then its buffers in layout order: validity first,
    // then the values, or the offsets and then the bytes for text and binary columns.
    CompactWriter w(out);
    w.field_i32(1, kFormatVersion);
    // The schema list is the root element, with num_children, followed by one element per field.
    w.begin_list(2, CompactWriter::kStruct, fields.size() + 1);
    w.begin_element_struct();
    w.field_binary(4, "schema");
    w.field_i32(5, static_cast<std::int32_t>(fields.size()));
    w.end_struct();
    for (const Field& f : fields) write_schema_element(w, f);
    // Columns without any nulls skip bitmap slicing, and their validity buffer stays empty.
    w.field_i64(3, table_.num_rows());
    w.begin_list(4, CompactWriter::kStruct, groups_.size());
    for (const RowGroupMeta& g : groups_) {
      w.begin_element_struct();
      w.begin_list(1, CompactWriter::kStruct, g.chunks.size());
      // The validity buffer is left empty when this slice has no nulls, even if other rows of the
      // column do.
      std::int64_t uncompressed = 0, compressed = 0;
      for (std::size_t c = 0; c < g.chunks.size(); ++c) {
        write_column_chunk(w, fields[c], g.chunks[c]);
        uncompressed += g.chunks[c].uncompressed;
        compressed += g.chunks[c].compressed;
      }
      w.field_i64(2, uncompressed);
      w.field_i64(3, g.num_rows);
      // bits_ can be overwritten here because add has already copied the validity bytes into the
      // body.
      w.field_i64(5, g.file_offset);
      w.field_i64(6, compressed);
      w.end_struct();
    }
    // The table's own entries, then the Arrow schema that lets Arrow readers restore types and metadata.
    KeyValueMetadata entries;
    // Any existing ARROW:schema entry is dropped, so the file carries only the one encoded from
    // this table.
    for (const auto& kv : table_.metadata())
      if (kv.first != kArrowSchemaKey) entries.push_back(kv);
    entries.emplace_back(kArrowSchemaKey, detail::base64_encode(serialize_schema(table_)));
    w.begin_list(5, CompactWriter::kStruct, entries.size());
    for (const auto& [key, value] : entries) {
      w.begin_element_struct();
      w.field_binary(1, key);
      // Values are sliced straight from the column's contiguous storage. For example, begin = 10
      // with width 8 starts 80 bytes in.
      w.field_binary(2, value);
      w.end_struct();
    }
    w.field_binary(6, options_.created_by);
    // Dictionary codes are expanded into the plain offsets-and-bytes layout. A null row adds no
    // bytes, so its end offset repeats the previous one. Offsets start at 0 in each batch.
    w.begin_list(7, CompactWriter::kStruct, fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      w.begin_element_struct();
      w.begin_struct(1);  // TYPE_ORDER
      w.end_struct();
      w.end_struct();
    }
    w.end_message();
  }

  const ArrowTable& table_;
  const ParquetWriteOptions& options_;
  detail::FileSink sink_;
  // Offsets are int32, so the check runs before each offset is stored; a smaller chunk_size keeps
  // each batch's text under the limit.
  std::vector<RowGroupMeta> groups_;
  ChunkMeta chunk_;
  bool nullable_ = true;
  // Buffers reused across pages and chunks.
  Bytes page_;
  Bytes values_;
  Bytes header_;
  std::vector<char> compressed_;
  // Offsets are rebased so the batch starts at 0. For example, offsets [0,3,7,12] with begin = 1
  // and n = 2 give base 3, offsets [0,4,9] and bytes substr(3, 9).
  std::vector<std::uint8_t> levels_;
  std::vector<std::uint32_t> ids_;
  std::vector<std::int32_t> remap_;
  std::vector<std::int32_t> used_;
  BitsDictionary<std::uint32_t> dict32_;
  BitsDictionary<std::uint64_t> dict64_;
};

// Runs before any file is created. A non-positive size would stall the row or page loops.
void check_options(const ParquetWriteOptions& o) {
  auto positive = [](std::int64_t v, const char* name) {
    if (v <= 0) throw ValueError(std::string(name) + " must be positive, got " + std::to_string(v));
  };
  positive(o.dictionary_page_size_limit, "dictionary_page_size_limit");
  positive(o.data_page_size, "data_page_size");
  positive(o.max_row_group_length, "max_row_group_length");
  // A row group can become a single page, whose value count is stored as i32.
  if (o.max_row_group_length > std::numeric_limits<std::int32_t>::max())
    throw ValueError("max_row_group_length must fit a page's 32-bit value count");
}

}  // namespace

// The writer targets the path that write_replacing supplies, not `path` itself.
void write_parquet(const ArrowTable& table, const std::filesystem::path& path, const ParquetWriteOptions& options) {
  // chunk_size is checked before any file is touched. A zero chunk_size would otherwise make the
  // batch loop never advance.
  check_options(options);
  // Readers never see half a file, and a failed write keeps the earlier one.
  write_replacing(path, [&](const std::filesystem::path& fresh) { ParquetWriter(table, fresh, options).write(); });
}

}  // namespace tessera::columnar
