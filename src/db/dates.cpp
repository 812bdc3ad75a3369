// Julian day numbers: the date representation of the embedded database.

#include <cmath>
#include <cstdint>

#include "tessera/db.hpp"

namespace tessera::db {

namespace {
constexpr double kUnixEpochJulianDay = 2440587.5;  // 1970-01-01 00:00
constexpr std::int64_t kMillisPerDay = 86'400'000;
}  // namespace

double julian_day(Timestamp t) noexcept {
  if (t.is_nat()) return std::nan("");
  // Whole days and the fraction apart, so the day count stays exact.
  std::int64_t days = t.ns / kNanosPerDay;
  std::int64_t rem = t.ns % kNanosPerDay;
  if (rem < 0) {
    rem += kNanosPerDay;
    --days;
  }
  return (static_cast<double>(days) + kUnixEpochJulianDay) +
         static_cast<double>(rem) / static_cast<double>(kNanosPerDay);
}

Timestamp timestamp_from_julian_day(double jd) noexcept {
  if (!std::isfinite(jd)) return NaT;
  const double offset = jd - kUnixEpochJulianDay;
  const double whole = std::floor(offset);
  // Timestamp covers about +-106751 days around 1970.
  if (whole < -106'700.0 || whole > 106'700.0) return NaT;
  const auto days = static_cast<std::int64_t>(whole);
  const auto millis = static_cast<std::int64_t>(std::llround((offset - whole) * static_cast<double>(kMillisPerDay)));
  return Timestamp{days * kNanosPerDay + millis * kNanosPerMilli};
}

}  // namespace tessera::db
