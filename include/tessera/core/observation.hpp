#pragma once
/// \file
/// The observation vocabulary every module shares: the column names of the
/// observation table, the network's four sample rates, and interval texts
/// (grid steps and bin widths such as "s", "15min", "1D").

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tessera/core/timestamp.hpp"
#include "tessera/visibility/core.hpp"

namespace tessera {

/// Column names of the observation table (always upper case).
namespace columns {

/// Time of a line row's first sample; in sample form the name of the row index.
inline constexpr std::string_view kStartDate = "STARTDATE";
/// The samples: a text of blank-separated numbers in line form, float32 per sample in sample form.
inline constexpr std::string_view kObsValue = "OBSVALUE";
/// Station identifier (text).
inline constexpr std::string_view kStationId = "STATIONID";
/// Measuring-point identifier within the station (text).
inline constexpr std::string_view kPointId = "POINTID";
/// Observation item identifier (text); its first character is the discipline digit.
inline constexpr std::string_view kItemId = "ITEMID";
/// Optional: the sample-rate identifier of the row (see `SampleRate::id`), as stored.
inline constexpr std::string_view kSampleRate = "SAMPLERATE";

/// The key of one series: station, measuring point, item, in this order.
inline constexpr std::array<std::string_view, 3> kSeriesKey = {kStationId, kPointId, kItemId};

}  // namespace columns

/// One of the network's sample rates.
struct SampleRate {
  std::string_view id;           ///< identifier in data-table names and in SAMPLERATE: "02", "01", "60", "90"
  std::int64_t seconds;          ///< seconds per sample
  std::int64_t samples_per_day;  ///< samples in one day: kSecondsPerDay / seconds
  std::string_view step;         ///< the interval text of one sample, used as grid step: "s", "min", "h", "D"

  /// Time between two samples.
  constexpr Duration interval() const noexcept { return Duration::seconds(seconds); }
};

/// Second values: id "02" (the finer rate has the larger id), 1 s, 86400 a day, step "s".
inline constexpr SampleRate kSecondRate{"02", 1, kSecondsPerDay, "s"};
/// Minute values: id "01", 60 s, 1440 a day, step "min".
inline constexpr SampleRate kMinuteRate{"01", kSecondsPerMinute, kSecondsPerDay / kSecondsPerMinute, "min"};
/// Hourly values: id "60", 3600 s, 24 a day, step "h".
inline constexpr SampleRate kHourRate{"60", kSecondsPerHour, kSecondsPerDay / kSecondsPerHour, "h"};
/// Daily values: id "90", 86400 s, 1 a day, step "D".
inline constexpr SampleRate kDayRate{"90", kSecondsPerDay, 1, "D"};

/// The four rates, finest first.
inline constexpr std::array<SampleRate, 4> kSampleRates = {kSecondRate, kMinuteRate, kHourRate, kDayRate};

/// The rate whose id is exactly `id` ("01"; "1" is not an id); nullopt for any other text.
constexpr std::optional<SampleRate> sample_rate_by_id(std::string_view id) noexcept {
  for (const SampleRate& r : kSampleRates) {
    if (r.id == id) return r;
  }
  return std::nullopt;
}

/// Width of a normalised sample-rate id.
inline constexpr std::size_t kSampleRateIdWidth = 2;

/// The sample-rate id written in a SAMPLERATE value's text, as stored values
/// are read: surrounding white space removed, cut at the first '.', then
/// zero-filled to two characters after any sign (as Python's `str.zfill(2)`).
/// So "1", " 1.0 ", "01" all give "01", "90" stays "90", "5" gives "05" (no
/// rate). The result is an id only if `sample_rate_by_id` knows it.
TESSERA_CORE_API std::string normalize_sample_rate_id(std::string_view value_text);

/// The length of an interval text: an optional count of decimal digits (1 when
/// left out) and a unit, "s" (second), "min" (minute), "h" or "H" (hour) or "D"
/// (day), nothing else around them: "s", "15min", "7h", "1D". nullopt for any
/// other text, for a count of 0, and for a length beyond the int64 nanosecond
/// range. Does not allocate.
TESSERA_CORE_API std::optional<Duration> parse_interval(std::string_view text) noexcept;

}  // namespace tessera
