#pragma once
// Small byte-level encoders shared by the writers: LEB128 varints, zigzag,
// the Thrift compact protocol, the RLE / bit-packed hybrid and base64.
// Header-only so the unit tests can drive each piece on its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::columnar::detail {

using Bytes = std::vector<std::uint8_t>;

inline void put_varint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

inline std::uint64_t zigzag(std::int64_t v) noexcept {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

template <class T>
void put_le(Bytes& out, T v) {
  std::uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

inline void put_bytes(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

/// Writer of the Thrift compact protocol. Fields are written in the order the
/// caller gives; ids should ascend within a struct so the short delta form is used.
class CompactWriter {
public:
  // Compact protocol type codes.
  static constexpr std::uint8_t kTrue = 1, kFalse = 2, kByte = 3, kI16 = 4, kI32 = 5, kI64 = 6, kDouble = 7,
                                kBinary = 8, kList = 9, kSet = 10, kMap = 11, kStruct = 12;

  explicit CompactWriter(Bytes& out) : out_(out) {}

  void field_i32(std::int16_t id, std::int32_t v) {
    header(id, kI32);
    put_varint(out_, zigzag(v));
  }
  void field_i64(std::int16_t id, std::int64_t v) {
    header(id, kI64);
    put_varint(out_, zigzag(v));
  }
  void field_i16(std::int16_t id, std::int16_t v) {
    header(id, kI16);
    put_varint(out_, zigzag(v));
  }
  void field_bool(std::int16_t id, bool v) { header(id, v ? kTrue : kFalse); }
  void field_binary(std::int16_t id, std::string_view v) {
    header(id, kBinary);
    put_varint(out_, v.size());
    put_bytes(out_, v);
  }
  /// Opens a struct-valued field; close it with `end_struct`.
  void begin_struct(std::int16_t id) {
    header(id, kStruct);
    stack_.push_back(last_);
    last_ = 0;
  }
  void end_struct() {
    out_.push_back(0);
    last_ = stack_.back();
    stack_.pop_back();
  }
  /// Opens a list field of `n` elements of compact type `element`; then write the
  /// elements with the `element_*` calls (structs with `begin_element_struct`).
  void begin_list(std::int16_t id, std::uint8_t element, std::size_t n) {
    header(id, kList);
    if (n < 15) {
      out_.push_back(static_cast<std::uint8_t>(n << 4 | element));
    } else {
      out_.push_back(static_cast<std::uint8_t>(0xF0 | element));
      put_varint(out_, n);
    }
  }
  void element_i32(std::int32_t v) { put_varint(out_, zigzag(v)); }
  void element_binary(std::string_view v) {
    put_varint(out_, v.size());
    put_bytes(out_, v);
  }
  void begin_element_struct() {
    stack_.push_back(last_);
    last_ = 0;
  }
  /// Ends the outermost struct (the message itself).
  void end_message() { out_.push_back(0); }

private:
  void header(std::int16_t id, std::uint8_t type) {
    const int delta = id - last_;
    if (delta > 0 && delta <= 15) {
      out_.push_back(static_cast<std::uint8_t>(delta << 4 | type));
    } else {
      out_.push_back(type);
      put_varint(out_, zigzag(id));
    }
    last_ = id;
  }

  Bytes& out_;
  std::int16_t last_ = 0;
  std::vector<std::int16_t> stack_;
};

/// Bit width needed for values 0..max_value (at least 1).
inline int bit_width_for(std::uint64_t max_value) noexcept {
  int w = 1;
  while (w < 64 && (max_value >> w) != 0) ++w;
  return w;
}

namespace rle {

// Runs shorter than this stay in bit-packed groups.
inline constexpr std::size_t kMinRepeat = 8;

template <class T>
void put_bit_packed(Bytes& out, const T* v, std::size_t n, int width) {
  const std::size_t groups = (n + 7) / 8;
  put_varint(out, groups << 1 | 1);
  // Eight values of `width` bits fill exactly `width` bytes.
  const std::size_t start = out.size();
  out.resize(start + groups * static_cast<std::size_t>(width));
  std::uint8_t* dst = out.data() + start;
  std::uint64_t acc = 0;
  int bits = 0;
  auto put = [&](std::uint64_t x) {
    acc |= x << bits;
    bits += width;
    while (bits >= 8) {
      *dst++ = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < n; ++i) put(static_cast<std::uint64_t>(v[i]));
  for (std::size_t i = n; i < groups * 8; ++i) put(0);  // pad the last group
}

template <class T>
void put_repeated(Bytes& out, T value, std::size_t count, int width) {
  put_varint(out, count << 1);
  auto x = static_cast<std::uint64_t>(value);
  for (int b = 0; b < (width + 7) / 8; ++b) out.push_back(static_cast<std::uint8_t>(x >> (8 * b)));
}

}  // namespace rle

/// Appends `v` in the RLE / bit-packed hybrid encoding (no length prefix) with
/// `width` bits per value. Runs of at least eight equal values become repeated
/// runs; the rest goes into bit-packed groups of eight, which only the very
/// last group may pad.
template <class T>
void rle_hybrid_encode(std::span<const T> v, int width, Bytes& out) {
  const std::size_t n = v.size();
  std::size_t literal = 0;  // start of values not yet written
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i + 1;
    while (j < n && v[j] == v[i]) ++j;
    if (j - i >= rle::kMinRepeat) {
      // Complete the pending bit-packed group with the head of the run.
      const std::size_t fill = (8 - (i - literal) % 8) % 8;
      i += fill;
      if (i > literal) rle::put_bit_packed(out, v.data() + literal, i - literal, width);
      rle::put_repeated(out, v[i], j - i, width);
      literal = j;
    }
    i = j;
  }
  if (literal < n) rle::put_bit_packed(out, v.data() + literal, n - literal, width);
}

/// Standard base64 with padding.
inline std::string base64_encode(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t x = static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8 |
                            static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[x >> 18];
    out += kAlphabet[(x >> 12) & 63];
    out += kAlphabet[(x >> 6) & 63];
    out += kAlphabet[x & 63];
  }
  const std::size_t rest = in.size() - i;
  if (rest) {
    std::uint32_t x = static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << 16;
    if (rest == 2) x |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i + 1])) << 8;
    out += kAlphabet[x >> 18];
    out += kAlphabet[(x >> 12) & 63];
    out += rest == 2 ? kAlphabet[(x >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace tessera::columnar::detail
