#pragma once
/// \file
/// Number text: the shortest round-trip text of a double, and a strict, fast
/// reader of decimal number texts (the one the line splitter calls per sample).

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// The shortest decimal text that reads back as exactly `v`, laid out as
/// Python's `repr(float)`: fixed notation with at least one fractional digit
/// ("4.0", "3.55", "0.0001", "123456789012345.0") while the decimal exponent is
/// in [-4, 16), otherwise exponent notation with a signed exponent of at least
/// two digits ("1e-05", "1.5e+16"). Signed zero keeps its sign ("-0.0");
/// non-finite values give "nan", "inf" and "-inf". Locale-independent; never throws
/// except `std::bad_alloc`.
TESSERA_CORE_API std::string format_repr(double v);

/// The shortest decimal text that reads back as exactly the float `v` (so 0.1f gives
/// "0.1", not the text of its widened double), laid out as the usual array library
/// writes a float32 value: fixed notation with at least one fractional digit when
/// `v` is zero or 1e-4 <= |v| < 1e16 ("0.0002", "123456790.0"), exponent notation
/// otherwise ("1e-04", "1e+16", "3.4028235e+38"). The thresholds apply to the value
/// itself, so the float nearest 1e-4, which lies just below it, gives "1e-04".
/// Signed zero keeps its sign; non-finite values give "nan", "inf" and "-inf".
TESSERA_CORE_API std::string format_repr_f32(float v);

/// The value of a decimal number text: an optional '+' or '-', digits with an
/// optional fraction (at least one digit on either side of the point: "5.",
/// ".5"), and an optional exponent ("1e5", "-1.5E-03"). The whole text must be
/// the number: anything else (empty text, surrounding blanks, "NULL", "inf",
/// "nan", "0x10", "1.5x") gives a quiet NaN. Correctly rounded (round to nearest
/// even); magnitudes beyond the double range give +/-inf or +/-0. Does not
/// allocate and ignores the locale.
TESSERA_CORE_API double parse_decimal(std::string_view s) noexcept;

namespace detail {

/// Powers of ten that doubles hold exactly.
inline constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The general, correctly rounded reader behind `parse_decimal_prefix`.
TESSERA_CORE_API const char* parse_decimal_general(const char* first, const char* last, double& value) noexcept;

}  // namespace detail

/// Parses the decimal number (same grammar as `parse_decimal`) that opens
/// [first, last), stopping at the first character that cannot continue it.
/// Returns the end of the number and sets `value`; when no number opens the
/// text, returns `first` and sets NaN. For scanning fields in place: the field
/// is a number exactly when the returned end is the field's end. Correctly
/// rounded. Inline: the line splitter calls it for every sample.
inline const char* parse_decimal_prefix(const char* first, const char* last, double& value) noexcept {
  // Plain short decimals (most observation data): the digits as one integer
  // divided by an exact power of ten is correctly rounded when both are exact
  // doubles (a single IEEE operation). Everything else goes the general way.
  constexpr int kMaxFastDigits = 19;  // any 19 digits fit in 64 bits
  constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
  auto digit = [](char c) noexcept { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0'); };
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (p != last && (*p == '-' || *p == '+')) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;
  unsigned d;
  while (p != last && (d = digit(*p)) < 10) {
    mantissa = mantissa * 10 + d;
    ++digits;
    ++p;
  }
  int fraction = 0;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && (d = digit(*p)) < 10) {
      mantissa = mantissa * 10 + d;
      ++fraction;
      ++p;
    }
  }
  const bool exponent = p != last && (*p == 'e' || *p == 'E');
  if (!exponent && digits + fraction <= kMaxFastDigits && mantissa <= kMaxExactMantissa) [[likely]] {
    if (digits + fraction == 0) {  // no digit: "", "-", ".", "inf", "NULL"
      value = std::numeric_limits<double>::quiet_NaN();
      return first;
    }
    const double v = static_cast<double>(mantissa) / detail::kExactPow10[fraction];
    value = negative ? -v : v;
    return p;
  }
  return detail::parse_decimal_general(first, last, value);
}

/// A double rounded to float under round-to-nearest: values beyond the float
/// range become +/-inf (or the largest float, within half an ulp of it); NaN stays NaN.
inline float narrow_to_f32(double d) noexcept {
  // Converting a double beyond the float range is undefined in C++; round it
  // the IEEE way: from FLT_MAX + half an ulp (a tie, going to the even inf) on
  // the result is inf, below that FLT_MAX.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  const double mag = d < 0 ? -d : d;
  if (mag > kFloatMax) [[unlikely]] {
    const float r = mag >= kFloatOverflow ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return d < 0 ? -r : r;
  }
  return static_cast<float>(d);
}

/// `parse_decimal(s)` rounded to float (the number is rounded to double first,
/// then to float, as the usual double-then-cast path does). NaN stays NaN;
/// values beyond the float range become +/-inf under round-to-nearest.
TESSERA_CORE_API float parse_decimal_f32(std::string_view s) noexcept;

}  // namespace tessera
