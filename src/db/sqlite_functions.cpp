// TO_DATE and a case-sensitive LIKE for the embedded database.

#include "sqlite_functions.hpp"

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/db.hpp"

namespace tessera::db::detail {

namespace {

/// Byte length of the code point opening `s` at `i` (ill-formed bytes count one each).
std::size_t code_point_length(std::string_view s, std::size_t i) noexcept {
  // Only the lead byte decides the length: 0xF0 and above gives 4, 0xE0 gives 3, 0xC0 gives 2, and
  // ASCII or stray continuation bytes give 1. The result is clamped to the bytes left, so lead
  // 0xE2 with two bytes left gives 2. Needs i < s.size().
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if (lead >= 0xF0) n = 4;
  else if (lead >= 0xE0)
    n = 3;
  else if (lead >= 0xC0)
    n = 2;
  return n <= s.size() - i ? n : s.size() - i;
}

std::string_view value_text(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  // A null pointer (a NULL value) becomes an empty view; the byte count is read after the text
  // pointer, so it is the UTF-8 length.
  return p == nullptr ? std::string_view{} : std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)));
}

/// An Oracle date format ("yyyymmdd", "yyyy-mm-dd hh24:mi:ss") as a strptime format.
std::string strptime_format(std::string_view oracle) {
  struct Element {
    std::string_view oracle;
    std::string_view directive;
  };
  // Longest first, so HH24 wins over HH.
  static constexpr std::array<Element, 7> kElements{
      {{"YYYY", "%Y"}, {"HH24", "%H"}, {"HH", "%H"}, {"MM", "%m"}, {"DD", "%d"}, {"MI", "%M"}, {"SS", "%S"}}};
  // Elements are matched on an upper-cased copy, so "yyyy-mm-dd" works like "YYYY-MM-DD" and gives
  // "%Y-%m-%d"; literal characters are copied from the original text, whose indices match because
  // only ASCII letters change.
  const std::string upper = to_upper_ascii(oracle);
  std::string out;
  std::size_t i = 0;
  while (i < upper.size()) {
    bool matched = false;
    for (const Element& e : kElements) {
      if (std::string_view(upper).substr(i).starts_with(e.oracle)) {
        out += e.directive;
        i += e.oracle.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const char c = upper[i];
    // A letter outside the element table raises rather than passing into the strptime format as a
    // literal.
    if (c >= 'A' && c <= 'Z') {
      throw ValueError("TO_DATE: unsupported format element at '" + std::string(oracle.substr(i)) + "' in '" +
                       std::string(oracle) + "'");
    }
    // A literal '%' is doubled so strptime reads it as a percent sign and not a directive.
    if (c == '%') out += '%';
    out += oracle[i];
    ++i;
  }
  return out;
}

void to_date(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i) {
    // Any NULL argument gives NULL, as SQL functions usually do.
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  try {
    const std::string_view text = value_text(argv[0]);
    // With one argument the text is parsed without a format; with two the Oracle format is
    // translated first, so a bad format raises here.
    const Timestamp t = argc == 1 ? parse_timestamp(text) : parse_timestamp(text, strptime_format(value_text(argv[1])));
    // Text that parses to NaT gives NULL; any other value is stored as a Julian day double, the
    // form date columns and date binds use.
    if (t.is_nat()) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, julian_day(t));
  } catch (const std::exception& e) {
    const std::string message = std::string("TO_DATE: ") + e.what();
    sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
  }
}

void like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // like(pattern, text[, escape]) implements "text LIKE pattern [ESCAPE escape]".
  for (int i = 0; i < argc; ++i) {
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  }
  std::string_view escape;
  if (argc == 3) {
    escape = value_text(argv[2]);
    // The escape must be exactly one code point: empty or longer escapes are rejected; length -1
    // tells SQLite the message ends at its NUL.
    if (escape.empty() || code_point_length(escape, 0) != escape.size()) {
      return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
    }
  }
  // SQLite passes the pattern first and the text second, matching like_match's order.
  sqlite3_result_int(ctx, like_match(value_text(argv[0]), value_text(argv[1]), escape) ? 1 : 0);
}

}  // namespace

// Matches greedily and backtracks only to the last '%': on a mismatch '%' swallows one more code
// point of text and matching resumes after it. E.g. "a%c" against "abcc": 'c' fails on 'b', '%'
// takes "b", 'c' matches, text remains, '%' takes "bc", the last 'c' matches, and the pattern is
// used up, so true.
bool like_match(std::string_view pattern, std::string_view text, std::string_view escape) noexcept {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star_p = kNone;  // pattern position after the last '%'
  std::size_t star_t = 0;      // text position that '%' has swallowed up to
  while (t < text.size()) {
    if (p < pattern.size()) {
      bool literal = false;
      std::size_t q = p;
      // The escape is compared byte-wise; the code point after it is then compared literally, even
      // '%' or '_'.
      if (!escape.empty() && pattern.substr(p).starts_with(escape)) {
        q = p + escape.size();
        if (q >= pattern.size()) return false;  // a dangling escape matches nothing
        literal = true;
      }
      if (!literal && pattern[q] == '%') {
        star_p = q + 1;
        star_t = t;
        p = star_p;
        continue;
      }
      if (!literal && pattern[q] == '_') {
        // '_' consumes one whole code point of text, not one byte.
        t += code_point_length(text, t);
        p = q + 1;
        continue;
      }
      const std::size_t n = code_point_length(pattern, q);
      if (text.substr(t, n) == pattern.substr(q, n)) {
        t += n;
        p = q + n;
        continue;
      }
    }
    // Reached on a mismatch or when the pattern ran out with text left; without an earlier '%'
    // there is nothing to retry.
    if (star_p == kNone) return false;
    star_t += code_point_length(text, star_t);
    t = star_t;
    p = star_p;
  }
  // With the text used up, only unescaped trailing '%' may remain, so empty text matches only
  // patterns made of '%'.
  while (p < pattern.size() && pattern[p] == '%' && (escape.empty() || !pattern.substr(p).starts_with(escape))) {
    ++p;
  }
  return p == pattern.size();
}

// Each registration runs only if the previous one succeeded, and the first failing code is
// returned. Registering "like" with two and three arguments replaces the built-in LIKE operator
// with and without ESCAPE.
int register_dialect_functions(sqlite3* db) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "TO_DATE", 1, kFlags, nullptr, to_date, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "TO_DATE", 2, kFlags, nullptr, to_date, nullptr, nullptr);
  // Overriding like() makes LIKE case-sensitive, as on the production database.
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "like", 2, kFlags, nullptr, like, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_function(db, "like", 3, kFlags, nullptr, like, nullptr, nullptr);
  return rc;
}

}  // namespace tessera::db::detail
