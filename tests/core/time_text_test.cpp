/*
 * Tests the timestamp and duration text layer: building a Timestamp from civil fields, formatting
 * with a default layout or strftime-style directives, parsing free-form text and strptime-style
 * formats, reading and writing durations, the DateLike adapter, Timestamp::now() and civil
 * conversion at the edges of the int64 nanosecond range. Most tests are tables of cases run in a
 * loop, and error cases go through value_error_of so that the message of the ValueError can be
 * checked. Round-trip tests pair each formatter with its parser, so a change to either side shows
 * up there.
 */
#include "tessera/core/time_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "tessera/core/errors.hpp"

namespace tessera {
namespace {

// Largest int64 nanosecond count; as a Timestamp it is 2262-04-11 23:47:16.854775807, the last
// representable instant, and as a Duration it is 106751 days 23:47:16.854775807.
constexpr std::int64_t kMaxNs = std::numeric_limits<std::int64_t>::max();

// Checked, so that dates at the ends of the range cannot overflow.
Timestamp at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ns = 0) {
  // Fields left out default to zero, so at(2024, 1, 31) is midnight at the start of that day.
  return make_timestamp({y, mo, d, h, mi, s, ns});
}

// The message of the ValueError `f` throws; fails the test if it throws nothing or something else.
template <typename F>
std::string value_error_of(F&& f) {
  // Runs f once; only a ValueError counts as success.
  try {
    f();
  } catch (const ValueError& e) {
    return e.what();
  } catch (...) {
    // ADD_FAILURE records a non-fatal failure, so the remaining cases in the table still run.
    ADD_FAILURE() << "threw something other than ValueError";
    return {};
  }
  // The empty string returned here also makes the caller's find or equality check fail, so a
  // missing exception is reported twice.
  ADD_FAILURE() << "did not throw";
  return {};
}

// ---- make_timestamp -------------------------------------------------------------------

TEST(MakeTimestamp, AcceptsValidFieldsUpToTheRangeLimits) {
  // 2024 is a leap year, and 999'999'999 is the largest nanosecond field accepted.
  EXPECT_EQ(make_timestamp({2024, 2, 29, 23, 59, 59, 999'999'999}), at(2024, 2, 29, 23, 59, 59, 999'999'999));
  // 2000 is divisible by 400 and so is a leap year, unlike 1900 in the rejection table below.
  EXPECT_EQ(make_timestamp({2000, 2, 29}), Timestamp::from_date(2000, 2, 29));
  EXPECT_EQ(make_timestamp({1970, 1, 1}).ns, 0);
  // This civil time lies exactly INT64_MAX nanoseconds after the Unix epoch.
  EXPECT_EQ(make_timestamp({2262, 4, 11, 23, 47, 16, 854'775'807}).ns, kMaxNs);
  // The smallest int64 is NaT, so the earliest timestamp is one nanosecond later.
  EXPECT_EQ(make_timestamp({1677, 9, 21, 0, 12, 43, 145'224'193}).ns, kNaTValue + 1);
}

TEST(MakeTimestamp, RejectsEachBadFieldByName) {
  struct Case {
    CivilTime civil;
    const char* field;
  };
  // Out-of-range instants are reported under "year": one nanosecond past the top, the value that
  // would equal kNaTValue (145'224'192), and year 9999. April has 30 days, and 1900 is divisible
  // by 100 but not by 400, so it has no 29 February.
  const Case cases[] = {
      {{2024, 0, 1}, "month"},
      {{2024, 13, 1}, "month"},
      {{2024, 1, 0}, "day"},
      {{2024, 1, 32}, "day"},
      {{2024, 4, 31}, "day"},
      {{2023, 2, 29}, "day"},
      {{1900, 2, 29}, "day"},
      {{2024, 1, 1, 24}, "hour"},
      {{2024, 1, 1, -1}, "hour"},
      {{2024, 1, 1, 0, 60}, "minute"},
      {{2024, 1, 1, 0, 0, 60}, "second"},
      {{2024, 1, 1, 0, 0, 0, 1'000'000'000}, "nanosecond"},
      {{2024, 1, 1, 0, 0, 0, -1}, "nanosecond"},
      {{2262, 4, 11, 23, 47, 16, 854'775'808}, "year"},
      {{1677, 9, 21, 0, 12, 43, 145'224'192}, "year"},
      {{9999, 1, 1}, "year"},
  };
  for (const Case& c : cases) {
    const std::string msg = value_error_of([&] { make_timestamp(c.civil); });
    // Only checks that the field name appears somewhere in the message, not the exact wording.
    EXPECT_NE(msg.find(c.field), std::string::npos) << msg;
  }
}

// ---- format_timestamp -----------------------------------------------------------------

TEST(FormatTimestamp, WritesTheFractionOnlyAsFarAsNeeded) {
  struct Case {
    Timestamp t;
    const char* text;
  };
  // The fraction is dropped when zero, written with six digits when the nanoseconds are a whole
  // number of microseconds (500'000'000 gives .500000, 1'000 gives .000001), and written with nine
  // digits otherwise, keeping trailing zeros (123'456'780 gives .123456780). A timestamp of -1
  // falls on the previous day, not at the epoch.
  const Case cases[] = {
      {at(2024, 1, 31), "2024-01-31 00:00:00"},
      {at(2024, 1, 31, 8, 5, 9), "2024-01-31 08:05:09"},
      {at(2024, 1, 31, 8, 5, 9, 500'000'000), "2024-01-31 08:05:09.500000"},
      {at(2024, 1, 31, 8, 5, 9, 1'000), "2024-01-31 08:05:09.000001"},
      {at(2024, 1, 31, 8, 5, 9, 1), "2024-01-31 08:05:09.000000001"},
      {at(2024, 1, 31, 8, 5, 9, 123'456'780), "2024-01-31 08:05:09.123456780"},
      {Timestamp{-1}, "1969-12-31 23:59:59.999999999"},
      {Timestamp{kMaxNs}, "2262-04-11 23:47:16.854775807"},
      {Timestamp{kNaTValue + 1}, "1677-09-21 00:12:43.145224193"},
      {NaT, "NaT"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_timestamp(c.t), c.text);
}

TEST(FormatTimestamp, StrftimeDirectivesInEnglishWhateverTheLocale) {
  struct Case {
    Timestamp t;
    const char* format;
    const char* text;
  };
  // %f writes microseconds and truncates, so 123'456'789 ns gives 123456. %j is the day of the
  // year: 2024-03-05 is 31 + 29 + 5 = 65, written 065, and 1677-09-21 is 243 + 21 = 264 in a
  // common year. Noon is PM. Non-ASCII literals are copied through unchanged, and NaT prints "NaT"
  // whatever the format.
  const Case cases[] = {
      {at(2024, 3, 5, 14, 7, 9, 123'456'789), "%Y-%m-%d %H:%M:%S.%f", "2024-03-05 14:07:09.123456"},
      {at(2024, 3, 5, 14, 7, 9), "%y %j %b %B %a %A %p %%", "24 065 Mar March Tue Tuesday PM %"},
      {at(2024, 12, 31), "%j %a %A %p", "366 Tue Tuesday AM"},
      {at(2024, 1, 1, 12), "%p", "PM"},
      {at(1969, 12, 31, 12), "%Y %y %j %b %a", "1969 69 365 Dec Wed"},
      {at(1900, 1, 1), "%y %j %A", "00 001 Monday"},
      {at(1677, 9, 21, 1), "%B %A %j", "September Tuesday 264"},
      {at(2262, 4, 11, 23), "%b %a %p", "Apr Fri PM"},
      {at(2024, 3, 5), "%Y\u5e74%m\u6708%d\u65e5", "2024\u5e7403\u670805\u65e5"},
      {at(2024, 3, 5), "", ""},
      {NaT, "%Y-%m-%d", "NaT"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_timestamp(c.t, c.format), c.text) << c.format;
}

TEST(FormatTimestamp, RejectsUnknownDirectives) {
  // An unknown letter after % and a lone trailing % are both format errors, raised even though the
  // timestamp itself is valid.
  EXPECT_THROW(format_timestamp(at(2024, 1, 1), "%Y-%q"), ValueError);
  EXPECT_THROW(format_timestamp(at(2024, 1, 1), "%Y%"), ValueError);
}

// ---- parse_timestamp(text) ------------------------------------------------------------

TEST(ParseTimestamp, ReadsTheUsualForms) {
  struct Case {
    const char* text;
    Timestamp t;
  };
  // Accepted forms: a date with '-' or '/' separators (one-digit month and day allowed) or eight
  // compact digits; an optional time after a single space or an uppercase T, with seconds
  // optional; a fraction of one to nine digits; a fourteen-digit compact date and time;
  // surrounding white space, Unicode included; and "NaT".
  const Case cases[] = {
      {"2024-01-31", at(2024, 1, 31)},
      {"2024/01/31", at(2024, 1, 31)},
      {"20240131", at(2024, 1, 31)},
      {"2024-1-5", at(2024, 1, 5)},
      {"2024/1/5", at(2024, 1, 5)},
      {"2024-01-31 08:05", at(2024, 1, 31, 8, 5)},
      {"2024-01-31T08:05:09", at(2024, 1, 31, 8, 5, 9)},
      {"2024/01/31 8:5:9", at(2024, 1, 31, 8, 5, 9)},
      {"20240131 08:05:09", at(2024, 1, 31, 8, 5, 9)},
      {"20240131T08:05", at(2024, 1, 31, 8, 5)},
      {"2024-01-31 08:05:09.5", at(2024, 1, 31, 8, 5, 9, 500'000'000)},
      {"2024-01-31 08:05:09.123456789", at(2024, 1, 31, 8, 5, 9, 123'456'789)},
      {"20240131080509", at(2024, 1, 31, 8, 5, 9)},
      {"  2024-02-29\t\u3000", at(2024, 2, 29)},
      {"NaT", NaT},
      {" NaT ", NaT},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_timestamp(c.text), c.t) << c.text;
}

TEST(ParseTimestamp, RejectsOtherTextsQuotingThem) {
  // Each rejected text breaks one rule of the accepted forms: mixed separators, compact lengths of
  // 7, 9 or 12 digits, a three-digit field, a two-digit year, an hour alone, a trailing ':' or
  // '.', two spaces, a lowercase t, a ten-digit fraction, or a field or year out of range (2300 is
  // past 2262).
  const char* const texts[] = {
      "",
      "nat",
      "2024",
      "2024-01",
      "2024013",
      "202401311",
      "202401311200",
      "2024-01/31",
      "2024-001-01",
      "24-01-31",
      "2024-01-31x",
      "2024-01-31 08",
      "2024-01-31T08:",
      "2024-01-31 08:05:",
      "2024-01-31  08:05",
      "2024-01-31 08:05:09.",
      "2024-01-31 08:05:09.1234567890",
      "2024-01-31 008:05",
      "2024-01-31t08:05",
      "20240131 080509",
      "2024-13-01",
      "2024-02-30",
      "2023-02-29",
      "2024-01-31 24:00",
      "2024-01-31 23:60",
      "2024-01-31 23:59:60",
      "20241301",
      "2300-01-01",
  };
  for (const char* text : texts) {
    const std::string msg = value_error_of([&] { parse_timestamp(text); });
    // The text is expected in the message inside single quotes.
    EXPECT_NE(msg.find("'" + std::string(text) + "'"), std::string::npos) << msg;
  }
  // A field out of range is named as well.
  EXPECT_NE(value_error_of([] { parse_timestamp("2024-13-01"); }).find("month"), std::string::npos);
}

TEST(ParseTimestamp, ReadsBackWhatFormatTimestampWrites) {
  const Timestamp samples[] = {at(2024, 1, 31),
                               at(2024, 2, 29, 23, 59, 59, 999'999'999),
                               at(1999, 12, 31, 0, 0, 1, 1'000),
                               Timestamp{-1},
                               Timestamp{kMaxNs},
                               Timestamp{kNaTValue + 1},
                               NaT};
  // The samples cover each fraction width, a negative value, both ends of the range and NaT, so
  // any layout that format_timestamp writes must be one that parse_timestamp reads.
  for (Timestamp t : samples) EXPECT_EQ(parse_timestamp(format_timestamp(t)), t) << format_timestamp(t);
}

// ---- parse_timestamp(text, format) ------------------------------------------------------

TEST(Strptime, MatchesAsPythonDoes) {
  struct Case {
    const char* text;
    const char* format;
    Timestamp t;
  };
  // Without separators, "2024131" reads %m as "13", which is not a month, so it takes "1" and %d
  // gets "31". Date fields that are not read default to 1900-01-01. %f pads on the right, so "1"
  // is 100'000'000 ns and "123456" is 123'456'000 ns. 1900 is a common year, so day 366 is
  // 1901-01-01. %y maps 69 to 1969 and 68 to 2068. An empty format matches only empty text.
  const Case cases[] = {
      {"2024-01-31 08:05:09", "%Y-%m-%d %H:%M:%S", at(2024, 1, 31, 8, 5, 9)},
      {"2024-1-5 7:3:2", "%Y-%m-%d %H:%M:%S", at(2024, 1, 5, 7, 3, 2)},
      {"20240131083000", "%Y%m%d%H%M%S", at(2024, 1, 31, 8, 30)},
      // Without separators the two-digit reading of a field is tried first, then one digit.
      {"2024111", "%Y%m%d", at(2024, 11, 1)},
      {"2024131", "%Y%m%d", at(2024, 1, 31)},
      {"202413", "%Y%m%d", at(2024, 1, 3)},
      {"2359591", "%H%M%S%f", at(1900, 1, 1, 23, 59, 59, 100'000'000)},
      {"12:5:7.5", "%H:%M:%S.%f", at(1900, 1, 1, 12, 5, 7, 500'000'000)},
      {"12.123456", "%S.%f", at(1900, 1, 1, 0, 0, 12, 123'456'000)},
      // A blank in the format takes any run of white space, Unicode included.
      {"2024-01-01  12:00", "%Y-%m-%d %H:%M", at(2024, 1, 1, 12)},
      {"2024-01-01\t12:00", "%Y-%m-%d %H:%M", at(2024, 1, 1, 12)},
      {"2024-01-01\u300012:00", "%Y-%m-%d\t%H:%M", at(2024, 1, 1, 12)},
      {" 5", "%d", at(1900, 1, 5)},
      // %j counts on from 1 January, past the end of the year if need be, and wins over %m %d.
      {"2024 060", "%Y %j", at(2024, 2, 29)},
      {"1900 366", "%Y %j", at(1901, 1, 1)},
      {"2024-12-25 060", "%Y-%m-%d %j", at(2024, 2, 29)},
      {"366", "%j", at(1901, 1, 1)},
      {"1677 300", "%Y %j", at(1677, 10, 27)},
      {"69", "%y", at(1969, 1, 1)},
      {"68", "%y", at(2068, 1, 1)},
      // Literals ignore ASCII case.
      {"JAN2024", "jan%Y", at(2024, 1, 1)},
      {"2024-01-31t08:00", "%Y-%m-%dT%H:%M", at(2024, 1, 31, 8)},
      {"5%", "%d%%", at(1900, 1, 5)},
      {"", "", at(1900, 1, 1)},
      {"\u5e742024", "\u5e74%Y", at(2024, 1, 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_timestamp(c.text, c.format), c.t) << '"' << c.text << "\" \"" << c.format << '"';
  }
}

TEST(Strptime, FailsWithPythonsMessages) {
  struct Case {
    const char* text;
    const char* format;
    const char* message;
  };
  // A mismatch quotes both the text and the format; text left over after the format is spent is
  // quoted on its own. %m takes at most two digits ("123" leaves "3"), %f at most six, and "367"
  // is not a day of the year, so %j falls back to "36" and "7" is left. Leading blanks in the text
  // need a blank in the format, and day 000 does not exist.
  const Case cases[] = {
      {"2024-01-0112:00", "%Y-%m-%d %H:%M", "time data '2024-01-0112:00' does not match format '%Y-%m-%d %H:%M'"},
      {"2024-01-31", "%Y-%m-%d %H", "time data '2024-01-31' does not match format '%Y-%m-%d %H'"},
      {"24-01-31", "%Y-%m-%d", "time data '24-01-31' does not match format '%Y-%m-%d'"},
      {"  5", "%d", "time data '  5' does not match format '%d'"},
      {"000", "%j", "time data '000' does not match format '%j'"},
      {"2024 1 1", "%Y%m%d", "time data '2024 1 1' does not match format '%Y%m%d'"},
      {"2024-01-01 12:00x", "%Y-%m-%d %H:%M", "unconverted data remains: x"},
      {"123", "%m", "unconverted data remains: 3"},
      {"367", "%j", "unconverted data remains: 7"},
      {"12.1234567", "%S.%f", "unconverted data remains: 7"},
      {"x", "", "unconverted data remains: x"},
      {"2024", "%Y%q", "'q' is a bad directive in format '%Y%q'"},
      {"2024", "%Y%", "stray % in format '%Y%'"},
  };
  for (const Case& c : cases) {
    // Compares the whole message, not a substring.
    EXPECT_EQ(value_error_of([&] { parse_timestamp(c.text, c.format); }), c.message);
  }
}

TEST(Strptime, ValidatesTheFieldsItRead) {
  struct Case {
    const char* text;
    const char* format;
    const char* field;
  };
  // Fields are range-checked after matching, so "61" passes %S but fails as a second, and year
  // 7774 is read and then rejected as outside the representable range.
  const Case cases[] = {
      {"2024-02-30", "%Y-%m-%d", "day"},
      {"02-29", "%m-%d", "day"},  // the default year 1900 is not a leap year
      {"61", "%S", "second"},
      {"2300", "%Y", "year"},
      {"7774 097", "%Y %j", "year"},
  };
  for (const Case& c : cases) {
    const std::string msg = value_error_of([&] { parse_timestamp(c.text, c.format); });
    EXPECT_NE(msg.find(c.field), std::string::npos) << msg;
  }
}

// ---- durations ----------------------------------------------------------------------------

TEST(ParseDuration, ReadsUnitsClocksAndDays) {
  struct Case {
    const char* text;
    std::int64_t ns;
  };
  // Unit spellings differ in case and length, and a bare unit means one of it. Components add up,
  // fractions truncate toward zero (1.9ns is 1), and a leading sign covers every unit component
  // that follows it ("-2 days 1h" is -26 h). A clock part allows hours past 23, so "25:00:00" is
  // 25 h. "-1 days +23:59:00" is -24 h + 23 h 59 min = -1 min. The last two cases are INT64_MAX
  // and INT64_MIN + 1 nanoseconds.
  const Case cases[] = {
      {"1ns", 1},
      {"1us", kNanosPerMicro},
      {"1ms", kNanosPerMilli},
      {"1s", kNanosPerSecond},
      {"2S", 2 * kNanosPerSecond},
      {"3sec", 3 * kNanosPerSecond},
      {"5min", 5 * kNanosPerMinute},
      {"15T", 15 * kNanosPerMinute},
      {"1h", kNanosPerHour},
      {"2H", 2 * kNanosPerHour},
      {"1D", kNanosPerDay},
      {"1d", kNanosPerDay},
      {"1day", kNanosPerDay},
      {"2 days", 2 * kNanosPerDay},
      {"min", kNanosPerMinute},
      {"H", kNanosPerHour},
      {"1h30min", 90 * kNanosPerMinute},
      {"1D2H3T4S5ms6us7ns", kNanosPerDay + 2 * kNanosPerHour + 3 * kNanosPerMinute + 4 * kNanosPerSecond +
                                5 * kNanosPerMilli + 6 * kNanosPerMicro + 7},
      {" 1 h 30 min ", 90 * kNanosPerMinute},
      {"1.5h", 90 * kNanosPerMinute},
      {".5s", 500 * kNanosPerMilli},
      {"0.1s", 100 * kNanosPerMilli},
      {"1.9ns", 1},
      {"0.000000000000000000001D", 0},
      {"-1h30min", -90 * kNanosPerMinute},
      {"-1.5s", -1500 * kNanosPerMilli},
      {"+2h", 2 * kNanosPerHour},
      {"00:01:00", kNanosPerMinute},
      {"-00:01:00", -kNanosPerMinute},
      {"25:00:00", 25 * kNanosPerHour},
      {"00:00:01.5", 1500 * kNanosPerMilli},
      {"1 days 02:00:00", 26 * kNanosPerHour},
      {"1 days 00:00:00.000000001", kNanosPerDay + 1},
      // The sign of the days does not reach the clock part.
      {"-1 days +23:59:00", -kNanosPerMinute},
      {"-1 days 23:59:00", -kNanosPerMinute},
      {"-2 days 1h", -(2 * kNanosPerDay + kNanosPerHour)},
      {"106751 days 23:47:16.854775807", kMaxNs},
      {"-106752 days +00:12:43.145224193", kNaTValue + 1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_duration(c.text).ns, c.ns) << c.text;
  EXPECT_TRUE(parse_duration("NaT").is_nat());
}

TEST(ParseDuration, RejectsOtherTextsQuotingThem) {
  // Rejections include a number without a unit, "hours" (while "days" is accepted), an exponent, a
  // unit before its number, a second sign inside the text, a clock with two fields, minutes or
  // seconds of 60, a ten-digit fraction, a signed clock after positive days, text after the clock,
  // and values beyond the int64 range ("106752 days" and the twenty-digit ns count).
  const char* const texts[] = {"",
                               "-",
                               "1",
                               "1.5",
                               "1x",
                               "1 hours",
                               "1e3s",
                               "h1",
                               ".h",
                               "1.2.3h",
                               "--1h",
                               "1h-30min",
                               "1h 1 days 02:00:00",
                               "1:30",
                               "00:60:00",
                               "00:00:60",
                               "00:00:01.",
                               "00:00:01.0000000001",
                               "1 days -01:00:00",
                               "1 days 02:00:00 1h",
                               "106752 days",
                               "99999999999999999999ns",
                               "nat"};
  for (const char* text : texts) {
    const std::string msg = value_error_of([&] { parse_duration(text); });
    // As with timestamps, the text is expected quoted in the message.
    EXPECT_NE(msg.find("'" + std::string(text) + "'"), std::string::npos) << msg;
  }
}

TEST(FormatDuration, WritesDaysAndANonNegativeClock) {
  struct Case {
    Duration d;
    const char* text;
  };
  // Negative durations take the floor of the day count and keep the clock non-negative: -49 h
  // becomes -3 days plus 23 h, since -72 + 23 = -49. The fraction follows the same
  // six-or-nine-digit rule as timestamps.
  const Case cases[] = {
      {Duration{0}, "0 days 00:00:00"},
      {Duration::minutes(1), "0 days 00:01:00"},
      {Duration::hours(26), "1 days 02:00:00"},
      {Duration::days(10), "10 days 00:00:00"},
      {Duration::minutes(-1), "-1 days +23:59:00"},
      {Duration::days(-1), "-1 days +00:00:00"},
      {Duration::hours(-49), "-3 days +23:00:00"},
      {Duration{-1}, "-1 days +23:59:59.999999999"},
      {Duration{1'500'000'000}, "0 days 00:00:01.500000"},
      {Duration{1'000}, "0 days 00:00:00.000001"},
      {Duration{1}, "0 days 00:00:00.000000001"},
      {Duration{kMaxNs}, "106751 days 23:47:16.854775807"},
      {Duration::NaT(), "NaT"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_duration(c.d), c.text);
}

TEST(FormatDuration, ParseDurationReadsItBack) {
  const Duration samples[] = {Duration{0},      Duration::minutes(-1),   Duration::hours(-49),
                              Duration{-1},     Duration{1'234},         Duration::days(400) + Duration{5},
                              Duration{kMaxNs}, Duration{kNaTValue + 1}, Duration::NaT()};
  // The samples include negative values, whose "-N days +clock" form must parse back to the same
  // count, both ends of the range and NaT.
  for (Duration d : samples) EXPECT_EQ(parse_duration(format_duration(d)), d) << format_duration(d);
}

// ---- DateLike and now() ---------------------------------------------------------------------

Timestamp take(DateLike d) { return d.timestamp(); }

// A DateLike is built from a Timestamp, a std::chrono year_month_day, or text as a C string,
// std::string or string_view; the text is read in the forms parse_timestamp accepts. A malformed
// text or an impossible chrono date throws ValueError.
TEST(DateLike, TakesAnyFormOfADate) {
  using namespace std::chrono;
  const Timestamp expected = at(2024, 1, 31);
  const std::string text = "20240131";
  EXPECT_EQ(take(expected), expected);
  EXPECT_EQ(take(year{2024} / January / 31), expected);
  EXPECT_EQ(take("2024-01-31"), expected);
  EXPECT_EQ(take(text), expected);
  EXPECT_EQ(take(std::string_view("2024/01/31")), expected);
  EXPECT_EQ(take("2024-01-31 08:00"), at(2024, 1, 31, 8));
  EXPECT_TRUE(take(NaT).is_nat());
  EXPECT_THROW(take("31/01/2024"), ValueError);
  EXPECT_THROW(take(year{2023} / February / 29), ValueError);
  // These asserts require that a DateLike passed by value is no larger than a Timestamp and needs
  // no copy logic.
  static_assert(std::is_trivially_copyable_v<DateLike>);
  static_assert(sizeof(DateLike) == sizeof(Timestamp));
}

TEST(TimestampNow, IsTheUtcClockShiftedByAWholeTimeZoneOffset) {
  using namespace std::chrono;
  const Timestamp local = Timestamp::now();
  // Read right after now(); the gap between the two reads is what the one-second tolerance below
  // absorbs.
  const std::int64_t utc = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  ASSERT_FALSE(local.is_nat());
  // Zone offsets are whole quarter hours and within 14 hours of UTC.
  constexpr std::int64_t kQuarter = 15 * kNanosPerMinute;
  const std::int64_t offset = local.ns - utc;
  // Adding or subtracting half a quarter before the division, which truncates toward zero, rounds
  // to the nearest quarter hour. For example, an offset of +5 h 30 min plus 2 ms rounds to +5 h 30
  // min, leaving a 2 ms residue.
  const std::int64_t rounded = (offset >= 0 ? offset + kQuarter / 2 : offset - kQuarter / 2) / kQuarter * kQuarter;
  EXPECT_LE(std::abs(rounded), 14 * kNanosPerHour);
  EXPECT_LT(std::abs(offset - rounded), kNanosPerSecond);
}

TEST(Timestamp, CivilRoundTripAtBothEndsOfTheRange) {
  const CivilTime first{1677, 9, 21, 0, 12, 43, 145224193};
  const CivilTime last{2262, 4, 11, 23, 47, 16, 854775807};
  // The first civil time maps to INT64_MIN + 1 because INT64_MIN itself is NaT.
  EXPECT_EQ(Timestamp::from_civil(first).ns, std::numeric_limits<std::int64_t>::min() + 1);
  EXPECT_EQ(Timestamp::from_civil(last).ns, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Timestamp::from_civil(first).civil(), first);
  EXPECT_EQ(Timestamp::from_civil(last).civil(), last);
  const CivilTime before_epoch{1969, 12, 31, 23, 59, 59, 999999999};
  // One nanosecond before the epoch checks that conversion floors into the previous day rather
  // than truncating toward zero.
  EXPECT_EQ(Timestamp::from_civil(before_epoch).ns, -1);
  EXPECT_EQ(Timestamp{-1}.civil(), before_epoch);
}

TEST(Timestamp, FloorDayAtBothEndsOfTheRange) {
  // floor_day rounds down, so -1 ns goes to the start of 1969-12-31, one whole day before the
  // epoch.
  EXPECT_EQ(Timestamp{-1}.floor_day().ns, -kNanosPerDay);
  // Midnight of the first representable day lies before the range.
  EXPECT_TRUE(Timestamp{std::numeric_limits<std::int64_t>::min() + 1}.floor_day().is_nat());
  // At the top of the range, midnight of the same day is still representable, so no NaT results.
  EXPECT_EQ(Timestamp{std::numeric_limits<std::int64_t>::max()}.floor_day().civil(),
            (CivilTime{2262, 4, 11, 0, 0, 0, 0}));
  // NaT passes through floor_day unchanged.
  EXPECT_TRUE(Timestamp::NaT().floor_day().is_nat());
}

}  // namespace
}  // namespace tessera
