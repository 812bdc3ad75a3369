// Sample-rate ids as stored values write them, and interval texts.

#include "tessera/core/observation.hpp"

#include <limits>

#include "tessera/core/text.hpp"

namespace tessera {

namespace {

struct IntervalUnit {
  std::string_view name;
  std::int64_t ns;
};

// "H" is the hour as the usual data-frame library spells it in bin widths.
constexpr IntervalUnit kIntervalUnits[] = {
    {"s", kNanosPerSecond}, {"min", kNanosPerMinute}, {"h", kNanosPerHour}, {"H", kNanosPerHour}, {"D", kNanosPerDay},
};

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

std::string normalize_sample_rate_id(std::string_view value_text) {
  std::string_view text = strip_whitespace(value_text);
  text = text.substr(0, text.find('.'));
  std::string id(text);
  if (id.size() < kSampleRateIdWidth) {
    // Zeros go after a sign, as str.zfill puts them.
    const std::size_t at = !id.empty() && (id[0] == '+' || id[0] == '-') ? 1 : 0;
    id.insert(at, kSampleRateIdWidth - id.size(), '0');
  }
  return id;
}

std::optional<Duration> parse_interval(std::string_view text) noexcept {
  std::size_t i = 0;
  std::int64_t count = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    const int digit = text[i] - '0';
    if (count > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    count = count * 10 + digit;
  }
  if (i == 0) count = 1;
  const std::string_view unit = text.substr(i);
  for (const IntervalUnit& u : kIntervalUnits) {
    if (u.name != unit) continue;
    if (count < 1 || count > std::numeric_limits<std::int64_t>::max() / u.ns) return std::nullopt;
    return Duration{count * u.ns};
  }
  return std::nullopt;
}

}  // namespace tessera
