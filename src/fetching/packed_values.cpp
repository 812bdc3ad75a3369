#include "packed_values.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/parallel.hpp"
#include "tessera/core/text.hpp"
#include "tessera/fetching/data_fetcher.hpp"

namespace tessera::fetching::detail {

namespace {

constexpr std::size_t kGzipHeaderSize = 10;
constexpr std::size_t kGzipTrailerSize = 8;
// Deflate cannot expand data more than about 1032 times; a trailer claiming
// more is corrupt and must not decide how much memory is taken.
constexpr std::size_t kMaxDeflateRatio = 1032;
constexpr std::size_t kMinOutput = 4096;
// Rows handed to a thread at a time: a day row unpacks in microseconds, so
// fewer would spend more on handing out than on unpacking.
constexpr std::size_t kRowsPerChunk = 32;

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

// Why a value does not unpack.
enum class Refusal { none, not_gzip, truncated, too_long, not_utf8, overfilled };

// Reads gzip streams into a reused buffer.
class Gunzip {
public:
  Gunzip() : d_(libdeflate_alloc_decompressor()) {
    if (!d_) throw RuntimeError("cannot allocate a gzip decompressor");
  }

  // The text of all members of `in`, at most `limit` bytes of it: more is
  // refused before the buffer grows past `limit`.
  Refusal run(std::string_view in, std::string& out, std::size_t limit) {
    out.clear();
    std::size_t pos = 0;
    while (pos < in.size()) {
      const std::string_view member = in.substr(pos);
      if (member.size() < kGzipHeaderSize + kGzipTrailerSize) return Refusal::truncated;
      const std::size_t base = out.size();
      const std::size_t left = limit - base;
      const std::size_t most = member.size() * kMaxDeflateRatio;
      // The trailer's length is exact for the last (usually the only) member; a guess for others.
      std::size_t room = read_le32(member.data() + member.size() - 4);
      room = std::max(std::min(room, most), kMinOutput);
      room = std::min(room, left);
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
        out.resize(base);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE && room == left) return Refusal::too_long;
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= most) return Refusal::not_gzip;
        room = std::min(room * 2, left);
      }
      while (pos < in.size() && in[pos] == '\0') ++pos;  // padding after a member
    }
    return Refusal::none;
  }

private:
  static std::size_t read_le32(const char* p) noexcept {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::size_t>(b[0]) | static_cast<std::size_t>(b[1]) << 8 | static_cast<std::size_t>(b[2]) << 16 |
           static_cast<std::size_t>(b[3]) << 24;
  }

  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d_;
};

// A row that does not unpack: its position in `rows` and why. Thrown inside
// the parallel loop, turned into the ValueError naming the row by the caller.
struct UnpackFailure {
  std::size_t index;
  Refusal why;
};

std::string refusal_text(Refusal why, const DayRows& day) {
  switch (why) {
    case Refusal::truncated: return "cannot unpack OBSVALUE: not gzip data (truncated)";
    case Refusal::too_long:
      return "cannot unpack OBSVALUE: its text is longer than " + std::to_string(day.max_text_bytes()) +
             " bytes, more than " + day.limit_text() + " can take";
    case Refusal::not_utf8: return "cannot unpack OBSVALUE: the text is not UTF-8";
    case Refusal::overfilled: return day.overfill_text(columns::kObsValue);
    case Refusal::none:
    case Refusal::not_gzip: break;
  }
  return "cannot unpack OBSVALUE: not gzip data";
}

// Unpacks rows [begin, end) of `rows` into `texts`; `whole[i]` marks a text
// that is exactly one whole-day gap.
void unpack_range(const BinaryColumn& packed, std::span<const std::size_t> rows, std::size_t begin, std::size_t end,
                  const DayRows& day, std::vector<std::string>& texts, std::vector<std::uint8_t>& whole) {
  Gunzip gunzip;
  std::string replaced;
  for (std::size_t i = begin; i < end; ++i) {
    const auto& cell = packed[rows[i]];
    if (!cell) continue;  // a missing value reads as the empty text
    if (const Refusal why = gunzip.run(*cell, texts[i], day.max_text_bytes()); why != Refusal::none) {
      throw UnpackFailure{i, why};
    }
    if (!is_valid_utf8(texts[i])) throw UnpackFailure{i, Refusal::not_utf8};
    const std::size_t gaps = DayRows::gaps_in(texts[i]);
    if (gaps == 0) continue;
    if (texts[i] == DataFetcher::kNullDay) {
      whole[i] = 1;
      continue;
    }
    if (day.overfills(texts[i], gaps)) throw UnpackFailure{i, Refusal::overfilled};
    if (replace_all(texts[i], DataFetcher::kNullDay, day.null_run(), replaced)) texts[i].swap(replaced);
  }
}

}  // namespace

StringColumn gunzip_texts(const Column& values, std::span<const std::size_t> rows,
                          const std::function<std::string(std::size_t)>& describe, const DayRows& day) {
  StringColumn out;
  out.reserve(rows.size(), rows.size());
  if (values.dtype() != DType::binary) {
    if (values.null_count() != values.size()) {
      throw TypeError("OBSVALUE holds " + std::string(dtype_name(values.dtype())) + " values, not gzip-packed bytes; " +
                      describe(rows.front()));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(std::string_view());
    return out;
  }

  // Rows unpack independently, a chunk of rows at a time on the library's threads.
  const BinaryColumn& packed = values.binaries();
  std::vector<std::string> texts(rows.size());
  std::vector<std::uint8_t> whole(rows.size(), 0);
  try {
    tessera::detail::parallel_for(rows.size(), kRowsPerChunk, [&](std::size_t begin, std::size_t end) {
      unpack_range(packed, rows, begin, end, day, texts, whole);
    });
  } catch (const UnpackFailure& failure) {  // the first failing row in order: a plain loop's
    throw ValueError(refusal_text(failure.why, day) + "; " + describe(rows[failure.index]));
  }
  std::int32_t whole_code = StringColumn::kNull;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (whole[i] == 0) {
      out.push_back(std::move(texts[i]));
      continue;
    }
    if (whole_code == StringColumn::kNull) whole_code = out.intern(day.null_run());
    out.mutable_codes().push_back(whole_code);
  }
  return out;
}

}  // namespace tessera::fetching::detail
