#include "tessera/core/time_text.hpp"

#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"

namespace tessera {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kDayNames = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};
// 1970-01-01, day 0, was a Thursday (Monday = 0).
constexpr std::int64_t kEpochWeekday = 3;

// Fields missing from a strptime format take these values, as in Python.
constexpr int kStrptimeDefaultYear = 1900;
// %y: 69..99 are 19xx, 00..68 are 20xx (the POSIX rule Python follows).
constexpr int kTwoDigitYearPivot = 69;

constexpr std::string_view kTimestampRange = "1677-09-21 00:12:43.145224193 .. 2262-04-11 23:47:16.854775807";

constexpr int kMicrosDigits = 6;
constexpr int kNanosDigits = 9;
constexpr int kNanosPerMicroInt = 1'000;

constexpr bool is_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }
constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Zero-padded decimal of a non-negative value, at least `width` digits.
void append_padded(std::string& out, std::int64_t v, int width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

// ".ffffff" for whole microseconds, ".fffffffff" with nanoseconds, nothing for zero.
void append_fraction(std::string& out, std::int64_t nanos) {
  if (nanos == 0) return;
  out.push_back('.');
  if (nanos % kNanosPerMicroInt == 0) {
    append_padded(out, nanos / kNanosPerMicroInt, kMicrosDigits);
  } else {
    append_padded(out, nanos, kNanosDigits);
  }
}

void append_clock(std::string& out, std::int64_t hour, std::int64_t minute, std::int64_t second) {
  append_padded(out, hour, 2);
  out.push_back(':');
  append_padded(out, minute, 2);
  out.push_back(':');
  append_padded(out, second, 2);
}

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('\'');
  out.append(s);
  out.push_back('\'');
  return out;
}

// A text quoted as Python's repr() quotes it, for the messages that copy Python's:
// single quotes unless the text holds one and no double quote, and ASCII control
// characters, the backslash and the quote escaped. Other characters are kept as they are.
std::string python_repr(std::string_view s) {
  const char quote = (s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos) ? '"' : '\'';
  std::string out(1, quote);
  for (const char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c == quote) {
          out.push_back('\\');
          out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\x";
          out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back(quote);
  return out;
}

[[noreturn]] void throw_range(const char* field, int lo, int hi, int got) {
  throw ValueError(std::string(field) + " must be in " + std::to_string(lo) + ".." + std::to_string(hi) + ", got " +
                   std::to_string(got));
}

// A small forward reader over a text.
struct Cursor {
  std::string_view s;
  std::size_t pos = 0;

  bool at_end() const noexcept { return pos == s.size(); }
  bool peek(char c) const noexcept { return pos < s.size() && s[pos] == c; }
  bool eat(char c) noexcept {
    if (!peek(c)) return false;
    ++pos;
    return true;
  }
  std::size_t digit_run() const noexcept {
    std::size_t i = pos;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - pos;
  }
  // Reads exactly `n` digits (the caller has checked that they are there).
  int take_digits(std::size_t n) noexcept {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v * 10 + (s[pos++] - '0');
    return v;
  }
  // Reads a field of min_digits..max_digits digits; nullopt if the run has another length.
  std::optional<int> field(std::size_t min_digits, std::size_t max_digits) noexcept {
    const std::size_t n = digit_run();
    if (n < min_digits || n > max_digits) return std::nullopt;
    return take_digits(n);
  }
  // Reads ".f" with 1..9 digits as nanoseconds, 0 when there is no '.'; nullopt if malformed.
  std::optional<std::int64_t> nano_fraction() noexcept {
    if (!eat('.')) return 0;
    const std::size_t n = digit_run();
    if (n < 1 || n > static_cast<std::size_t>(kNanosDigits)) return std::nullopt;
    std::int64_t v = take_digits(n);
    for (std::size_t i = n; i < static_cast<std::size_t>(kNanosDigits); ++i) v *= 10;
    return v;
  }
  void skip_whitespace() noexcept { pos = s.size() - strip_leading_whitespace(s.substr(pos)).size(); }
};

// ---- the general date-time reader -------------------------------------------------

// "HH:MM[:SS[.f]]" with one- or two-digit fields.
bool read_clock(Cursor& in, CivilTime& c) {
  const auto hour = in.field(1, 2);
  if (!hour || !in.eat(':')) return false;
  const auto minute = in.field(1, 2);
  if (!minute) return false;
  c.hour = *hour;
  c.minute = *minute;
  if (!in.eat(':')) return true;
  const auto second = in.field(1, 2);
  if (!second) return false;
  c.second = *second;
  const auto frac = in.nano_fraction();
  if (!frac) return false;
  c.nanosecond = static_cast<int>(*frac);
  return true;
}

bool read_date_time(std::string_view s, CivilTime& c) {
  Cursor in{s};
  const std::size_t lead = in.digit_run();
  if (lead == 14 || lead == 8) {
    c.year = in.take_digits(4);
    c.month = in.take_digits(2);
    c.day = in.take_digits(2);
    if (lead == 14) {
      c.hour = in.take_digits(2);
      c.minute = in.take_digits(2);
      c.second = in.take_digits(2);
      return in.at_end();
    }
  } else if (lead == 4) {
    c.year = in.take_digits(4);
    const char sep = in.peek('-') ? '-' : '/';
    if (!in.eat(sep)) return false;
    const auto month = in.field(1, 2);
    if (!month || !in.eat(sep)) return false;
    const auto day = in.field(1, 2);
    if (!day) return false;
    c.month = *month;
    c.day = *day;
  } else {
    return false;
  }
  if (in.at_end()) return true;
  if (!in.eat(' ') && !in.eat('T')) return false;
  return read_clock(in, c) && in.at_end();
}

// ---- strptime ---------------------------------------------------------------------

// What a matched directive sets.
enum class Field : std::uint8_t { kYear, kYear2, kMonth, kDay, kHour, kMinute, kSecond, kMicros, kYearDay };

// A directive accepts the alternatives of Python's regular expression for it, tried
// in the same order. An alternative is a string of byte ranges, two characters
// each: "1102" is 1[0-2].
struct Directive {
  char code;
  Field field;
  std::array<std::string_view, 8> alternatives;
};

constexpr std::array<Directive, 9> kDirectives = {{
    {'Y', Field::kYear, {"09090909"}},
    {'y', Field::kYear2, {"0909"}},
    {'m', Field::kMonth, {"1102", "0019", "19"}},
    {'d', Field::kDay, {"3301", "1209", "0019", "19", "  19"}},
    {'H', Field::kHour, {"2203", "0109", "09"}},
    {'M', Field::kMinute, {"0509", "09"}},
    {'S', Field::kSecond, {"6601", "0509", "09"}},
    {'f', Field::kMicros, {"090909090909", "0909090909", "09090909", "090909", "0909", "09"}},
    {'j', Field::kYearDay, {"336606", "330509", "120909", "001909", "000019", "1909", "0019", "19"}},
}};

struct Token {
  enum Kind : std::uint8_t { kLiteral, kSpace, kDirective } kind;
  char literal = 0;
  const Directive* directive = nullptr;
};

struct Fields {
  int year = kStrptimeDefaultYear;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int micros = 0;
  int year_day = 0;  // 0: not given
};

std::vector<Token> compile_format(std::string_view format) {
  std::vector<Token> tokens;
  Cursor in{format};
  while (!in.at_end()) {
    const std::size_t before = in.pos;
    in.skip_whitespace();
    if (in.pos != before) {
      tokens.push_back({Token::kSpace});
      continue;
    }
    const char c = format[in.pos++];
    if (c != '%') {
      tokens.push_back({Token::kLiteral, c});
      continue;
    }
    if (in.at_end()) throw ValueError("stray % in format " + quoted(format));
    const char code = format[in.pos];
    if (code == '%') {
      ++in.pos;
      tokens.push_back({Token::kLiteral, '%'});
      continue;
    }
    const Directive* found = nullptr;
    for (const Directive& d : kDirectives) {
      if (d.code == code) found = &d;
    }
    if (found == nullptr) {
      throw ValueError(quoted(utf8_substr(format.substr(in.pos), 0, 1)) + " is a bad directive in format " +
                       quoted(format));
    }
    ++in.pos;
    for (const Token& t : tokens) {
      // Python refuses these too (a regular expression cannot name a group twice).
      if (t.directive == found) {
        throw ValueError("directive '%" + std::string(1, code) + "' appears twice in format " + quoted(format));
      }
    }
    tokens.push_back({Token::kDirective, 0, found});
  }
  return tokens;
}

bool matches_alternative(std::string_view text, std::size_t pos, std::string_view ranges) noexcept {
  const std::size_t len = ranges.size() / 2;
  if (text.size() - pos < len) return false;
  for (std::size_t i = 0; i < len; ++i) {
    const char c = text[pos + i];
    if (c < ranges[2 * i] || c > ranges[2 * i + 1]) return false;
  }
  return true;
}

void set_field(Fields& f, const Directive& d, std::string_view digits) {
  if (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  switch (d.field) {
    case Field::kYear: f.year = v; break;
    case Field::kYear2: f.year = v + (v >= kTwoDigitYearPivot ? 1900 : 2000); break;
    case Field::kMonth: f.month = v; break;
    case Field::kDay: f.day = v; break;
    case Field::kHour: f.hour = v; break;
    case Field::kMinute: f.minute = v; break;
    case Field::kSecond: f.second = v; break;
    case Field::kMicros:
      for (std::size_t i = digits.size(); i < static_cast<std::size_t>(kMicrosDigits); ++i) v *= 10;
      f.micros = v;
      break;
    case Field::kYearDay: f.year_day = v; break;
  }
}

// The first match of tokens[k..] at text[pos..] in the order a backtracking regular
// expression finds it (no anchoring at the end): the end position and the fields set.
// A run of white space is taken whole: giving back part of it never lets a match
// succeed that the whole run does not, since no directive but %d (" 5") can start with
// white space, and %d reads the same digit without it.
std::optional<std::size_t> match_tokens(const std::vector<Token>& tokens, std::size_t k, std::string_view text,
                                        std::size_t pos, Fields& fields) {
  for (; k < tokens.size(); ++k) {
    const Token& t = tokens[k];
    if (t.kind == Token::kLiteral) {
      if (pos == text.size() || ascii_lower(text[pos]) != ascii_lower(t.literal)) return std::nullopt;
      ++pos;
    } else if (t.kind == Token::kSpace) {
      const std::size_t rest = strip_leading_whitespace(text.substr(pos)).size();
      const std::size_t run = text.size() - pos - rest;
      if (run == 0) return std::nullopt;
      pos += run;
    } else {
      for (std::string_view alt : t.directive->alternatives) {
        if (alt.empty()) break;
        if (!matches_alternative(text, pos, alt)) continue;
        Fields trial = fields;
        const std::size_t len = alt.size() / 2;
        set_field(trial, *t.directive, text.substr(pos, len));
        if (auto end = match_tokens(tokens, k + 1, text, pos + len, trial)) {
          fields = trial;
          return end;
        }
      }
      return std::nullopt;
    }
  }
  return pos;
}

// ---- durations --------------------------------------------------------------------

struct Unit {
  std::string_view name;
  std::int64_t ns;
};

constexpr std::array<Unit, 14> kDurationUnits = {{
    {"ns", 1},
    {"us", kNanosPerMicro},
    {"ms", kNanosPerMilli},
    {"s", kNanosPerSecond},
    {"S", kNanosPerSecond},
    {"sec", kNanosPerSecond},
    {"min", kNanosPerMinute},
    {"T", kNanosPerMinute},
    {"h", kNanosPerHour},
    {"H", kNanosPerHour},
    {"D", kNanosPerDay},
    {"d", kNanosPerDay},
    {"day", kNanosPerDay},
    {"days", kNanosPerDay},
}};

// Digits of a fraction beyond this many cannot change the count of nanoseconds
// (the largest unit is a day, under 10^14 ns) except by rounding, which we drop.
constexpr std::size_t kMaxFractionDigits = 18;
// Whole counts of more digits overflow any duration.
constexpr std::size_t kMaxCountDigits = 19;

// Durations are summed in 128 bits and checked against the int64 range once at the end.
__extension__ using Wide = __int128;
constexpr Wide kWideLimit = Wide{1} << 64;

constexpr bool is_ascii_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "HH:MM:SS[.f]" with hours of any length as nanoseconds; nullopt if malformed or overflowing.
std::optional<std::int64_t> read_duration_clock(Cursor& in) {
  const std::size_t hour_digits = in.digit_run();
  if (hour_digits == 0 || hour_digits > 9) return std::nullopt;
  const std::int64_t hours = in.take_digits(hour_digits);
  if (!in.eat(':')) return std::nullopt;
  const auto minutes = in.field(2, 2);
  if (!minutes || *minutes > 59 || !in.eat(':')) return std::nullopt;
  const auto seconds = in.field(2, 2);
  if (!seconds || *seconds > 59) return std::nullopt;
  const auto frac = in.nano_fraction();
  if (!frac) return std::nullopt;
  std::int64_t total = 0;
  if (__builtin_mul_overflow(hours, kNanosPerHour, &total)) return std::nullopt;
  const std::int64_t rest = *minutes * kNanosPerMinute + *seconds * kNanosPerSecond + *frac;
  if (__builtin_add_overflow(total, rest, &total)) return std::nullopt;
  return total;
}

bool looks_like_clock(const Cursor& in) noexcept {
  Cursor probe = in;
  probe.eat('+');
  if (probe.digit_run() == 0) return false;
  probe.pos += probe.digit_run();
  return probe.peek(':');
}

// count * unit_ns for a count "<integer>[.<fraction>]", fractions of a nanosecond dropped.
std::optional<Wide> scale_count(std::string_view integer, std::string_view fraction, std::int64_t unit_ns) {
  while (integer.size() > 1 && integer.front() == '0') integer.remove_prefix(1);
  if (integer.size() > kMaxCountDigits) return std::nullopt;
  Wide whole = 0;
  for (char c : integer) whole = whole * 10 + (c - '0');
  if (fraction.size() > kMaxFractionDigits) fraction = fraction.substr(0, kMaxFractionDigits);
  Wide num = 0;
  Wide den = 1;
  for (char c : fraction) {
    num = num * 10 + (c - '0');
    den *= 10;
  }
  return whole * unit_ns + num * unit_ns / den;
}

// The duration of a 128-bit count of nanoseconds; nullopt outside the int64 range or at NaT.
std::optional<Duration> to_duration(Wide ns) {
  if (ns <= Wide{kNaTValue} || ns > Wide{std::numeric_limits<std::int64_t>::max()}) return std::nullopt;
  return Duration{static_cast<std::int64_t>(ns)};
}

// The sum of "<count><unit>" components up to the end of the text, negated if `negative`;
// or "N days [+]HH:MM:SS[.f]", where only the days take the sign. nullopt if malformed.
std::optional<Wide> read_duration_components(Cursor& in, bool negative) {
  const std::string_view s = in.s;
  Wide total = 0;
  bool any = false;
  while (true) {
    in.skip_whitespace();
    if (in.at_end()) break;
    const std::size_t int_start = in.pos;
    in.pos += in.digit_run();
    const std::string_view integer = s.substr(int_start, in.pos - int_start);
    std::string_view fraction;
    if (in.eat('.')) {
      const std::size_t frac_start = in.pos;
      in.pos += in.digit_run();
      fraction = s.substr(frac_start, in.pos - frac_start);
      if (integer.empty() && fraction.empty()) return std::nullopt;
    }
    const bool has_count = !integer.empty() || !fraction.empty();
    in.skip_whitespace();
    const std::size_t unit_start = in.pos;
    while (!in.at_end() && is_ascii_alpha(s[in.pos])) ++in.pos;
    const std::string_view name = s.substr(unit_start, in.pos - unit_start);
    const Unit* unit = nullptr;
    for (const Unit& u : kDurationUnits) {
      if (u.name == name) unit = &u;
    }
    if (unit == nullptr) return std::nullopt;
    const auto part = scale_count(has_count ? integer : "1", fraction, unit->ns);
    if (!part) return std::nullopt;
    total += *part;
    if (total > kWideLimit) return std::nullopt;
    const bool first = !any;
    any = true;

    Cursor after = in;
    after.skip_whitespace();
    if (first && has_count && unit->ns == kNanosPerDay && looks_like_clock(after)) {
      in = after;
      in.eat('+');
      const auto clock = read_duration_clock(in);
      if (!clock || !in.at_end()) return std::nullopt;
      return (negative ? -total : total) + *clock;
    }
  }
  if (!any) return std::nullopt;
  return negative ? -total : total;
}

}  // namespace

// ---- public functions ---------------------------------------------------------------

Timestamp make_timestamp(const CivilTime& c) {
  if (c.month < 1 || c.month > 12) throw_range("month", 1, 12, c.month);
  const int month_days = days_in_month(c.year, c.month);
  if (c.day < 1 || c.day > month_days) {
    std::string ym(c.year < 0 ? "-" : "");
    append_padded(ym, c.year < 0 ? -std::int64_t{c.year} : c.year, 4);
    ym.push_back('-');
    append_padded(ym, c.month, 2);
    throw ValueError("day must be in 1.." + std::to_string(month_days) + " for " + ym + ", got " +
                     std::to_string(c.day));
  }
  if (c.hour < 0 || c.hour > 23) throw_range("hour", 0, 23, c.hour);
  if (c.minute < 0 || c.minute > 59) throw_range("minute", 0, 59, c.minute);
  if (c.second < 0 || c.second > 59) throw_range("second", 0, 59, c.second);
  if (c.nanosecond < 0 || c.nanosecond >= kNanosPerSecond) throw_range("nanosecond", 0, 999'999'999, c.nanosecond);

  const std::int64_t days = days_from_civil(c.year, c.month, c.day);
  const std::int64_t time_of_day =
      c.hour * kNanosPerHour + c.minute * kNanosPerMinute + c.second * kNanosPerSecond + c.nanosecond;
  // The midnight of the first representable day lies below the int64 range, so before
  // 1970 count from the end of the day and step back by what is left of it.
  const std::int64_t whole_days = days < 0 ? days + 1 : days;
  const std::int64_t offset = days < 0 ? time_of_day - kNanosPerDay : time_of_day;
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(whole_days, kNanosPerDay, &ns) || __builtin_add_overflow(ns, offset, &ns) ||
      ns == kNaTValue) {
    throw ValueError("year " + std::to_string(c.year) + " is out of the timestamp range " +
                     std::string(kTimestampRange));
  }
  return Timestamp{ns};
}

std::string format_timestamp(Timestamp t) {
  if (t.is_nat()) return "NaT";
  const CivilTime c = t.civil();
  std::string out;
  out.reserve(29);
  append_padded(out, c.year, 4);
  out.push_back('-');
  append_padded(out, c.month, 2);
  out.push_back('-');
  append_padded(out, c.day, 2);
  out.push_back(' ');
  append_clock(out, c.hour, c.minute, c.second);
  append_fraction(out, c.nanosecond);
  return out;
}

std::string format_timestamp(Timestamp t, std::string_view format) {
  if (t.is_nat()) return "NaT";
  const CivilTime c = t.civil();
  const std::int64_t day_number = floor_div(t.ns, kNanosPerDay);
  const auto weekday =
      static_cast<std::size_t>(day_number + kEpochWeekday - 7 * floor_div(day_number + kEpochWeekday, 7));
  std::string out;
  out.reserve(format.size() + 16);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    if (++i == format.size()) throw ValueError("format " + quoted(format) + " ends with a lone '%'");
    switch (format[i]) {
      case 'Y': append_padded(out, c.year, 4); break;
      case 'y': append_padded(out, c.year % 100, 2); break;
      case 'm': append_padded(out, c.month, 2); break;
      case 'd': append_padded(out, c.day, 2); break;
      case 'H': append_padded(out, c.hour, 2); break;
      case 'M': append_padded(out, c.minute, 2); break;
      case 'S': append_padded(out, c.second, 2); break;
      case 'f': append_padded(out, c.nanosecond / kNanosPerMicroInt, kMicrosDigits); break;
      case 'j': append_padded(out, day_number - days_from_civil(c.year, 1, 1) + 1, 3); break;
      case 'b': out.append(kMonthNames[c.month - 1].substr(0, 3)); break;
      case 'B': out.append(kMonthNames[c.month - 1]); break;
      case 'a': out.append(kDayNames[weekday].substr(0, 3)); break;
      case 'A': out.append(kDayNames[weekday]); break;
      case 'p': out.append(c.hour < 12 ? "AM" : "PM"); break;
      case '%': out.push_back('%'); break;
      default:
        throw ValueError("unsupported directive '%" + std::string(utf8_substr(format.substr(i), 0, 1)) +
                         "' in format " + quoted(format));
    }
  }
  return out;
}

Timestamp parse_timestamp(std::string_view text) {
  const std::string_view s = strip_whitespace(text);
  if (s == "NaT") return NaT;
  CivilTime c;
  if (!read_date_time(s, c)) throw ValueError("cannot read " + quoted(text) + " as a date-time");
  try {
    return make_timestamp(c);
  } catch (const ValueError& e) {
    throw ValueError("invalid date-time " + quoted(text) + ": " + e.what());
  }
}

Timestamp parse_timestamp(std::string_view text, std::string_view format) {
  const std::vector<Token> tokens = compile_format(format);
  Fields f;
  const auto end = match_tokens(tokens, 0, text, 0, f);
  if (!end) throw ValueError("time data " + python_repr(text) + " does not match format " + python_repr(format));
  if (*end != text.size()) throw ValueError("unconverted data remains: " + std::string(text.substr(*end)));
  CivilTime c{f.year, f.month, f.day, f.hour, f.minute, f.second, f.micros * kNanosPerMicroInt};
  if (f.year_day != 0) {
    // The day of the year counts on from 1 January and may run into the next year. Work in
    // days: the year may lie outside the timestamp range, which make_timestamp then reports.
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{days_from_civil(f.year, 1, 1) + f.year_day - 1}}};
    c.year = static_cast<int>(date.year());
    c.month = static_cast<int>(static_cast<unsigned>(date.month()));
    c.day = static_cast<int>(static_cast<unsigned>(date.day()));
  }
  return make_timestamp(c);
}

Duration parse_duration(std::string_view text) {
  const std::string_view s = strip_whitespace(text);
  if (s == "NaT") return Duration::NaT();
  const auto fail = [&]() -> Duration { throw ValueError("cannot read " + quoted(text) + " as a duration"); };

  Cursor in{s};
  const bool negative = in.eat('-');
  if (!negative) in.eat('+');

  Wide total = 0;
  if (looks_like_clock(in)) {
    const auto clock = read_duration_clock(in);
    if (!clock || !in.at_end()) return fail();
    total = negative ? -Wide{*clock} : Wide{*clock};
  } else {
    const auto sum = read_duration_components(in, negative);
    if (!sum) return fail();
    total = *sum;
  }
  const auto result = to_duration(total);
  if (!result) return fail();
  return *result;
}

std::string format_duration(Duration d) {
  if (d.is_nat()) return "NaT";
  const std::int64_t days = floor_div(d.ns, kNanosPerDay);
  // days * kNanosPerDay may lie below the int64 range; the remainder never does.
  std::int64_t rest = d.ns % kNanosPerDay;
  if (rest < 0) rest += kNanosPerDay;
  std::string out = std::to_string(days);
  out += d.ns < 0 ? " days +" : " days ";
  append_clock(out, rest / kNanosPerHour, rest / kNanosPerMinute % 60, rest / kNanosPerSecond % 60);
  append_fraction(out, rest % kNanosPerSecond);
  return out;
}

DateLike::DateLike(std::chrono::year_month_day date)
    : ts_(make_timestamp(CivilTime{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                                   static_cast<int>(static_cast<unsigned>(date.day()))})) {}

DateLike::DateLike(std::string_view text) : ts_(parse_timestamp(text)) {}

Timestamp Timestamp::now() {
  using namespace std::chrono;
  const auto now = time_point_cast<microseconds>(system_clock::now());
  const auto secs = floor<seconds>(now);
  const std::time_t tt = system_clock::to_time_t(secs);
  std::tm local{};
  localtime_r(&tt, &local);
  const CivilTime c{local.tm_year + 1900,
                    local.tm_mon + 1,
                    local.tm_mday,
                    local.tm_hour,
                    local.tm_min,
                    local.tm_sec,
                    static_cast<int>((now - secs).count() * kNanosPerMicroInt)};
  return Timestamp::from_civil(c);
}

}  // namespace tessera
