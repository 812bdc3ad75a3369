#include "tessera/core/text.hpp"

#include "tessera/core/errors.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessera {

namespace {

using Byte = unsigned char;

// Bit c is set for the ASCII white space characters c <= 0x20:
// \t \n \v \f \r (9..13), the separators \x1c..\x1f and the blank.
constexpr std::uint64_t kAsciiSpaceMask =
    (std::uint64_t{0x1F} << 9) | (std::uint64_t{0xF} << 28) | (std::uint64_t{1} << 32);

constexpr bool is_ascii_space(Byte c) noexcept { return c <= 0x20 && ((kAsciiSpaceMask >> c) & 1U); }

constexpr bool is_continuation(Byte c) noexcept { return (c & 0xC0) == 0x80; }

// Second and third byte of the three-byte white space sequences led by 0xE2:
// U+2000..U+200A, U+2028, U+2029, U+202F (E2 80 xx) and U+205F (E2 81 9F).
constexpr bool is_e2_space_tail(Byte b1, Byte b2) noexcept {
  if (b1 == 0x80) return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
  return b1 == 0x81 && b2 == 0x9F;
}

// Byte length of the non-ASCII white space code point starting at p (0 if none).
std::size_t multibyte_space_at(const Byte* p, const Byte* end) noexcept {
  const auto left = end - p;
  if (left >= 2 && p[0] == 0xC2) return (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
  if (left < 3) return 0;
  switch (p[0]) {
    case 0xE1: return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;  // U+1680
    case 0xE2: return is_e2_space_tail(p[1], p[2]) ? 3 : 0;
    case 0xE3: return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;  // U+3000
    default: return 0;
  }
}

// Byte length of the non-ASCII white space code point ending just before end (0 if none).
// In UTF-8 a lead byte never occurs inside a sequence, so matching a suffix is unambiguous.
std::size_t multibyte_space_before(const Byte* begin, const Byte* end) noexcept {
  const auto size = end - begin;
  if (size >= 2 && end[-2] == 0xC2 && (end[-1] == 0x85 || end[-1] == 0xA0)) return 2;
  if (size >= 3) return multibyte_space_at(end - 3, end) == 3 ? 3 : 0;
  return 0;
}

const Byte* bytes(std::string_view s) noexcept { return reinterpret_cast<const Byte*>(s.data()); }

// Position after advancing k code points from byte i; a code point runs up to the next
// byte that is not a continuation byte.
std::size_t advance_code_points(std::string_view s, std::size_t i, std::size_t k) noexcept {
  const Byte* b = bytes(s);
  const std::size_t n = s.size();
  for (; k > 0 && i < n; --k) {
    ++i;
    while (i < n && is_continuation(b[i])) ++i;
  }
  return i;
}

}  // namespace

std::string_view strip_leading_whitespace(std::string_view s) noexcept {
  const Byte* p = bytes(s);
  const Byte* const end = p + s.size();
  while (p != end) {
    if (*p < 0x80) {
      if (!is_ascii_space(*p)) break;
      ++p;
    } else {
      const std::size_t len = multibyte_space_at(p, end);
      if (len == 0) break;
      p += len;
    }
  }
  return s.substr(static_cast<std::size_t>(p - bytes(s)));
}

std::string_view strip_trailing_whitespace(std::string_view s) noexcept {
  const Byte* const begin = bytes(s);
  const Byte* end = begin + s.size();
  while (end != begin) {
    if (end[-1] < 0x80) {
      if (!is_ascii_space(end[-1])) break;
      --end;
    } else {
      const std::size_t len = multibyte_space_before(begin, end);
      if (len == 0) break;
      end -= len;
    }
  }
  return s.substr(0, static_cast<std::size_t>(end - begin));
}

std::string_view strip_whitespace(std::string_view s) noexcept {
  return strip_trailing_whitespace(strip_leading_whitespace(s));
}

bool is_valid_utf8(std::string_view s) noexcept {
  const Byte* p = bytes(s);
  const Byte* const end = p + s.size();
  while (p != end) {
    // Plain ASCII, eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const Byte c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // Lead byte: length of the sequence and the allowed range of its second byte
    // (which excludes overlong forms, surrogates and code points above U+10FFFF).
    std::ptrdiff_t len;
    Byte lo = 0x80;
    Byte hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p < len) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (std::ptrdiff_t i = 2; i < len; ++i) {
      if (!is_continuation(p[i])) return false;
    }
    p += len;
  }
  return true;
}

std::size_t utf8_length(std::string_view s) noexcept {
  const Byte* b = bytes(s);
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) count += !is_continuation(b[i]);
  // Stray continuation bytes at the very start still make up one code point.
  if (!s.empty() && is_continuation(b[0])) ++count;
  return count;
}

std::string_view utf8_substr(std::string_view s, std::size_t first_cp, std::size_t count_cp) noexcept {
  const std::size_t begin = advance_code_points(s, 0, first_cp);
  const std::size_t end = advance_code_points(s, begin, count_cp);
  return s.substr(begin, end - begin);
}

std::string to_upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return out;
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

std::size_t count_char(std::string_view s, char c) noexcept {
  const char* p = s.data();
  const char* const end = p + s.size();
  std::size_t n = 0;
#if defined(__SSE2__)
  // Byte-wise counters (a match subtracts -1), summed before they can wrap.
  const __m128i needle = _mm_set1_epi8(c);
  while (end - p >= 16) {
    __m128i counts = _mm_setzero_si128();
    for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(chunk, needle));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; p != end; ++p) n += *p == c;
  return n;
}

bool replace_all(std::string_view text, std::string_view from, std::string_view to, std::string& out) {
  if (from.empty()) throw ValueError("replace_all: the text to replace is empty");
  std::size_t at = text.find(from);
  if (at == std::string_view::npos) return false;
  out.clear();
  std::size_t done = 0;
  for (; at != std::string_view::npos; at = text.find(from, done)) {
    out.append(text, done, at - done).append(to);
    done = at + from.size();
  }
  out.append(text, done);
  return true;
}

}  // namespace tessera
