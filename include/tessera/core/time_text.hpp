#pragma once
/// \file
/// Date-time and duration texts: checked construction, parsing and formatting
/// of `Timestamp` and `Duration`, and `DateLike`, "a date in any form".
///
/// All of it is locale-free: month and day names are English, digits ASCII.
/// Timestamps can hold 1677-09-21 00:12:43.145224193 to 2262-04-11 23:47:16.854775807.

#include <chrono>
#include <string>
#include <string_view>

#include "tessera/core/timestamp.hpp"
#include "tessera/visibility/core.hpp"

namespace tessera {

/// The timestamp of the calendar fields `c`, checked: month 1..12, day valid for
/// the month (leap years included), hour 0..23, minute 0..59, second 0..59,
/// nanosecond 0..999999999, and the result within the representable range.
/// \throws ValueError naming the offending field ("day must be in 1..29 for 2024-02, got 30").
TESSERA_CORE_API Timestamp make_timestamp(const CivilTime& c);

/// "YYYY-MM-DD HH:MM:SS", followed by ".ffffff" when the fraction of the second
/// is a non-zero whole number of microseconds and by ".fffffffff" when it has
/// nanoseconds; "NaT" for the missing timestamp.
TESSERA_CORE_API std::string format_timestamp(Timestamp t);

/// `t` written by a strftime-like `format`: %Y (4-digit year), %m, %d, %H, %M, %S
/// (2 digits), %f (6-digit microseconds, nanoseconds truncated), %y (2-digit year),
/// %j (3-digit day of the year), %b / %B (English month name, short / full),
/// %a / %A (English day name, short / full), %p ("AM" / "PM"), %% ('%'); any
/// other character is copied. "NaT" for the missing timestamp, whatever the format.
/// \throws ValueError for any other directive or a '%' ending the format.
TESSERA_CORE_API std::string format_timestamp(Timestamp t, std::string_view format);

/// The timestamp written in `text`. After stripping surrounding white space the
/// text is a date "YYYY-MM-DD", "YYYY/MM/DD" (one-digit month and day are accepted
/// in these two) or "YYYYMMDD", optionally followed by ' ' or 'T' and a time
/// "HH:MM", "HH:MM:SS" or "HH:MM:SS.f" with 1 to 9 fraction digits (one-digit
/// fields accepted); or "YYYYMMDDHHMMSS"; or "NaT", which gives the missing timestamp.
/// \throws ValueError quoting `text` when it has none of these forms or a field
/// is out of range (see `make_timestamp`).
TESSERA_CORE_API Timestamp parse_timestamp(std::string_view text);

/// The timestamp written in `text` by a strptime-like `format`, as Python's
/// `datetime.strptime` reads it: %Y (4 digits), %m, %d, %H, %M, %S (1 or 2 digits),
/// %f (1 to 6 digits, fraction of a second), %y (2 digits; 69..99 are 19xx,
/// 00..68 are 20xx), %j (1 to 3 digits, day of the year; overrides month and day),
/// %% ('%'). A run of white space in the format matches a run of one or more
/// white space characters in the text; any other character matches itself, ASCII
/// letters ignoring case. Fields left out default to 1900-01-01 00:00:00.
/// \throws ValueError "time data '<text>' does not match format '<format>'" when the
/// text does not match, "unconverted data remains: <rest>" when the match leaves text
/// over, "'<c>' is a bad directive in format '<format>'" for an unsupported directive,
/// "stray % in format '<format>'" for a '%' ending the format, an error naming the
/// directive when one is given twice, and the `make_timestamp` error for a field out
/// of range (such as 2023-02-29). In the first message the texts are quoted as
/// Python's repr() quotes ASCII text.
TESSERA_CORE_API Timestamp parse_timestamp(std::string_view text, std::string_view format);

/// The duration written in `text` (surrounding white space ignored):
/// - one or more components "<count><unit>" ("1h30min", "2 days", "0.5s"): the
///   count is an integer or decimal, 1 when left out ("min"); white space may
///   separate the parts; the unit is one of ns, us, ms, s, S, sec, min, T (minutes),
///   h, H, D, d, day, days. A leading '-' negates the sum. Fractions below a
///   nanosecond are dropped.
/// - "[-]HH:MM:SS[.f]" with 1 to 9 fraction digits (hours may exceed 23);
/// - "N days [+|-]HH:MM:SS[.f]" (N signed, the clock part carrying its own sign,
///   so that `format_duration` output reads back: "-1 days +23:59:00" is minus a minute);
/// - "NaT", the missing duration.
/// \throws ValueError quoting `text` for any other text or a value beyond the int64 nanosecond range.
TESSERA_CORE_API Duration parse_duration(std::string_view text);

/// "<days> days HH:MM:SS" as the usual data-frame library prints a duration, the
/// days being the floor of the span so that the clock part is never negative (and
/// then written with a '+'): "0 days 00:01:00", "1 days 02:00:00", "-1 days +23:59:00"
/// for minus a minute. The fraction of the second is written as for timestamps;
/// "NaT" for the missing duration.
TESSERA_CORE_API std::string format_duration(Duration d);

/// A date "in any form": a `Timestamp`, a calendar date (midnight) or a text read by
/// `parse_timestamp(text)`, such as "2024-01-31", "20240131" or "2024-01-31 08:00".
/// Functions take a `DateLike` by value so that callers can pass any of these.
class TESSERA_CORE_API DateLike {
public:
  /// The timestamp itself (the missing timestamp stays missing).
  constexpr DateLike(Timestamp t) noexcept : ts_(t) {}  // NOLINT(google-explicit-constructor)
  /// Midnight of `date`. \throws ValueError if `date` is not a valid date or out of range.
  DateLike(std::chrono::year_month_day date);  // NOLINT(google-explicit-constructor)
  /// The text read by `parse_timestamp`. \throws ValueError on text it cannot read.
  DateLike(std::string_view text);  // NOLINT(google-explicit-constructor)
  /// The text read by `parse_timestamp`. \throws ValueError on text it cannot read.
  DateLike(const char* text) : DateLike(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
  /// The text read by `parse_timestamp`. \throws ValueError on text it cannot read.
  DateLike(const std::string& text) : DateLike(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)

  /// The date as a timestamp.
  constexpr Timestamp timestamp() const noexcept { return ts_; }

private:
  Timestamp ts_;
};

}  // namespace tessera
