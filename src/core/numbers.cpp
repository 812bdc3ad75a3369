#include "tessera/core/numbers.hpp"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace tessera {

namespace {

// Python leaves fixed notation once the decimal exponent leaves [-4, 16).
constexpr int kReprMinFixedExponent = -4;
constexpr int kReprMaxFixedExponent = 16;

// Large enough for the shortest scientific text of any double ("-2.2250738585072014e-308").
constexpr std::size_t kShortestBufferSize = 32;

// The float32 printer keeps fixed notation for 1e-4 <= |v| < 1e16.
constexpr double kF32MinFixed = 1e-4;
constexpr double kF32MaxFixed = 1e16;

constexpr bool is_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

// The shortest round-trip digits of a finite value and the decimal exponent of the first.
struct Shortest {
  bool negative = false;
  char digits[kShortestBufferSize] = {};
  int count = 0;
  int exp10 = 0;
};

template <typename T>
Shortest shortest_digits(T v) {
  // to_chars gives the shortest round-trip digits; only the layout is ours.
  char buf[kShortestBufferSize];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const char* p = buf;
  const char* const end = res.ptr;
  Shortest sh;
  if (*p == '-') {
    sh.negative = true;
    ++p;
  }
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') sh.digits[sh.count++] = *p;
  }
  // p is at 'e', followed by a sign and at least two digits.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, sh.exp10);
  return sh;
}

// "d.ddde+XX" (exponent signed, at least two digits, no point after a single digit) or
// fixed notation with at least one digit after the point.
std::string layout(const Shortest& sh, bool scientific) {
  const char* const digits = sh.digits;
  const int n = sh.count;
  const int exp10 = sh.exp10;
  std::string out;
  out.reserve(kShortestBufferSize);
  if (sh.negative) out.push_back('-');
  if (scientific) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, digits + n);
    }
    out.push_back('e');
    out.push_back(exp10 < 0 ? '-' : '+');
    const int mag = std::abs(exp10);
    if (mag < 10) out.push_back('0');
    out += std::to_string(mag);
  } else if (exp10 < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exp10 - 1), '0');
    out.append(digits, digits + n);
  } else if (n <= exp10 + 1) {
    out.append(digits, digits + n);
    out.append(static_cast<std::size_t>(exp10 + 1 - n), '0');
    out += ".0";
  } else {
    out.append(digits, digits + exp10 + 1);
    out.push_back('.');
    out.append(digits + exp10 + 1, digits + n);
  }
  return out;
}

}  // namespace

std::string format_repr(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  const Shortest sh = shortest_digits(v);
  // Python decides on the decimal exponent of the shortest digits.
  return layout(sh, sh.exp10 < kReprMinFixedExponent || sh.exp10 >= kReprMaxFixedExponent);
}

double round_to_decimals_half_even(double x, int decimals) noexcept {
  if (decimals < 0 || decimals > kMaxRoundingDecimals) return std::numeric_limits<double>::quiet_NaN();
  if (!std::isfinite(x)) return x;
  const double scale = detail::kExactPow10[decimals];
  const double y = x * scale;
  if (!std::isfinite(y)) return x;
  // std::round takes halves away from zero; an exact half goes to the even
  // neighbour instead, without relying on the process's rounding mode.
  const double whole = std::fabs(y - std::trunc(y)) == 0.5 ? 2.0 * std::round(y / 2.0) : std::round(y);
  return whole / scale;
}

std::string format_rounded(double x, int decimals) { return format_repr(round_to_decimals_half_even(x, decimals)); }

std::string format_repr_f32(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The float32 printer decides on the value; exact here, as no float lies between
  // 1e-4 and its nearest double, and 1e16 is a double.
  const double mag = std::fabs(static_cast<double>(v));
  const bool fixed = mag == 0.0 || (mag >= kF32MinFixed && mag < kF32MaxFixed);
  return layout(shortest_digits(v), !fixed);
}

namespace detail {

const char* parse_decimal_general(const char* first, const char* last, double& value) noexcept {
  value = std::numeric_limits<double>::quiet_NaN();
  const char* p = first;
  if (p != last && (*p == '-' || *p == '+')) ++p;
  // A digit, or a point and a digit, must open the number. This also turns away
  // the "inf"/"nan" spellings fast_float would accept, and a doubled sign.
  const bool opens = p != last && (is_digit(*p) || (*p == '.' && p + 1 != last && is_digit(p[1])));
  if (!opens) return first;
  // fast_float reads a leading '-' itself but not a '+'.
  const char* from = (*first == '+') ? first + 1 : first;
  double v;
  const auto res = fast_float::from_chars(from, last, v);
  if (res.ec != std::errc() && res.ec != std::errc::result_out_of_range) return first;
  value = v;
  return res.ptr;
}

}  // namespace detail

double parse_decimal(std::string_view s) noexcept {
  // With no number at all the prefix reader already gives NaN; a number that
  // stops short of the end is not the whole text.
  double value;
  const char* const last = s.data() + s.size();
  return parse_decimal_prefix(s.data(), last, value) == last ? value : std::numeric_limits<double>::quiet_NaN();
}

float parse_decimal_f32(std::string_view s) noexcept { return narrow_to_f32(parse_decimal(s)); }

}  // namespace tessera
