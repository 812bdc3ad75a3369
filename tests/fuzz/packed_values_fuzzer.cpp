// Unpacking of gzip-packed values. Arbitrary bytes either unpack to UTF-8 text
// or are refused with ValueError; any text packed by zlib (one member, or two
// with zero padding between and after) comes back exactly when it holds no
// "NULLALL", and is refused only when it is not UTF-8, longer than an
// hour-rate day may be, or holds "NULLALL" (whose day may overfill the row).
//
// Input: byte 0 picks raw bytes (even) or text to pack (odd; bit 1: two members).

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "day_rows.hpp"
#include "fuzz_check.hpp"
#include "packed_values.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"

namespace {

constexpr std::string_view kNullDay = "NULLALL";
constexpr std::int64_t kHourSeconds = 3600;

std::string gzip(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::optional<std::string> unpack(const std::string& packed, const tessera::fetching::detail::DayRows& day) {
  tessera::BinaryColumn cells{std::nullopt, packed};
  const std::vector<std::size_t> rows{1, 0};
  tessera::StringColumn texts;
  try {
    texts = tessera::fetching::detail::gunzip_texts(
        tessera::Column(std::move(cells)), rows, [](std::size_t row) { return "row " + std::to_string(row); }, day);
  } catch (const tessera::ValueError&) {
    return std::nullopt;
  }
  FUZZ_CHECK(texts.size() == 2, "not one text per row");
  FUZZ_CHECK(texts.get(1) == std::string_view(), "a missing value is not the empty text");
  const auto text = texts.get(0);
  FUZZ_CHECK(text.has_value(), "a packed value gave no text");
  return std::string(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const tessera::fetching::detail::DayRows day(kHourSeconds);
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (data[0] % 2 == 0) {
    const auto text = unpack(std::string(input), day);
    if (text) FUZZ_CHECK(tessera::is_valid_utf8(*text), "unpacked text that is not UTF-8");
    return 0;
  }

  std::string packed;
  if (data[0] & 2) {
    const std::size_t half = input.size() / 2;
    packed = gzip(input.substr(0, half)) + std::string(3, '\0') + gzip(input.substr(half)) + std::string(2, '\0');
  } else {
    packed = gzip(input);
  }
  const auto text = unpack(packed, day);
  if (!tessera::is_valid_utf8(input)) {
    FUZZ_CHECK(!text, "packed text that is not UTF-8 was unpacked");
    return 0;
  }
  const bool holds_gap = input.find(kNullDay) != std::string_view::npos;
  if (!text) {
    FUZZ_CHECK(input.size() > day.max_text_bytes() || holds_gap, "packed UTF-8 text within a day was refused");
    return 0;
  }
  FUZZ_CHECK(input.size() <= day.max_text_bytes(), "a text longer than a day may be was unpacked");
  if (!holds_gap) FUZZ_CHECK(*text == input, "the text did not come back");
  return 0;
}
