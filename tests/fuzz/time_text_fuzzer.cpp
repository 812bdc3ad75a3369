// Timestamp, duration and interval texts: what reads back writes back to the
// same value, an interval text is a duration text of the same length, and the
// only failure is ValueError.
//
// Input: a first byte choosing the reader, then the text; for the strptime-like
// reader the text is "<format>\n<text>".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/time_text.hpp"

namespace {

using tessera::Duration;
using tessera::Timestamp;

void check_timestamp(std::string_view text) {
  Timestamp t;
  try {
    t = tessera::parse_timestamp(text);
  } catch (const tessera::ValueError&) {
    return;
  }
  const std::string written = tessera::format_timestamp(t);
  FUZZ_CHECK(tessera::parse_timestamp(written) == t, written);
}

void check_format(std::string_view input) {
  const auto newline = input.find('\n');
  if (newline == std::string_view::npos) return;
  const std::string_view format = input.substr(0, newline);
  const std::string_view text = input.substr(newline + 1);
  try {
    (void)tessera::format_timestamp(Timestamp::from_date(2024, 2, 29), format);
  } catch (const tessera::ValueError&) {
  }
  Timestamp t;
  try {
    t = tessera::parse_timestamp(text, format);
  } catch (const tessera::ValueError&) {
    return;
  }
  // Written by the same format, the time reads back; a two-digit year names
  // its century by a window, so it need not.
  if (format.find("%y") != std::string_view::npos) return;
  const std::string written = tessera::format_timestamp(t, format);
  try {
    FUZZ_CHECK(tessera::parse_timestamp(written, format) == t, written);
  } catch (const tessera::ValueError& e) {
    FUZZ_CHECK(false, std::string(e.what()) + " on " + written);
  }
}

void check_duration(std::string_view text) {
  Duration d;
  try {
    d = tessera::parse_duration(text);
  } catch (const tessera::ValueError&) {
    return;
  }
  const std::string written = tessera::format_duration(d);
  FUZZ_CHECK(tessera::parse_duration(written) == d, written);
}

void check_interval(std::string_view text) {
  const auto interval = tessera::parse_interval(text);
  if (!interval) return;
  FUZZ_CHECK(interval->ns > 0, "an interval that is not positive");
  Duration d;
  try {
    d = tessera::parse_duration(text);
  } catch (const tessera::ValueError& e) {
    FUZZ_CHECK(false, e.what());
  }
  FUZZ_CHECK(d == *interval, "the interval and the duration of the same text differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: check_timestamp(text); break;
    case 1: check_format(text); break;
    case 2: check_duration(text); break;
    default: check_interval(text); break;
  }
  return 0;
}
