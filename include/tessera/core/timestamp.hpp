#pragma once
/// \file
/// Naive local date-times and durations held as 64-bit nanosecond counts.
///
/// A `Timestamp` is a wall-clock date-time without a time zone: nanoseconds
/// since 1970-01-01 00:00 of the same (unspecified) local clock. `Duration` is a
/// signed span of nanoseconds. Both use the smallest int64 as their missing
/// value (`NaT`, "not a time"); arithmetic with a missing operand gives a
/// missing result. Calendar arithmetic is proleptic Gregorian.

#include <chrono>
#include <compare>
#include <cstdint>
#include <limits>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// Raw value of a missing timestamp or duration.
inline constexpr std::int64_t kNaTValue = std::numeric_limits<std::int64_t>::min();

inline constexpr std::int64_t kNanosPerMicro = 1'000;
inline constexpr std::int64_t kNanosPerMilli = 1'000'000;
inline constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr std::int64_t kNanosPerMinute = 60 * kNanosPerSecond;
inline constexpr std::int64_t kNanosPerHour = 60 * kNanosPerMinute;
inline constexpr std::int64_t kNanosPerDay = 24 * kNanosPerHour;

/// Seconds in a minute.
inline constexpr std::int64_t kSecondsPerMinute = 60;
/// Seconds in an hour.
inline constexpr std::int64_t kSecondsPerHour = 60 * kSecondsPerMinute;
/// Seconds in a day.
inline constexpr std::int64_t kSecondsPerDay = 24 * kSecondsPerHour;

/// A signed span of time in nanoseconds; `Duration::NaT()` is missing.
struct Duration {
  std::int64_t ns = 0;

  static constexpr Duration NaT() noexcept { return {kNaTValue}; }
  static constexpr Duration nanoseconds(std::int64_t n) noexcept { return {n}; }
  static constexpr Duration seconds(std::int64_t n) noexcept { return {n * kNanosPerSecond}; }
  static constexpr Duration minutes(std::int64_t n) noexcept { return {n * kNanosPerMinute}; }
  static constexpr Duration hours(std::int64_t n) noexcept { return {n * kNanosPerHour}; }
  static constexpr Duration days(std::int64_t n) noexcept { return {n * kNanosPerDay}; }

  constexpr bool is_nat() const noexcept { return ns == kNaTValue; }
  /// Length in seconds as a real number (NaN when missing).
  constexpr double total_seconds() const noexcept {
    return is_nat() ? std::numeric_limits<double>::quiet_NaN()
                    : static_cast<double>(ns) / static_cast<double>(kNanosPerSecond);
  }

  friend constexpr bool operator==(Duration, Duration) noexcept = default;
  friend constexpr auto operator<=>(Duration, Duration) noexcept = default;
  friend constexpr Duration operator+(Duration a, Duration b) noexcept {
    return (a.is_nat() || b.is_nat()) ? NaT() : Duration{a.ns + b.ns};
  }
  friend constexpr Duration operator-(Duration a, Duration b) noexcept {
    return (a.is_nat() || b.is_nat()) ? NaT() : Duration{a.ns - b.ns};
  }
  friend constexpr Duration operator*(Duration a, std::int64_t k) noexcept {
    return a.is_nat() ? NaT() : Duration{a.ns * k};
  }
  friend constexpr Duration operator-(Duration a) noexcept { return a.is_nat() ? a : Duration{-a.ns}; }
};

/// Calendar fields of a timestamp. `nanosecond` is the fraction of the second.
struct CivilTime {
  int year = 1970;
  int month = 1;   ///< 1..12
  int day = 1;     ///< 1..31
  int hour = 0;    ///< 0..23
  int minute = 0;  ///< 0..59
  int second = 0;  ///< 0..59
  int nanosecond = 0;

  friend constexpr bool operator==(const CivilTime&, const CivilTime&) = default;
};

/// Days since 1970-01-01 of a proleptic Gregorian date (no range checks).
constexpr std::int64_t days_from_civil(int year, int month, int day) noexcept {
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

/// True for leap years of the Gregorian calendar.
constexpr bool is_leap_year(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

/// Number of days of `month` (1..12) in `year`.
constexpr int days_in_month(int year, int month) noexcept {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

/// A naive local date-time in nanoseconds since 1970-01-01 00:00; `Timestamp::NaT()` is missing.
/// Representable: 1677-09-21 00:12:43.145224193 to 2262-04-11 23:47:16.854775807.
/// The comparison operators compare the raw counts, so NaT orders first; table
/// sorts put missing times last themselves.
struct Timestamp {
  std::int64_t ns = 0;

  static constexpr Timestamp NaT() noexcept { return {kNaTValue}; }
  /// The timestamp of the given calendar fields; fields are not range-checked
  /// here (use `make_timestamp` for checked construction).
  static constexpr Timestamp from_civil(const CivilTime& c) noexcept {
    const std::int64_t days = days_from_civil(c.year, c.month, c.day);
    const std::int64_t time_of_day =
        c.hour * kNanosPerHour + c.minute * kNanosPerMinute + c.second * kNanosPerSecond + c.nanosecond;
    // On the first representable day the midnight itself is out of range:
    // add the time of day to the day after, less a day.
    return {days < 0 ? (days + 1) * kNanosPerDay + (time_of_day - kNanosPerDay) : days * kNanosPerDay + time_of_day};
  }
  /// Midnight of a calendar date.
  static constexpr Timestamp from_date(int year, int month, int day) noexcept {
    return {days_from_civil(year, month, day) * kNanosPerDay};
  }
  /// The current local wall-clock time.
  TESSERA_CORE_API static Timestamp now();

  constexpr bool is_nat() const noexcept { return ns == kNaTValue; }
  /// Calendar fields (undefined for NaT).
  constexpr CivilTime civil() const noexcept {
    std::int64_t days = ns / kNanosPerDay;
    std::int64_t rem = ns % kNanosPerDay;
    if (rem < 0) {
      rem += kNanosPerDay;
      --days;
    }
    // Inverse of days_from_civil.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    CivilTime c;
    c.year = static_cast<int>(y);
    c.month = static_cast<int>(m);
    c.day = static_cast<int>(d);
    c.hour = static_cast<int>(rem / kNanosPerHour);
    c.minute = static_cast<int>(rem / kNanosPerMinute % 60);
    c.second = static_cast<int>(rem / kNanosPerSecond % 60);
    c.nanosecond = static_cast<int>(rem % kNanosPerSecond);
    return c;
  }
  /// Midnight of the same day (NaT stays NaT). On the first representable
  /// day (1677-09-21) midnight itself is out of range, which gives NaT.
  constexpr Timestamp floor_day() const noexcept {
    if (is_nat()) return *this;
    std::int64_t rem = ns % kNanosPerDay;
    if (rem < 0) rem += kNanosPerDay;
    std::int64_t floor = 0;
    if (__builtin_sub_overflow(ns, rem, &floor) || floor == kNaTValue) return NaT();
    return {floor};
  }

  friend constexpr bool operator==(Timestamp, Timestamp) noexcept = default;
  // NOLINTNEXTLINE(modernize-use-nullptr): clang-tidy 14 misreads a defaulted <=>
  friend constexpr auto operator<=>(Timestamp, Timestamp) noexcept = default;
  friend constexpr Timestamp operator+(Timestamp t, Duration d) noexcept {
    return (t.is_nat() || d.is_nat()) ? NaT() : Timestamp{t.ns + d.ns};
  }
  friend constexpr Timestamp operator-(Timestamp t, Duration d) noexcept {
    return (t.is_nat() || d.is_nat()) ? NaT() : Timestamp{t.ns - d.ns};
  }
  friend constexpr Duration operator-(Timestamp a, Timestamp b) noexcept {
    return (a.is_nat() || b.is_nat()) ? Duration::NaT() : Duration{a.ns - b.ns};
  }
};

/// The missing timestamp.
inline constexpr Timestamp NaT = Timestamp::NaT();

}  // namespace tessera
