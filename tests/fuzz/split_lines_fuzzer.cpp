// `split_lines` on arbitrary line rows, against a plain model: each row gives
// one sample per blank-separated token of its stripped text, token k at k
// units after the row's start, its value the token read as a decimal; the
// samples sorted by time, equal times in row order. Daily data keeps one row
// per line, its whole text one number.
//
// Input: byte 0 picks the interval, byte 1 the era of the starts (one near
// the end of the representable range), then rows separated by line feeds:
// each row's first byte is its start offset in units (0xFF: the value is
// absent), the rest its text.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "tessera/cleaning.hpp"
#include "tessera/core/column.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/text.hpp"
#include "tessera/core/timestamp.hpp"

namespace {

using tessera::Timestamp;

constexpr std::int64_t kIntervals[] = {1, 60, 3600, 300, 86400};
constexpr std::size_t kMaxRows = 64;
constexpr std::uint8_t kAbsent = 0xFF;

struct Sample {
  Timestamp time;
  float value;
  std::int64_t row;
};

bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

Timestamp era(std::uint8_t choice) {
  switch (choice % 4) {
    case 0: return Timestamp::from_date(2024, 1, 1);
    case 1: return Timestamp{std::numeric_limits<std::int64_t>::max() - 300 * tessera::kNanosPerSecond};
    case 2: return Timestamp::from_date(1677, 9, 22);
    default: return Timestamp::from_date(1970, 1, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The library's logging sets up a log directory under HOME on first use: keep it out of the user's.
  static char home[] = "/tmp/tessera-fuzz-XXXXXX";
  if (mkdtemp(home) == nullptr || setenv("HOME", home, 1) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int64_t interval = kIntervals[data[0] % std::size(kIntervals)];
  const bool daily = interval > 3600;
  const std::int64_t unit = interval == 1      ? tessera::kNanosPerSecond
                            : interval == 3600 ? tessera::kNanosPerHour
                            : daily            ? tessera::kNanosPerDay
                                               : tessera::kNanosPerMinute;
  const Timestamp base = era(data[1]);

  std::vector<Timestamp> starts;
  std::vector<std::optional<std::string>> texts;
  std::vector<std::int64_t> rows;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  while (!rest.empty() && starts.size() < kMaxRows) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    const auto offset = static_cast<std::uint8_t>(line[0]);
    std::int64_t start = 0;
    if (__builtin_mul_overflow(std::int64_t{offset % 128}, unit, &start) ||
        __builtin_add_overflow(base.ns, start, &start)) {
      continue;
    }
    rows.push_back(static_cast<std::int64_t>(starts.size()));
    starts.push_back(Timestamp{start});
    texts.push_back(offset == kAbsent ? std::nullopt : std::optional<std::string>(line.substr(1)));
  }

  // The model.
  std::vector<Sample> expected;
  bool overflows = false;
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const auto row = static_cast<std::int64_t>(r);
    if (!texts[r]) {
      expected.push_back({daily ? starts[r] : tessera::NaT, std::numeric_limits<float>::quiet_NaN(), row});
      continue;
    }
    const std::string_view text = tessera::strip_whitespace(*texts[r]);
    if (daily) {
      expected.push_back({starts[r], tessera::parse_decimal_f32(text), row});
      continue;
    }
    std::size_t k = 0;
    for (std::size_t from = 0;; ++k) {
      const auto blank = text.find(' ', from);
      const std::string_view token = text.substr(from, blank == std::string_view::npos ? blank : blank - from);
      std::int64_t at = 0;
      if (__builtin_mul_overflow(static_cast<std::int64_t>(k), unit, &at) ||
          __builtin_add_overflow(starts[r].ns, at, &at)) {
        overflows = true;
        break;
      }
      expected.push_back({Timestamp{at}, tessera::parse_decimal_f32(token), row});
      if (blank == std::string_view::npos) break;
      from = blank + 1;
    }
  }
  std::stable_sort(expected.begin(), expected.end(), [](const Sample& a, const Sample& b) {
    if (a.time.is_nat() || b.time.is_nat()) return !a.time.is_nat() && b.time.is_nat();
    return a.time < b.time;
  });

  tessera::Table df;
  df.set_column("STARTDATE", tessera::Column(starts));
  df.set_column("ROW", tessera::Column(rows));
  df.set_column("OBSVALUE", tessera::Column(tessera::StringColumn(texts)));
  tessera::Table out;
  try {
    out = tessera::cleaning::split_lines(std::as_const(df), static_cast<double>(interval));
  } catch (const tessera::ValueError& e) {
    FUZZ_CHECK(overflows, e.what());
    return 0;
  }
  FUZZ_CHECK(!overflows, "samples past the last representable time were made");
  FUZZ_CHECK(out.num_rows() == expected.size(), "not one sample per token");
  const std::vector<Timestamp>& times = out.time_index();
  const tessera::Column& values = out.column("OBSVALUE");
  const tessera::Column& row = out.column("ROW");
  FUZZ_CHECK(values.dtype() == tessera::DType::float32, "OBSVALUE is not float32");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_CHECK(times[i] == expected[i].time, "sample " + std::to_string(i) + " has another time");
    FUZZ_CHECK(row.number_at(i) == static_cast<double>(expected[i].row),
               "sample " + std::to_string(i) + " comes from another row");
    FUZZ_CHECK(same_value(values.f32()[i], expected[i].value), "sample " + std::to_string(i) + " has another value");
  }
  return 0;
}
