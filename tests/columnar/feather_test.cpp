// The Feather (Arrow IPC file) writer, read back with the test's own
// flatbuffer reader: magic and footer, schema, record batch messages and
// their bodies (alignment, LZ4 frame buffers, bitmaps sliced per batch).

#include <gtest/gtest.h>
#include <lz4frame.h>
#include <unistd.h>

#include <filesystem>

#include "readers.hpp"
#include "sample_table.hpp"
#include "tessera/columnar.hpp"
#include "tessera/core/errors.hpp"

namespace {

namespace fs = std::filesystem;
using namespace columnar_test;
using tessera::columnar::FeatherCompression;
using tessera::columnar::FeatherWriteOptions;

// Decompresses one LZ4 frame with a single LZ4F_decompress call into a buffer sized to exactly
// `expected` bytes. It throws unless the call succeeds, fills all `expected` bytes and consumes
// every input byte, so a short frame or trailing bytes fail the read.
std::string lz4_frame_decompress(std::string_view in, std::size_t expected) {
  LZ4F_dctx* ctx = nullptr;
  LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION);
  std::string out(expected, '\0');
  std::size_t out_size = expected, in_size = in.size();
  const std::size_t rc = LZ4F_decompress(ctx, out.data(), &out_size, in.data(), &in_size, nullptr);
  LZ4F_freeDecompressionContext(ctx);
  if (LZ4F_isError(rc) || out_size != expected || in_size != in.size()) throw std::runtime_error("bad LZ4 frame");
  return out;
}

// One record batch as read back by FeatherFile::batch: the row count, one null count per field
// node, every body buffer in spec order, and the int64 prefix of each non-empty compressed buffer.
struct Batch {
  std::int64_t length = 0;
  std::vector<std::int64_t> null_counts;
  std::vector<std::string> buffers;    // decompressed
  std::vector<std::int64_t> prefixes;  // the int64 before each compressed buffer
};

// Holds the whole file and, checked once at construction, its footer flatbuffer. The file ends
// with the int32 footer length and then the 6-byte "ARROW1", so the length sits at size - 10 and
// the footer lies just before it. For example, a 1000-byte file with a 200-byte footer reads its
// length at 990, and the footer spans bytes 790 to 989.
class FeatherFile {
public:
  explicit FeatherFile(const fs::path& path) : bytes_(read_file(path)) {
    if (bytes_.substr(0, 8) != std::string("ARROW1\0\0", 8)) throw std::runtime_error("leading magic");
    if (bytes_.substr(bytes_.size() - 6) != "ARROW1") throw std::runtime_error("trailing magic");
    const auto length = load<std::int32_t>(bytes_, bytes_.size() - 10);
    footer_ = bytes_.substr(bytes_.size() - 10 - static_cast<std::size_t>(length), static_cast<std::size_t>(length));
  }

  FlatTable footer() const { return FlatTable::root(footer_); }
  // Footer field 1 is the schema table and field 3 is the vector of record batch blocks that
  // batch() indexes.
  FlatTable schema() const { return footer().table(1); }
  std::size_t batches() const { return footer().vector_length(3); }
  const std::string& bytes() const { return bytes_; }

  Batch batch(std::size_t k) const {
    // Each footer block is a 24-byte struct holding an int64 message offset at +0, an int32
    // metadata length at +8 and an int64 body length at +16. For k = 2, the block starts 48 bytes
    // into the vector.
    const std::size_t at = footer().struct_data(3, 8) + 24 * k;
    const auto offset = static_cast<std::size_t>(load<std::int64_t>(footer_, at));
    const auto meta_length = static_cast<std::size_t>(load<std::int32_t>(footer_, at + 8));
    const auto body_length = static_cast<std::size_t>(load<std::int64_t>(footer_, at + 16));
    EXPECT_EQ(offset % 8, 0u);
    EXPECT_EQ(meta_length % 8, 0u);
    // Each message opens with the 0xFFFFFFFF marker and an int32 flatbuffer length, and the
    // block's metadata length counts those 8 bytes. That is why the Message flatbuffer starts at
    // offset + 8 and spans meta_length - 8 bytes.
    EXPECT_EQ(load<std::uint32_t>(bytes_, offset), 0xFFFFFFFFu);
    EXPECT_EQ(load<std::int32_t>(bytes_, offset + 4) + 8, static_cast<std::int32_t>(meta_length));
    const std::string_view message(bytes_.data() + offset + 8, meta_length - 8);
    const FlatTable m = FlatTable::root(message);
    EXPECT_EQ(m.scalar<std::int16_t>(0), 4);  // V5
    EXPECT_EQ(m.scalar<std::uint8_t>(1), 3);  // RecordBatch
    // Message fields: 0 version, 1 header type, 2 the RecordBatch header, 3 the body length, which
    // must agree with the footer block.
    EXPECT_EQ(m.scalar<std::int64_t>(3), static_cast<std::int64_t>(body_length));
    const FlatTable rb = m.table(2);
    // Field 3 of the RecordBatch is only present when buffers are compressed, and it decides
    // whether each buffer carries an 8-byte length prefix.
    const bool compressed = rb.has(3);
    if (compressed) {
      EXPECT_EQ(rb.table(3).scalar<std::int8_t>(0), 0);  // LZ4_FRAME
    }
    Batch b;
    b.length = rb.scalar<std::int64_t>(0);
    // Field nodes are 16-byte (length, null_count) structs, one per column, and each length must
    // equal the batch's row count.
    const std::size_t nodes = rb.struct_data(1, 8);
    for (std::size_t n = 0; n < rb.vector_length(1); ++n) {
      EXPECT_EQ(load<std::int64_t>(message, nodes + 16 * n), b.length);
      b.null_counts.push_back(load<std::int64_t>(message, nodes + 16 * n + 8));
    }
    // The body begins right after the metadata, and every buffer spec is a 16-byte (offset,
    // length) pair relative to that start.
    const std::string_view body(bytes_.data() + offset + meta_length, body_length);
    const std::size_t specs = rb.struct_data(2, 8);
    for (std::size_t n = 0; n < rb.vector_length(2); ++n) {
      const auto boff = static_cast<std::size_t>(load<std::int64_t>(message, specs + 16 * n));
      const auto blen = static_cast<std::size_t>(load<std::int64_t>(message, specs + 16 * n + 8));
      EXPECT_EQ(boff % 8, 0u);
      EXPECT_LE(boff + blen, body.size());
      std::string_view raw = body.substr(boff, blen);
      // An empty buffer stays empty even under compression, with no prefix. Otherwise the first 8
      // bytes give the uncompressed length, and a negative prefix means the rest is stored as is.
      if (compressed && !raw.empty()) {
        const auto prefix = load<std::int64_t>(raw, 0);
        b.prefixes.push_back(prefix);
        raw.remove_prefix(8);
        b.buffers.push_back(prefix < 0 ? std::string(raw)
                                       : lz4_frame_decompress(raw, static_cast<std::size_t>(prefix)));
      } else {
        b.buffers.emplace_back(raw);
      }
    }
    return b;
  }

private:
  std::string bytes_;
  std::string footer_;
};

// Bits are read least significant first within each byte, so i = 10 reads bit 2 of byte 1.
bool bit(const std::string& bits, std::int64_t i) {
  return (static_cast<unsigned char>(bits[static_cast<std::size_t>(i / 8)]) >> (i % 8)) & 1;
}

// The cells of column `c` in a batch, from its buffers (validity first, then the type's buffers).
std::vector<std::optional<std::string>> cells_of(const Batch& b, std::size_t& next, TypeId type) {
  // `next` is shared across calls, so the caller must visit the columns in schema order. utf8 and
  // binary columns take three buffers (validity, offsets, data) and every other type takes two.
  const std::string validity = b.buffers[next++];
  std::vector<std::optional<std::string>> out;
  const std::string values = b.buffers[next++];
  const std::string data = type == TypeId::utf8 || type == TypeId::binary ? b.buffers[next++] : std::string();
  for (std::int64_t i = 0; i < b.length; ++i) {
    // An empty validity buffer means the batch has no nulls in this column.
    if (!validity.empty() && !bit(validity, i)) {
      out.push_back(std::nullopt);
      continue;
    }
    const auto r = static_cast<std::size_t>(i);
    switch (type) {
      case TypeId::float32:
      case TypeId::int32: out.push_back(values.substr(4 * r, 4)); break;
      case TypeId::float64:
      case TypeId::int64:
      case TypeId::timestamp_ns: out.push_back(values.substr(8 * r, 8)); break;
      case TypeId::boolean: out.push_back(std::string(1, bit(values, i) ? '\1' : '\0')); break;
      case TypeId::utf8:
      case TypeId::binary: {
        // The int32 offsets at i and i + 1 bound row i in the data buffer. With offsets 0, 3, 5,
        // row 1 is data.substr(3, 2).
        const auto a = load<std::int32_t>(values, 4 * r), z = load<std::int32_t>(values, 4 * r + 4);
        out.push_back(data.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(z - a)));
        break;
      }
    }
  }
  return out;
}

// Each test gets a per-process temporary directory, removed again in TearDown.
class FeatherWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessera_feather_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FeatherWriterTest, RoundTripsEveryTypeAcrossBatches) {
  struct Case {
    const char* name;
    FeatherWriteOptions options;
    std::int64_t rows;
  };
  FeatherWriteOptions odd_chunks;
  odd_chunks.chunk_size = 13;  // batch starts off byte boundaries: bitmaps must be shifted
  FeatherWriteOptions uncompressed;
  uncompressed.compression = FeatherCompression::uncompressed;
  const Case cases[] = {
      {"defaults", {}, 70000}, {"odd chunk size", odd_chunks, 100}, {"uncompressed", uncompressed, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArrowTable table = sample_table(static_cast<std::size_t>(c.rows));
    const fs::path path = dir_ / "t.feather";
    tessera::columnar::write_feather(table, path, c.options);
    FeatherFile file(path);
    // The expected batch count is the row count divided by chunk_size, rounded up. For example,
    // 100 rows in chunks of 13 give 8 batches, and the last one holds 9 rows.
    const auto batches = static_cast<std::size_t>((c.rows + c.options.chunk_size - 1) / c.options.chunk_size);
    ASSERT_EQ(file.batches(), batches);
    std::int64_t row0 = 0;
    for (std::size_t k = 0; k < batches; ++k) {
      const Batch b = file.batch(k);
      EXPECT_EQ(b.length, std::min(c.options.chunk_size, c.rows - row0));
      std::size_t next = 0;
      for (std::size_t col = 0; col < table.num_columns(); ++col) {
        // Every cell is compared byte for byte with the helper's rendering of the source column,
        // and nulls are counted along the way to check the field node's null count.
        const auto cells = cells_of(b, next, table.fields()[col].type);
        std::int64_t nulls = 0;
        for (std::int64_t i = 0; i < b.length; ++i) {
          ASSERT_EQ(cells[static_cast<std::size_t>(i)], cell(table.column(col), row0 + i))
              << table.fields()[col].name << " row " << row0 + i;
          nulls += cells[static_cast<std::size_t>(i)] ? 0 : 1;
        }
        EXPECT_EQ(b.null_counts[col], nulls);
      }
      // Every buffer of the batch must have been consumed by some column, with none left over.
      EXPECT_EQ(next, b.buffers.size());
      row0 += b.length;
    }
    EXPECT_EQ(row0, c.rows);
  }
}

TEST_F(FeatherWriterTest, CompressedBuffersCarryTheirLengthOrMinusOne) {
  // 65536 copies of one int64 compress well. The prefix must still record the raw size of 65536 *
  // 8 = 524288 bytes, while the whole file stays under 65536 bytes.
  const std::vector<std::int64_t> repetitive(65536, 42);
  const std::int64_t one[] = {7};
  ArrowTable big, tiny;
  big.add_column({"x", TypeId::int64}, ArrowColumn::int64(repetitive));
  tiny.add_column({"x", TypeId::int64}, ArrowColumn::int64(one));
  tessera::columnar::write_feather(big, dir_ / "big.feather");
  tessera::columnar::write_feather(tiny, dir_ / "tiny.feather");
  const Batch b = FeatherFile(dir_ / "big.feather").batch(0);
  ASSERT_EQ(b.prefixes.size(), 1u);  // the empty validity buffer carries no prefix
  EXPECT_EQ(b.prefixes[0], 65536 * 8);
  EXPECT_LT(fs::file_size(dir_ / "big.feather"), 65536u);
  const Batch t = FeatherFile(dir_ / "tiny.feather").batch(0);
  EXPECT_EQ(t.prefixes, std::vector<std::int64_t>{-1});  // compression would not pay: stored as is
  // buffers[1] is the values buffer, the one after the validity buffer, read back unchanged
  // because of the -1 prefix.
  EXPECT_EQ(load<std::int64_t>(t.buffers[1], 0), 7);
}

TEST_F(FeatherWriterTest, SchemaInMessageAndFooter) {
  const ArrowTable table = sample_table(0);  // no rows: schema only
  const fs::path path = dir_ / "empty.feather";
  tessera::columnar::write_feather(table, path);
  FeatherFile file(path);
  EXPECT_EQ(file.batches(), 0u);
  EXPECT_EQ(file.footer().scalar<std::int16_t>(0), 4);  // V5

  // The first message is the encapsulated schema, as serialize_schema gives it.
  const std::string message = tessera::columnar::serialize_schema(table);
  // The schema message starts at byte 8, right after the 8-byte leading magic, and must match
  // serialize_schema byte for byte.
  EXPECT_EQ(file.bytes().substr(8, message.size()), message);

  const FlatTable schema = file.schema();
  ASSERT_EQ(schema.vector_length(1), table.num_columns());
  struct Expected {
    std::uint8_t tag;
    std::int32_t int_width;  // Int: bitWidth; FloatingPoint: precision; Timestamp: unit
  };
  // One expected entry per sample_table column, in order. Only tags 2, 3 and 10 have their type
  // table inspected further, and the other tags are checked by value alone.
  const Expected expected[] = {{3, 1}, {3, 2}, {2, 32}, {2, 64}, {6, 0}, {5, 0}, {4, 0}, {10, 3}};
  for (std::size_t c = 0; c < table.num_columns(); ++c) {
    const FlatTable f = schema.element(1, c);
    EXPECT_EQ(f.string(0), table.fields()[c].name);
    // Field 0 of each schema field is its name, field 1 its nullable flag, field 2 the type tag
    // and field 3 the type table.
    EXPECT_EQ(f.scalar<std::uint8_t>(1) != 0, table.fields()[c].nullable);
    ASSERT_EQ(f.scalar<std::uint8_t>(2), expected[c].tag) << c;
    const FlatTable type = f.table(3);
    if (expected[c].tag == 2) {
      EXPECT_EQ(type.scalar<std::int32_t>(0), expected[c].int_width);
      EXPECT_EQ(type.scalar<std::uint8_t>(1), 1);  // signed
    } else if (expected[c].tag == 3 || expected[c].tag == 10) {
      EXPECT_EQ(type.scalar<std::int16_t>(0), expected[c].int_width);
      if (expected[c].tag == 10) {
        EXPECT_FALSE(type.has(1));  // no time zone
      }
    }
  }
  // The table's key-value metadata must come back in schema field 2 in the same order, as (key,
  // value) tables.
  ASSERT_EQ(schema.vector_length(2), table.metadata().size());
  for (std::size_t k = 0; k < table.metadata().size(); ++k) {
    EXPECT_EQ(schema.element(2, k).string(0), table.metadata()[k].first);
    EXPECT_EQ(schema.element(2, k).string(1), table.metadata()[k].second);
  }
}

TEST_F(FeatherWriterTest, WriteFailuresNameThePath) {
  const fs::path missing = dir_ / "absent" / "x.feather";
  try {
    tessera::columnar::write_feather(sample_table(2), missing);
    FAIL() << "no error for a missing directory";
  } catch (const tessera::FileNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
  FeatherWriteOptions bad;
  bad.chunk_size = 0;
  // A chunk_size of 0 is rejected with ValueError before anything is written, so no file appears
  // at the target.
  EXPECT_THROW(tessera::columnar::write_feather(sample_table(2), dir_ / "x.feather", bad), tessera::ValueError);
  EXPECT_FALSE(fs::exists(dir_ / "x.feather"));
}

}  // namespace
