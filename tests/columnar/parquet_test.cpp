// The Parquet writer, read back with the test's own decoder: file layout,
// footer, page headers, definition levels, dictionary and plain values,
// statistics, row-group and page splitting, and write failures.

#include <gtest/gtest.h>
#include <snappy.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "encoding.hpp"
#include "readers.hpp"
#include "sample_table.hpp"
#include "tessera/columnar.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/version.hpp"

namespace {

namespace fs = std::filesystem;
using namespace columnar_test;
using tessera::columnar::ParquetCompression;
using tessera::columnar::ParquetWriteOptions;

// Thrift ids and enum values of the format.
constexpr int kPlain = 0, kRle = 3, kRleDictionary = 8;
// Page type values as found in field 1 of a page header.
constexpr int kDataPage = 0, kDictionaryPage = 2;

// Reads the whole file and parses its footer once. The footer is followed by a uint32 length and
// the trailing "PAR1", so it starts at size - 8 - length. For example, a 500-byte file with a
// 100-byte footer parses from 392 and must stop exactly at 492. pages_ accumulates over every
// read_chunk call on the same object.
class ParquetFile {
public:
  explicit ParquetFile(const fs::path& path) : bytes_(read_file(path)) {
    // 12 bytes is the minimum: two 4-byte magics plus the footer length.
    if (bytes_.size() < 12) throw std::runtime_error("file too short");
    if (bytes_.substr(0, 4) != "PAR1" || bytes_.substr(bytes_.size() - 4) != "PAR1")
      throw std::runtime_error("magic missing");
    const auto length = load<std::uint32_t>(bytes_, bytes_.size() - 8);
    const std::size_t start = bytes_.size() - 8 - length;
    CompactReader r(bytes_, start);
    meta_ = r.read_struct();
    if (r.position() != bytes_.size() - 8) throw std::runtime_error("footer length does not match the metadata");
  }

  const TValue& meta() const { return meta_; }
  std::size_t row_groups() const { return meta_[4].list.size(); }
  const TValue& column_meta(std::size_t group, std::size_t column) const {
    // Row groups are footer field 4. Each group's field 1 lists column chunks, and each chunk's
    // field 3 is its metadata.
    return meta_[4].list[group][1].list[column][3];
  }
  // Schema element 0 is the root, so column c is element c + 1.
  const TValue& schema_element(std::size_t column) const { return meta_[2].list[column + 1]; }

  /// Cells of one column chunk, decoded page by page.
  std::vector<std::optional<std::string>> read_chunk(std::size_t group, std::size_t column) {
    const TValue& cm = column_meta(group, column);
    // Field 3 of a schema element is the repetition type, where 1 means optional and the page
    // carries definition levels.
    const bool optional = schema_element(column)[3].i == 1;
    const int type = static_cast<int>(cm[1].i);
    // The walk starts at the dictionary page offset (field 11) when it is present, otherwise at
    // the first data page (field 9). It covers field 7's total compressed size.
    std::size_t pos = static_cast<std::size_t>(cm.has(11) ? cm[11].i : cm[9].i);
    const std::size_t end = pos + static_cast<std::size_t>(cm[7].i);
    std::int64_t uncompressed_total = 0;
    std::vector<std::string> dictionary;
    std::vector<std::optional<std::string>> cells;
    while (pos < end) {
      CompactReader r(bytes_, pos);
      const TValue header = r.read_struct();
      const std::size_t body_at = r.position();
      const auto compressed = static_cast<std::size_t>(header[3].i);
      // The uncompressed total counts each page header's own bytes plus its uncompressed body, and
      // must equal field 6 of the column metadata.
      uncompressed_total += static_cast<std::int64_t>(body_at - pos) + header[2].i;
      std::string body = bytes_.substr(body_at, compressed);
      // Codec 1 pages are snappy-decompressed, and each body must then match the uncompressed size
      // in header field 2.
      if (cm[4].i == 1) {
        std::string raw;
        if (!snappy::Uncompress(body.data(), body.size(), &raw)) throw std::runtime_error("bad snappy page");
        body = raw;
      }
      if (body.size() != static_cast<std::size_t>(header[2].i)) throw std::runtime_error("uncompressed size differs");
      pos = body_at + compressed;
      ++pages_;
      if (header[1].i == kDictionaryPage) {
        // A dictionary page is only accepted before any dictionary entry or cell, and its entries
        // are plain-encoded, counted by header field 7's field 1.
        if (!dictionary.empty() || !cells.empty()) throw std::runtime_error("dictionary page not first");
        EXPECT_EQ(header[7][2].i, kPlain);
        std::size_t at = 0;
        for (std::int64_t k = 0; k < header[7][1].i; ++k) dictionary.push_back(plain_value(body, at, type));
        continue;
      }
      EXPECT_EQ(header[1].i, kDataPage);
      const TValue& dp = header[5];
      const auto n = static_cast<std::size_t>(dp[1].i);
      EXPECT_EQ(dp[3].i, kRle);
      std::size_t at = 0;
      // Required columns get a level of 1 for every value. Optional ones read a uint32 byte length
      // and then width-1 RLE hybrid levels. For example, with length 3 the levels occupy bytes 4
      // to 6 and values start at 7.
      std::vector<std::uint32_t> levels(n, 1);
      if (optional) {
        const auto length = load<std::uint32_t>(body, 0);
        levels = rle_decode(std::string_view(body).substr(4, length), 1, n);
        at = 4 + length;
      }
      std::size_t present = 0;
      for (auto l : levels) present += l;
      std::vector<std::string> values;
      // Dictionary pages of data give one byte of bit width and then RLE hybrid ids, one per
      // present value. dictionary.at throws on an id past the dictionary.
      if (dp[2].i == kRleDictionary) {
        const int width = static_cast<std::uint8_t>(body[at]);
        for (auto id : rle_decode(std::string_view(body).substr(at + 1), width, present))
          values.push_back(dictionary.at(id));
      } else {
        EXPECT_EQ(dp[2].i, kPlain);
        std::size_t bit = 0;
        for (std::size_t k = 0; k < present; ++k) {
          // Plain booleans are packed one bit per value, least significant bit first, starting at
          // byte `at`.
          if (type == 0) {  // booleans: bit-packed
            values.push_back(std::string(1, static_cast<char>((body[at + bit / 8] >> (bit % 8)) & 1)));
            ++bit;
          } else {
            values.push_back(plain_value(body, at, type));
          }
        }
      }
      std::size_t v = 0;
      // Levels and values are interleaved: level 0 yields a null, and level 1 takes the next
      // decoded value.
      for (auto l : levels) cells.push_back(l ? std::optional<std::string>(values[v++]) : std::nullopt);
    }
    if (pos != end) throw std::runtime_error("pages overrun the chunk");
    EXPECT_EQ(uncompressed_total, cm[6].i);
    return cells;
  }
  int pages() const { return pages_; }

private:
  // Reads one plain value at `at` and advances past it: 4 or 8 bytes by physical type, or a uint32
  // length followed by that many bytes for BYTE_ARRAY. Types it does not list throw, and a value
  // reaching past the page throws out_of_range.
  std::string plain_value(const std::string& body, std::size_t& at, int type) {
    std::size_t n = 0;
    switch (type) {
      case 1:
      case 4: n = 4; break;  // INT32, FLOAT
      case 2:
      case 5: n = 8; break;  // INT64, DOUBLE
      case 6:                // BYTE_ARRAY
        n = load<std::uint32_t>(body, at);
        at += 4;
        break;
      default: throw std::runtime_error("unexpected type");
    }
    if (at + n > body.size()) throw std::out_of_range("value past the page");
    std::string s = body.substr(at, n);
    at += n;
    return s;
  }

  std::string bytes_;
  TValue meta_;
  int pages_ = 0;
};

// Each test gets a per-process temporary directory, removed again in TearDown.
class ParquetWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessera_parquet_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Every cell of every column reads back, whatever the options; chunks, pages and
// encodings follow the options.
TEST_F(ParquetWriterTest, RoundTripsEveryTypeUnderEachOptionSet) {
  struct Case {
    const char* name;
    ParquetWriteOptions options;
    std::int64_t rows;
  };
  ParquetWriteOptions plain_uncompressed;
  plain_uncompressed.compression = ParquetCompression::uncompressed;
  plain_uncompressed.dictionary = false;
  ParquetWriteOptions small_pages;
  small_pages.data_page_size = 16;
  small_pages.max_row_group_length = 40;
  ParquetWriteOptions tiny_dictionary;
  tiny_dictionary.dictionary_page_size_limit = 24;  // a few entries at most: most chunks fall back
  const Case cases[] = {{"defaults", {}, 300},
                        {"plain uncompressed", plain_uncompressed, 300},
                        {"small pages and row groups", small_pages, 301},
                        {"dictionary fallback", tiny_dictionary, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArrowTable table = sample_table(static_cast<std::size_t>(c.rows));
    const fs::path path = dir_ / "t.parquet";
    tessera::columnar::write_parquet(table, path, c.options);
    ParquetFile file(path);
    EXPECT_EQ(file.meta()[3].i, c.rows);
    const auto groups =
        static_cast<std::size_t>((c.rows + c.options.max_row_group_length - 1) / c.options.max_row_group_length);
    ASSERT_EQ(file.row_groups(), groups);
    for (std::size_t col = 0; col < table.num_columns(); ++col) {
      SCOPED_TRACE(table.fields()[col].name);
      std::int64_t row = 0;
      for (std::size_t g = 0; g < groups; ++g) {
        const TValue& cm = file.column_meta(g, col);
        const auto cells = file.read_chunk(g, col);
        // Both the chunk's value count (field 5) and the row group's row count (field 3) must
        // equal the cells decoded, because each column here is flat.
        EXPECT_EQ(cm[5].i, static_cast<std::int64_t>(cells.size()));
        EXPECT_EQ(file.meta()[4].list[g][3].i, static_cast<std::int64_t>(cells.size()));
        for (const auto& got : cells) ASSERT_EQ(got, cell(table.column(col), row++)) << "row " << row - 1;
        // A dictionary page is announced exactly when RLE_DICTIONARY pages are listed.
        bool listed = false;
        for (const auto& e : cm[2].list) listed |= e.i == kRleDictionary;
        EXPECT_EQ(cm.has(11), listed);
        // With dictionaries turned off, and for booleans always, no chunk may list RLE_DICTIONARY.
        if (!c.options.dictionary || table.fields()[col].type == TypeId::boolean) {
          EXPECT_FALSE(listed);
        }
      }
      EXPECT_EQ(row, c.rows);
    }
  }
}

TEST_F(ParquetWriterTest, SmallPageSizeSplitsChunksIntoSeveralPages) {
  const ArrowTable table = sample_table(200);
  ParquetWriteOptions options;
  options.data_page_size = 64;
  options.dictionary = false;
  const fs::path path = dir_ / "pages.parquet";
  tessera::columnar::write_parquet(table, path, options);
  ParquetFile file(path);
  // Column 1 holds 200 eight-byte values, 1600 bytes in total, so 64-byte pages must yield at
  // least 200 / 8 = 25 pages.
  file.read_chunk(0, 1);  // f64: 8-byte values, 64-byte pages
  EXPECT_GE(file.pages(), 200 / 8);
}

TEST_F(ParquetWriterTest, SchemaLogicalTypesAndKeyValueMetadata) {
  ArrowTable table = sample_table(10);
  auto metadata = table.metadata();
  metadata.emplace_back("ARROW:schema", "stale");  // replaced by the writer's own
  table.set_metadata(metadata);
  const fs::path path = dir_ / "schema.parquet";
  tessera::columnar::write_parquet(table, path);
  ParquetFile file(path);
  const TValue& m = file.meta();

  // The schema list is the root plus one element per column. The root carries the name "schema"
  // (field 4) and the child count (field 5).
  ASSERT_EQ(m[2].list.size(), table.num_columns() + 1);
  EXPECT_EQ(m[2].list[0][4].bin, "schema");
  EXPECT_EQ(m[2].list[0][5].i, static_cast<std::int64_t>(table.num_columns()));
  const int physical[] = {4, 5, 1, 2, 0, 6, 6, 2};  // FLOAT DOUBLE INT32 INT64 BOOLEAN BYTE_ARRAY x2 INT64
  for (std::size_t c = 0; c < table.num_columns(); ++c) {
    const TValue& e = file.schema_element(c);
    EXPECT_EQ(e[4].bin, table.fields()[c].name);
    EXPECT_EQ(e[1].i, physical[c]);
    EXPECT_EQ(e[3].i, table.fields()[c].nullable ? 1 : 0);  // OPTIONAL / REQUIRED
  }
  // Columns 5, 6 and 7 of sample_table are the text, binary and timestamp columns checked here.
  const TValue& text = file.schema_element(5);
  EXPECT_EQ(text[6].i, 0);                             // converted type UTF8
  EXPECT_TRUE(text[10].has(1));                        // logical type STRING
  EXPECT_FALSE(file.schema_element(6).has(10));        // plain binary: no annotation
  const TValue& time = file.schema_element(7)[10][8];  // logical type TIMESTAMP
  EXPECT_FALSE(time[1].b);                             // not adjusted to UTC
  EXPECT_TRUE(time[2].has(3));                         // NANOS

  // The table's entries in order, then one ARROW:schema holding the serialized Arrow schema.
  const auto& kv = m[5].list;
  // Four entries: the table's first three in order, then exactly one ARROW:schema. The stale entry
  // does not survive, and the last value is the base64 of serialize_schema's bytes.
  ASSERT_EQ(kv.size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(kv[k][1].bin, table.metadata()[k].first);
    EXPECT_EQ(kv[k][2].bin, table.metadata()[k].second);
  }
  EXPECT_EQ(kv[3][1].bin, "ARROW:schema");
  EXPECT_EQ(kv[3][2].bin, tessera::columnar::detail::base64_encode(tessera::columnar::serialize_schema(table)));
  // Field 6 names the writer and its version, and field 7 holds one column order per column.
  EXPECT_EQ(m[6].bin, "tessera version " TESSERA_VERSION_TEXT);
  EXPECT_EQ(m[7].list.size(), table.num_columns());  // a type-defined order per column
}

// min / max / null_count per chunk: NaN never a bound, signed zeros widened,
// texts in unsigned byte order, bounds of each row group from its own rows.
TEST_F(ParquetWriterTest, StatisticsPerTypeAndRowGroup) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Turns a value into its bytes as held in memory, the form the statistics are compared in.
  auto raw = [](auto v) {
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
  };
  struct Case {
    const char* name;
    ArrowColumn column;
    std::int64_t rows_per_group;
    // A bound of nullopt means the group must carry neither min nor max. This happens when no
    // non-null, non-NaN value exists.
    std::vector<std::optional<std::pair<std::string, std::string>>> bounds;  // per row group
    std::vector<std::int64_t> nulls;
  };
  const std::vector<float> floats = {nan, 2.0f, 9.0f, -1.0f};
  const std::uint8_t third_null[] = {1, 1, 0, 1};
  const std::vector<double> all_nan = {std::nan(""), std::nan("")};
  const std::vector<double> zeros = {0.0, 1.0, -0.0, -1.0};
  const std::vector<std::int32_t> ints = {5, -7, 3, 4};
  const std::vector<std::int64_t> times = {5, -3};
  const std::uint8_t flags[] = {1, 1, 0};
  const std::uint8_t flags_valid[] = {1, 1, 0};
  std::vector<Case> cases;
  // NaN and the null (9.0) are skipped, leaving 2.0 and -1.0, so the bounds are -1 and 2.
  cases.push_back({"float with NaN and a null",
                   ArrowColumn::float32(floats, third_null),
                   4,
                   {std::pair(raw(-1.0f), raw(2.0f))},
                   {1}});
  cases.push_back({"double all NaN", ArrowColumn::float64(all_nan), 2, {std::nullopt}, {0}});
  // Group {0.0, 1.0} gets min -0.0, and group {-0.0, -1.0} gets max 0.0: a zero bound is widened
  // to cover both signs.
  cases.push_back({"signed zeros",
                   ArrowColumn::float64(zeros),
                   2,
                   {std::pair(raw(-0.0), raw(1.0)), std::pair(raw(-1.0), raw(0.0))},
                   {0, 0}});
  cases.push_back(
      {"int32 per row group",
       ArrowColumn::int32(ints),
       2,
       {std::pair(raw(std::int32_t{-7}), raw(std::int32_t{5})), std::pair(raw(std::int32_t{3}), raw(std::int32_t{4}))},
       {0, 0}});
  cases.push_back({"timestamps",
                   ArrowColumn::timestamp_ns(times),
                   2,
                   {std::pair(raw(std::int64_t{-3}), raw(std::int64_t{5}))},
                   {0}});
  cases.push_back({"booleans",
                   ArrowColumn::boolean(flags, flags_valid),
                   3,
                   {std::pair(std::string("\1"), std::string("\1"))},
                   {1}});
  // Group one holds "z", "é", a null and "a". Its max is "é" because its first byte 0xc3 sorts
  // above 'z' when compared unsigned.
  cases.push_back(
      {"texts in byte order",
       ArrowColumn::utf8({"z", "\xc3\xa9", std::nullopt, "a", "b", "c"}),
       4,
       {std::pair(std::string("a"), std::string("\xc3\xa9")), std::pair(std::string("b"), std::string("c"))},
       {1, 0}});
  cases.push_back({"binary",
                   ArrowColumn::binary({std::string("\x80"), std::string("\x7f")}),
                   2,
                   {std::pair(std::string("\x7f"), std::string("\x80"))},
                   {0}});
  cases.push_back({"all null", ArrowColumn::utf8({std::nullopt, std::nullopt}), 2, {std::nullopt}, {2}});

  // Each case runs with dictionaries on and off, since the statistics must not depend on the
  // encoding.
  for (bool dictionary : {true, false}) {
    for (Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (dictionary ? " (dictionary)" : " (plain)"));
      ArrowTable table;
      table.add_column({"x", c.column.type()}, c.column);
      ParquetWriteOptions options;
      options.dictionary = dictionary;
      options.max_row_group_length = c.rows_per_group;
      const fs::path path = dir_ / "stats.parquet";
      tessera::columnar::write_parquet(table, path, options);
      ParquetFile file(path);
      ASSERT_EQ(file.row_groups(), c.bounds.size());
      for (std::size_t g = 0; g < c.bounds.size(); ++g) {
        // Statistics are field 12 of the column metadata: null_count in 3, max in 5, min in 6.
        const TValue& stats = file.column_meta(g, 0)[12];
        EXPECT_EQ(stats[3].i, c.nulls[g]);
        ASSERT_EQ(stats.has(6), c.bounds[g].has_value()) << "group " << g;
        EXPECT_EQ(stats.has(5), c.bounds[g].has_value());
        if (c.bounds[g]) {
          EXPECT_EQ(stats[6].bin, c.bounds[g]->first) << "min of group " << g;
          EXPECT_EQ(stats[5].bin, c.bounds[g]->second) << "max of group " << g;
        }
      }
    }
  }
}

TEST_F(ParquetWriterTest, EmptyTableGivesSchemaAndMetadataWithoutRowGroups) {
  const ArrowTable table = sample_table(0);
  const fs::path path = dir_ / "empty.parquet";
  tessera::columnar::write_parquet(table, path);
  ParquetFile file(path);
  EXPECT_EQ(file.meta()[3].i, 0);
  EXPECT_EQ(file.row_groups(), 0u);
  EXPECT_EQ(file.meta()[2].list.size(), table.num_columns() + 1);
  // Even with no rows, the table's first key-value entry is written to the footer.
  EXPECT_EQ(file.meta()[5].list[0][2].bin, "RODA");
}

TEST_F(ParquetWriterTest, WriteFailuresNameThePathAndReplacementWorks) {
  const ArrowTable big = sample_table(500);
  const ArrowTable small = sample_table(3);
  const fs::path path = dir_ / "out.parquet";

  const fs::path missing = dir_ / "no_such_dir" / "x.parquet";
  try {
    tessera::columnar::write_parquet(small, missing);
    FAIL() << "no error for a missing directory";
  } catch (const tessera::FileNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(missing.parent_path()));                                // the directory is not created
  EXPECT_THROW(tessera::columnar::write_parquet(small, dir_), tessera::OSError);  // a directory is no file

  tessera::columnar::write_parquet(big, path);
  const auto big_size = fs::file_size(path);
  ParquetWriteOptions bad;
  bad.max_row_group_length = 0;
  EXPECT_THROW(tessera::columnar::write_parquet(small, path, bad), tessera::ValueError);
  EXPECT_EQ(fs::file_size(path), big_size);  // rejected options leave the old file alone

  // After the smaller table replaces the file, it is shorter and reports 3 rows, so none of the
  // earlier longer content is left behind.
  tessera::columnar::write_parquet(small, path);
  EXPECT_LT(fs::file_size(path), big_size);
  EXPECT_EQ(ParquetFile(path).meta()[3].i, 3);
}

}  // namespace
