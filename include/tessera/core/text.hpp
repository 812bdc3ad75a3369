#pragma once
/// \file
/// Helpers on UTF-8 text held in `std::string_view`. Positions and lengths
/// named "code points" count Unicode characters; all others count bytes.
/// None of them consult the locale.

#include <cstddef>
#include <string>
#include <string_view>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// `s` without its leading white space, as Python's `str.lstrip()` on the
/// decoded text: the ASCII characters " \t\n\v\f\r\x1c\x1d\x1e\x1f" and the
/// Unicode white space U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
/// U+202F, U+205F and U+3000. The result is a view into `s`.
TESSERA_CORE_API std::string_view strip_leading_whitespace(std::string_view s) noexcept;

/// `s` without its trailing white space (same set as `strip_leading_whitespace`),
/// as Python's `str.rstrip()`. The result is a view into `s`.
TESSERA_CORE_API std::string_view strip_trailing_whitespace(std::string_view s) noexcept;

/// `s` without leading and trailing white space, as Python's `str.strip()`
/// (see `strip_leading_whitespace` for the set). The result is a view into `s`.
TESSERA_CORE_API std::string_view strip_whitespace(std::string_view s) noexcept;

/// Number of bytes of `s` equal to `c` (vectorised: used on long packed texts).
TESSERA_CORE_API std::size_t count_char(std::string_view s, char c) noexcept;

/// True if `s` is well-formed UTF-8: no stray continuation bytes, no truncated
/// sequences, no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF.
TESSERA_CORE_API bool is_valid_utf8(std::string_view s) noexcept;

/// Number of code points in `s`. For ill-formed text, a stray continuation byte belongs
/// to the code point before it (stray bytes at the very start make up one code point),
/// the same reading `utf8_substr` uses, so nothing is lost or split.
TESSERA_CORE_API std::size_t utf8_length(std::string_view s) noexcept;

/// The part of `s` from code point `first_cp` on, at most `count_cp` code points
/// long. Both are clamped at the end of `s` (a `first_cp` past the end gives an
/// empty view at the end). The result is a view into `s`.
TESSERA_CORE_API std::string_view utf8_substr(std::string_view s, std::size_t first_cp, std::size_t count_cp) noexcept;

/// Copy of `s` with the ASCII letters a-z made upper case; every other byte is kept.
TESSERA_CORE_API std::string to_upper_ascii(std::string_view s);

/// Writes `text` into `out` with every occurrence of `from` (not empty)
/// replaced by `to`, left to right and without overlaps (Python's str.replace).
/// Returns false, leaving `out` untouched, when `text` does not hold `from`.
/// \throws ValueError when `from` is empty.
TESSERA_CORE_API bool replace_all(std::string_view text, std::string_view from, std::string_view to, std::string& out);

/// Copy of `s` with the ASCII letters A-Z made lower case; every other byte is kept.
TESSERA_CORE_API std::string to_lower_ascii(std::string_view s);

}  // namespace tessera
