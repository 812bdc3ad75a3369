#pragma once
/// \file
/// Number text: the shortest round-trip text of a double, and a strict, fast
/// reader of decimal number texts (the one the line splitter calls per sample).

#include <limits>
#include <string>
#include <string_view>

#include "tessera/export.hpp"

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

/// Parses the decimal number (same grammar as `parse_decimal`) that opens
/// [first, last), stopping at the first character that cannot continue it.
/// Returns the end of the number and sets `value`; when no number opens the
/// text, returns `first` and sets NaN. For scanning fields in place: the field
/// is a number exactly when the returned end is the field's end.
TESSERA_CORE_API const char* parse_decimal_prefix(const char* first, const char* last, double& value) noexcept;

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
