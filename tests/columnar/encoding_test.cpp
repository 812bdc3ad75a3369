// The byte-level encoders: varints and zigzag, the Thrift compact protocol,
// the RLE / bit-packed hybrid, base64 and the flatbuffer builder.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "encoding.hpp"
#include "flatbuffer.hpp"
#include "readers.hpp"

namespace {

using namespace tessera::columnar::detail;
using columnar_test::CompactReader;
using columnar_test::FlatTable;

std::string hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    if (!s.empty()) s += ' ';
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

TEST(Varint, ZigzagAndLeb128) {
  struct Case {
    std::int64_t value;
    std::string bytes;  // varint of the zigzag value
  };
  const Case cases[] = {
      {0, "00"},
      {-1, "01"},
      {1, "02"},
      {-2, "03"},
      {150, "ac 02"},
      {std::numeric_limits<std::int32_t>::max(), "fe ff ff ff 0f"},
      {std::numeric_limits<std::int64_t>::min(), "ff ff ff ff ff ff ff ff ff 01"},
  };
  for (const Case& c : cases) {
    Bytes out;
    put_varint(out, zigzag(c.value));
    EXPECT_EQ(hex(out), c.bytes) << c.value;
  }
}

TEST(CompactWriter, FieldHeadersListsAndNesting) {
  Bytes out;
  CompactWriter w(out);
  w.field_i32(1, -3);     // short form: delta 1, type i32
  w.field_bool(2, true);  // the value lives in the type nibble
  w.field_i64(20, 1);     // delta 18 needs the long form
  w.field_i32(5, 7);      // a smaller id needs the long form too
  w.begin_struct(6);      // nested struct: field ids restart at 0
  w.field_binary(1, "ab");
  w.end_struct();
  w.begin_list(7, CompactWriter::kI32, 15);  // 15 elements need the long list header
  for (int k = 0; k < 15; ++k) w.element_i32(k);
  w.field_i32(8, 1);  // after the list the delta counts from 7
  w.end_message();
  EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + 15)), "15 05 11 06 28 02 05 0a 0e 1c 18 02 61 62 00");
  EXPECT_EQ(out[15], 0x19);  // list field, delta 1
  EXPECT_EQ(out[16], 0xf5);  // long list header: size follows as a varint
  EXPECT_EQ(out[17], 15);

  // And the independent decoder agrees on every value.
  const std::string bytes(out.begin(), out.end());
  CompactReader r(bytes);
  const auto v = r.read_struct();
  EXPECT_EQ(v[1].i, -3);
  EXPECT_TRUE(v[2].b);
  EXPECT_EQ(v[20].i, 1);
  EXPECT_EQ(v[5].i, 7);
  EXPECT_EQ(v[6][1].bin, "ab");
  ASSERT_EQ(v[7].list.size(), 15u);
  EXPECT_EQ(v[7].list[14].i, 14);
  EXPECT_EQ(v[8].i, 1);
  EXPECT_EQ(r.position(), bytes.size());
}

TEST(RleHybrid, KnownEncodings) {
  struct Case {
    std::vector<std::uint32_t> values;
    int width;
    std::string bytes;
  };
  const Case cases[] = {
      // Eight values 0..7 at 3 bits: one bit-packed group.
      {{0, 1, 2, 3, 4, 5, 6, 7}, 3, "03 88 c6 fa"},
      // A run of ten ones: one repeated run.
      {std::vector<std::uint32_t>(10, 1), 1, "14 01"},
      // A 300-long run at width 9 takes a two-byte value and a two-byte header.
      {std::vector<std::uint32_t>(300, 257), 9, "d8 04 01 01"},
      // Three literals are padded to a whole group at the end.
      {{1, 0, 1}, 1, "03 05"},
      {{}, 1, ""},
  };
  for (const Case& c : cases) {
    Bytes out;
    rle_hybrid_encode(std::span<const std::uint32_t>(c.values), c.width, out);
    EXPECT_EQ(hex(out), c.bytes) << "width " << c.width << ", " << c.values.size() << " values";
  }
}

TEST(RleHybrid, RoundTripsMixedRunsAtEveryWidth) {
  std::mt19937 rng(7);
  for (int width = 1; width <= 24; ++width) {
    const std::uint32_t max = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    std::uniform_int_distribution<std::uint32_t> value(0, max);
    std::uniform_int_distribution<int> length(1, 30);
    std::vector<std::uint32_t> v;
    // Runs of random lengths, so repeated runs start at every offset of a pending group.
    while (v.size() < 2000) v.insert(v.end(), static_cast<std::size_t>(length(rng)), value(rng));
    Bytes out;
    rle_hybrid_encode(std::span<const std::uint32_t>(v), width, out);
    const auto back = columnar_test::rle_decode(std::string(out.begin(), out.end()), width, v.size());
    ASSERT_EQ(back, v) << "width " << width;
  }
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(base64_encode(in), expected);
}

TEST(FlatBuilder, TablesStringsAndStructVectorsReadBackAligned) {
  FlatBuilder b;
  struct Pair {
    std::int64_t a, b;
  };
  const Pair pairs[] = {{1, -2}, {3, 4}};
  const auto name = b.create_string("STARTDATE");
  const auto inner_name = b.create_string("x");
  b.start_table();
  b.add_offset(0, inner_name);
  const auto inner = b.end_table();
  const FlatBuilder::Ref inners[] = {inner, inner};
  const auto inner_vector = b.create_offset_vector(inners);
  const auto structs = b.create_struct_vector(pairs, 2, sizeof(Pair), 8);
  b.start_table();
  b.add_scalar<std::uint8_t>(0, 7);
  b.add_offset(1, name);
  b.add_scalar<std::int64_t>(2, -5);
  b.add_scalar<std::int16_t>(4, 3);  // slot 3 left absent
  b.add_offset(5, structs);
  b.add_offset(6, inner_vector);
  const std::string buf = b.finish(b.end_table());

  EXPECT_EQ(buf.size() % 8, 0u);
  const auto root = FlatTable::root(buf);
  EXPECT_EQ(root.scalar<std::uint8_t>(0), 7);
  EXPECT_EQ(root.string(1), "STARTDATE");
  EXPECT_EQ(root.scalar<std::int64_t>(2), -5);  // throws when misaligned
  EXPECT_FALSE(root.has(3));
  EXPECT_EQ(root.scalar<std::int16_t>(4), 3);
  ASSERT_EQ(root.vector_length(5), 2u);
  const std::size_t at = root.struct_data(5, 8);
  EXPECT_EQ(columnar_test::load<std::int64_t>(buf, at + 8), -2);
  EXPECT_EQ(columnar_test::load<std::int64_t>(buf, at + 16), 3);
  ASSERT_EQ(root.vector_length(6), 2u);
  EXPECT_EQ(root.element(6, 1).string(0), "x");
}

}  // namespace
