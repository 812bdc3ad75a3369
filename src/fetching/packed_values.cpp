#include "packed_values.hpp"

#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"

namespace tessera::fetching::detail {

namespace {

constexpr std::size_t kGzipHeaderSize = 10;
constexpr std::size_t kGzipTrailerSize = 8;
// Deflate cannot expand data more than about 1032 times; a trailer claiming
// more is corrupt and must not decide how much memory is taken.
constexpr std::size_t kMaxDeflateRatio = 1032;
constexpr std::size_t kMinOutput = 4096;

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

// Reads gzip streams into a reused buffer.
class Gunzip {
public:
  Gunzip() : d_(libdeflate_alloc_decompressor()) {
    if (!d_) throw RuntimeError("cannot allocate a gzip decompressor");
  }

  // The text of all members of `in`; nullptr-free error text in `why` on failure.
  bool run(std::string_view in, std::string& out, const char*& why) {
    out.clear();
    std::size_t pos = 0;
    while (pos < in.size()) {
      const std::string_view member = in.substr(pos);
      if (member.size() < kGzipHeaderSize + kGzipTrailerSize) {
        why = "not gzip data (truncated)";
        return false;
      }
      // The trailer's length is exact for the last (usually the only) member; a guess for others.
      std::size_t room = read_le32(member.data() + member.size() - 4);
      room = std::min(room, member.size() * kMaxDeflateRatio);
      room = std::max(room, kMinOutput);
      const std::size_t base = out.size();
      for (;;) {
        out.resize(base + room);
        std::size_t used_in = 0;
        std::size_t used_out = 0;
        const auto r = libdeflate_gzip_decompress_ex(d_.get(), member.data(), member.size(), out.data() + base, room,
                                                     &used_in, &used_out);
        if (r == LIBDEFLATE_SUCCESS) {
          out.resize(base + used_out);
          pos += used_in;
          break;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= member.size() * kMaxDeflateRatio) {
          out.resize(base);
          why = "not gzip data";
          return false;
        }
        room *= 2;
      }
      while (pos < in.size() && in[pos] == '\0') ++pos;  // padding after a member
    }
    return true;
  }

private:
  static std::size_t read_le32(const char* p) noexcept {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::size_t>(b[0]) | static_cast<std::size_t>(b[1]) << 8 |
           static_cast<std::size_t>(b[2]) << 16 | static_cast<std::size_t>(b[3]) << 24;
  }

  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d_;
};

}  // namespace

StringColumn gunzip_texts(const Column& values, std::span<const std::size_t> rows,
                          const std::function<std::string(std::size_t)>& describe) {
  StringColumn out;
  out.reserve(rows.size(), rows.size());
  if (values.dtype() != DType::binary) {
    if (values.null_count() != values.size()) {
      throw TypeError("OBSVALUE holds " + std::string(dtype_name(values.dtype())) +
                      " values, not gzip-packed bytes; " + describe(rows.front()));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back({});
    return out;
  }
  const BinaryColumn& packed = values.binaries();
  Gunzip gunzip;
  std::string text;
  for (const std::size_t row : rows) {
    const auto& cell = packed[row];
    if (!cell) {
      out.push_back({});
      continue;
    }
    const char* why = nullptr;
    if (!gunzip.run(*cell, text, why)) throw ValueError("cannot unpack OBSVALUE: " + std::string(why) + "; " + describe(row));
    if (!is_valid_utf8(text)) throw ValueError("cannot unpack OBSVALUE: the text is not UTF-8; " + describe(row));
    out.push_back(text);
  }
  return out;
}

}  // namespace tessera::fetching::detail
