/*
 * Decodes, independently of the writer under test, three kinds of bytes the columnar writer
 * produces. CompactReader walks Thrift compact bytes into TValue trees keyed by field id.
 * rle_decode expands hybrid runs into unsigned values. FlatTable follows flatbuffer offsets from
 * the root table to nested tables, strings and vectors. CompactReader keeps a cursor, so
 * successive read_struct calls consume consecutive structs, and position() tells where the next
 * one begins.
 */
#pragma once
// Independent little readers for the tests: a Thrift compact decoder into a
// generic tree, the RLE / bit-packed hybrid decoder, a flatbuffer table
// reader and file helpers. They follow the formats' documentation, not the
// writer's code, so a writer fault shows up as a mismatch here.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace columnar_test {

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string rather
// than an error.
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class T>
T load(std::string_view bytes, std::size_t at) {
  // memcpy allows unaligned offsets and yields host byte order; any byte past the end throws
  // instead of being read.
  if (at + sizeof(T) > bytes.size()) throw std::out_of_range("read past the end");
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof(T));
  return v;
}

// --- Thrift compact protocol --------------------------------------------------

struct TValue;
using TStruct = std::map<int, TValue>;

// Only the member matching type is filled: i for integers, b for booleans, bin for binary, list
// for lists, fields for structs; copies share one fields map.
struct TValue {
  int type = 0;  // compact type code of the value
  std::int64_t i = 0;
  bool b = false;
  std::string bin;
  std::vector<TValue> list;
  std::shared_ptr<TStruct> fields;

  // fields must be non-null, so this is only for struct values built by read_struct.
  const TValue& operator[](int id) const {
    auto it = fields->find(id);
    if (it == fields->end()) throw std::out_of_range("no field " + std::to_string(id));
    return it->second;
  }
  // Safe on non-struct values, which simply report no fields.
  bool has(int id) const { return fields && fields->count(id) != 0; }
};

class CompactReader {
public:
  explicit CompactReader(std::string_view bytes, std::size_t pos = 0) : bytes_(bytes), pos_(pos) {}

  // Reads field headers until a zero byte: the high nibble adds to the previous field id, or is
  // zero when a zigzag varint id follows; the low nibble is the type. Example: header 0x15 after
  // field 1 gives field 2 of type 5.
  TValue read_struct() {
    TValue v;
    v.type = 12;
    v.fields = std::make_shared<TStruct>();
    // Field-id deltas restart from zero in every struct, nested ones included.
    int last = 0;
    while (true) {
      const std::uint8_t h = byte();
      if (h == 0) break;
      const int type = h & 0x0F;
      const int delta = h >> 4;
      const int id = delta ? last + delta : static_cast<int>(unzigzag(varint()));
      last = id;
      TValue f;
      // Booleans carry their value in the type nibble (1 true, 2 false), so no payload byte
      // follows.
      if (type == 1 || type == 2) {
        f.type = type;
        f.b = type == 1;
      } else {
        f = read_value(type);
      }
      (*v.fields)[id] = std::move(f);
    }
    return v;
  }
  std::size_t position() const { return pos_; }

private:
  TValue read_value(int type) {
    TValue v;
    v.type = type;
    switch (type) {
      case 3: v.i = static_cast<std::int8_t>(byte()); break;
      case 4:
      case 5:
      // Types 4 to 6 are all zigzag varints; their declared widths are not checked.
      case 6: v.i = unzigzag(varint()); break;
      case 8: {
        const auto n = static_cast<std::size_t>(varint());
        if (pos_ + n > bytes_.size()) throw std::out_of_range("binary past the end");
        v.bin = std::string(bytes_.substr(pos_, n));
        pos_ += n;
        break;
      }
      case 9: {
        // High nibble is the size, 15 meaning a varint size follows; low nibble is the element
        // type. Example: 0x35 is three type-5 elements.
        const std::uint8_t h = byte();
        std::size_t n = h >> 4;
        if (n == 15) n = static_cast<std::size_t>(varint());
        const int element = h & 0x0F;
        for (std::size_t k = 0; k < n; ++k) {
          if (element == 1 || element == 2) {
            TValue e;
            e.type = element;
            // Inside lists each boolean takes a whole byte; only 1 reads as true.
            e.b = byte() == 1;
            v.list.push_back(e);
          } else {
            v.list.push_back(read_value(element));
          }
        }
        break;
      }
      case 12: return read_struct();
      default: throw std::runtime_error("unexpected compact type " + std::to_string(type));
    }
    return v;
  }
  std::uint8_t byte() {
    if (pos_ >= bytes_.size()) throw std::out_of_range("thrift past the end");
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  // Little-endian base-128: seven bits per byte, high bit set while more follow. Example: 0x96
  // 0x01 gives 22 + 128 = 150.
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  }
  // Maps 0, 1, 2, 3 to 0, -1, 1, -2.
  static std::int64_t unzigzag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
  }

  std::string_view bytes_;
  std::size_t pos_;
};

// --- RLE / bit-packed hybrid ----------------------------------------------------

/// Decodes `count` values of `width` bits from `data` (no length prefix).
inline std::vector<std::uint32_t> rle_decode(std::string_view data, int width, std::size_t count) {
  std::vector<std::uint32_t> out;
  std::size_t pos = 0;
  auto varint = [&] {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      if (pos >= data.size()) throw std::out_of_range("rle header past the end");
      const auto b = static_cast<std::uint8_t>(data[pos++]);
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  };
  while (out.size() < count) {
    const std::uint64_t header = varint();
    // The header's low bit picks the run kind; the rest is its length.
    if (header & 1) {
      // header >> 1 counts groups of eight values, packed in groups * width bytes. Example: header
      // 3 with width 3 is 8 values in 3 bytes.
      const std::size_t values = (header >> 1) * 8;
      const std::size_t bytes = values * static_cast<std::size_t>(width) / 8;
      if (pos + bytes > data.size()) throw std::out_of_range("bit-packed run past the end");
      for (std::size_t k = 0; k < values; ++k) {
        std::uint32_t v = 0;
        // Bits are packed least significant first, across byte boundaries.
        for (int bit = 0; bit < width; ++bit) {
          const std::size_t at = k * static_cast<std::size_t>(width) + static_cast<std::size_t>(bit);
          if ((static_cast<std::uint8_t>(data[pos + at / 8]) >> (at % 8)) & 1) v |= 1u << bit;
        }
        // Padding values in the last group are decoded but dropped, while pos still skips the
        // whole run.
        if (out.size() < count) out.push_back(v);
      }
      pos += bytes;
    } else {
      // header >> 1 copies of one value stored in ceil(width / 8) little-endian bytes. Example:
      // header 10 with width 3 is five copies of a one-byte value.
      const std::size_t n = header >> 1;
      std::uint32_t v = 0;
      for (int b = 0; b < (width + 7) / 8; ++b)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[pos++])) << (8 * b);
      if (n == 0) throw std::runtime_error("empty repeated run");
      for (std::size_t k = 0; k < n; ++k) out.push_back(v);
    }
  }
  // Only a repeated run can overshoot, because bit-packed runs stop at count.
  if (out.size() != count) throw std::runtime_error("runs overrun the value count");
  return out;
}

// --- flatbuffers ----------------------------------------------------------------

/// A table inside a flatbuffer, read by field slot.
struct FlatTable {
  std::string_view buf;
  std::size_t pos = 0;

  // The buffer's first uint32 is the offset from its start to the root table.
  static FlatTable root(std::string_view buf) { return {buf, load<std::uint32_t>(buf, 0)}; }

  // The table starts with a signed offset that is subtracted to reach its vtable. The vtable's
  // first uint16 is its byte size, and slot s sits at byte 4 + 2s. Entries beyond that size, or
  // equal to 0, mean absent; slot 2 is present only if the vtable exceeds 8 bytes.
  std::uint16_t field_offset(int slot) const {
    const std::size_t vtable = pos - static_cast<std::size_t>(load<std::int32_t>(buf, pos));
    const auto vsize = load<std::uint16_t>(buf, vtable);
    const std::size_t at = 4 + 2 * static_cast<std::size_t>(slot);
    return at < vsize ? load<std::uint16_t>(buf, vtable + at) : 0;
  }
  bool has(int slot) const { return field_offset(slot) != 0; }
  template <class T>
  T scalar(int slot, T fallback = T{}) const {
    const auto off = field_offset(slot);
    if (!off) return fallback;
    // Alignment is checked against the buffer start.
    if ((pos + off) % sizeof(T) != 0) throw std::runtime_error("misaligned scalar");
    return load<T>(buf, pos + off);
  }
  std::size_t deref(int slot) const {
    const auto off = field_offset(slot);
    if (!off) throw std::out_of_range("absent field " + std::to_string(slot));
    // The stored uoffset counts from the field's own position.
    return pos + off + load<std::uint32_t>(buf, pos + off);
  }
  FlatTable table(int slot) const { return {buf, deref(slot)}; }
  std::string string(int slot) const {
    const std::size_t at = deref(slot);
    const auto n = load<std::uint32_t>(buf, at);
    // Strings are a uint32 length, the bytes, then a required zero byte.
    if (buf[at + 4 + n] != '\0') throw std::runtime_error("string without terminator");
    return std::string(buf.substr(at + 4, n));
  }
  std::size_t vector_length(int slot) const { return load<std::uint32_t>(buf, deref(slot)); }
  /// Element `k` of a vector of tables.
  FlatTable element(int slot, std::size_t k) const {
    // Each element is a 4-byte offset counted from its own slot, after the 4-byte count.
    const std::size_t at = deref(slot) + 4 + 4 * k;
    return {buf, at + load<std::uint32_t>(buf, at)};
  }
  /// Start of the elements of a vector of structs (checked for `align`).
  std::size_t struct_data(int slot, std::size_t align) const {
    const std::size_t at = deref(slot) + 4;
    if (at % align != 0) throw std::runtime_error("misaligned struct vector");
    return at;
  }
};

}  // namespace columnar_test
