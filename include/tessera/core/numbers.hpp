#pragma once
/// \file
/// Number text: the shortest round-trip text of a double, and a strict, fast
/// reader of decimal number texts (the one the line splitter calls per sample).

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

/// `parse_decimal(s)` rounded to float (the number is rounded to double first,
/// then to float, as the usual double-then-cast path does). NaN stays NaN;
/// values beyond the float range become +/-inf under round-to-nearest.
TESSERA_CORE_API float parse_decimal_f32(std::string_view s) noexcept;

}  // namespace tessera
