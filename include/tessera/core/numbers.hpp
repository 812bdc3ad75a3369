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
/// Python's `repr(float)`; the number text of labels and titles ("+2.0σ",
/// "Ml4.0"): fixed notation with at least one fractional digit
/// ("4.0", "3.55", "0.0001", "123456789012345.0") while the decimal exponent is
/// in [-4, 16), otherwise exponent notation with a signed exponent of at least
/// two digits ("1e-05", "1.5e+16"). Signed zero keeps its sign ("-0.0");
/// non-finite values give "nan", "inf" and "-inf". Locale-independent; never throws
/// except `std::bad_alloc`.
TESSERA_CORE_API std::string format_repr(double v);

/// Largest `decimals` that `round_to_decimals_half_even` accepts (10^22 is the
/// largest power of ten a double holds exactly).
inline constexpr int kMaxRoundingDecimals = 22;

/// `x` rounded to `decimals` places with exact ties going to the even
/// neighbour, by this rule (the usual array library's `round`): y = x · 10^d
/// as one IEEE multiplication, rounded to the nearest whole number with ties
/// to even, then divided by 10^d. Because the product is itself rounded, a
/// value whose decimal digits lie just below a tie can become one and round
/// up: 0.35 (really 0.34999999999999997...) gives 0.4 and 2.675 gives 2.68,
/// where Python's `round(x, d)`, which rounds the exact binary value, gives
/// 0.3 and 2.67. Exact ties: 0.25 gives 0.2, 0.45 gives 0.4, -2.5 (d = 0)
/// gives -2.0. The result is the double nearest to the rounded decimal.
/// A product beyond the double range leaves `x` as it is (a double that
/// large is a whole number already), NaN and infinities come back as they
/// are, zero keeps its sign.
/// \param x the value to round.
/// \param decimals places after the point, 0 to `kMaxRoundingDecimals`; any
/// other count gives NaN.
TESSERA_CORE_API double round_to_decimals_half_even(double x, int decimals) noexcept;

/// `format_repr` of `round_to_decimals_half_even(x, decimals)`: the label text
/// of a value to a fixed number of places, such as a distance or a base value
/// to one decimal (123.46 → "123.5", 200 → "200.0", 1234.46 → "1234.5", inf →
/// "inf", NaN → "nan"). Never throws except `std::bad_alloc`.
TESSERA_CORE_API std::string format_rounded(double x, int decimals);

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
