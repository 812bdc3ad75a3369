// Decimal number texts: `parse_decimal` agrees with the C library's correctly
// rounded strtod on every text of its grammar and gives NaN for every other;
// `parse_decimal_prefix` stops where the number ends; `format_repr` reads
// back to the same double, bit for bit.
//
// Input: a first byte choosing the check, then the text or, for the round
// trip, the bits of a double.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tessera/core/numbers.hpp"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest prefix of `s` that is a number of the documented
// grammar: [+-] digits [. digits] [(e|E) [+-] digits], a digit on either side
// of the point.
std::size_t number_prefix(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  std::size_t end = i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
    end = i;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && digit(s[j])) {
      while (j < s.size() && digit(s[j])) ++j;
      end = j;
    }
  }
  return end;
}

bool same_bits(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void check_text(std::string_view text) {
  const double value = tessera::parse_decimal(text);
  const std::size_t prefix = number_prefix(text);
  if (prefix == text.size() && prefix > 0) {
    const std::string copy(text);  // strtod needs the terminating zero
    const double expected = std::strtod(copy.c_str(), nullptr);
    FUZZ_CHECK(same_bits(value, expected), text);
  } else {
    FUZZ_CHECK(std::isnan(value), text);
  }
  double prefix_value = 0;
  const char* end = tessera::parse_decimal_prefix(text.data(), text.data() + text.size(), prefix_value);
  FUZZ_CHECK(static_cast<std::size_t>(end - text.data()) == prefix, text);
  if (prefix > 0) FUZZ_CHECK(same_bits(prefix_value, tessera::parse_decimal(text.substr(0, prefix))), text);
  FUZZ_CHECK(same_bits(tessera::parse_decimal_f32(text), tessera::narrow_to_f32(value)), text);
}

void check_round_trip(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return;
  double v = 0;
  std::memcpy(&v, data, sizeof v);
  const std::string text = tessera::format_repr(v);
  if (std::isfinite(v)) {
    FUZZ_CHECK(same_bits(tessera::parse_decimal(text), v), text);
  } else {
    FUZZ_CHECK(text == "nan" || text == "inf" || text == "-inf", text);
  }
  float f = 0;
  std::memcpy(&f, data, sizeof f);
  const std::string text_f32 = tessera::format_repr_f32(f);
  if (std::isfinite(f)) {
    const float back = tessera::parse_decimal_f32(text_f32);
    FUZZ_CHECK(std::memcmp(&back, &f, sizeof f) == 0, text_f32);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    check_text(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } else {
    check_round_trip(data + 1, size - 1);
  }
  return 0;
}
