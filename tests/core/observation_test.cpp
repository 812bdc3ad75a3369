/*
 * Checks the sample-rate table and interval parsing. Each rate looked up by its exact id must
 * agree with its seconds, samples per day and grid step, and that step, parsed as an interval,
 * must equal one sample. Stored rate values of any spelling reduce to two-character ids. Interval
 * texts take an optional positive count followed by one of the units s, min, h/H or D.
 */
#include "tessera/core/observation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tessera {
namespace {

TEST(SampleRates, IdsSecondsSamplesPerDayAndStepsAgree) {
  struct Case {
    const char* id;
    std::int64_t seconds;
    std::int64_t per_day;
    const char* step;
  };
  // Listed finest to coarsest, the same order as kSampleRates, because the loop pairs case i with
  // entry i. In each row seconds times samples per day is 86400, for example 60 × 1440 for "01".
  const Case cases[] = {{"02", 1, 86400, "s"}, {"01", 60, 1440, "min"}, {"60", 3600, 24, "h"}, {"90", 86400, 1, "D"}};
  ASSERT_EQ(kSampleRates.size(), std::size(cases));
  for (std::size_t i = 0; i < kSampleRates.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.id);
    const std::optional<SampleRate> rate = sample_rate_by_id(c.id);
    ASSERT_TRUE(rate);
    EXPECT_EQ(rate->id, kSampleRates[i].id);  // finest first
    EXPECT_EQ(rate->seconds, c.seconds);
    EXPECT_EQ(rate->samples_per_day, c.per_day);
    EXPECT_EQ(rate->step, c.step);
    // The grid step is one sample long.
    EXPECT_EQ(parse_interval(rate->step), rate->interval());
    // Comparing against a Duration built from the seconds as well means a step text and a seconds
    // value that disagree fail one of the two checks.
    EXPECT_EQ(rate->interval(), Duration::seconds(c.seconds));
  }
  // Ids are exact texts: the short ones keep their leading zero.
  for (const char* other : {"1", "2", "9", "90.0", " 01", "03", ""}) {
    // The lookup does no trimming or numeric reading: "90.0" and " 01" are rejected here, although
    // normalize_sample_rate_id below maps them to valid ids.
    EXPECT_FALSE(sample_rate_by_id(other)) << '"' << other << '"';
  }
}

TEST(SampleRates, StoredValuesNormaliseToTwoCharacterIds) {
  struct Case {
    const char* stored;
    const char* id;
  };
  // The cases show whitespace trimmed, a fractional part dropped and the rest left-padded with
  // zero to two characters: "5" gives "05", "" and ".5" give "00", "-" gives "-0", while a longer
  // whole part such as "123" passes through unchanged.
  const Case cases[] = {
      {"1", "01"}, {"01", "01"},   {"1.0", "01"}, {" 2 ", "02"}, {"60", "60"}, {"90.0", "90"},  {"5", "05"},
      {"", "00"},  {"123", "123"}, {".5", "00"},  {"-1", "-1"},  {"-", "-0"},  {"\t7\n", "07"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_sample_rate_id(c.stored), c.id) << '"' << c.stored << '"';
  }
}

TEST(IntervalText, CountAndUnit) {
  struct Case {
    const char* text;
    std::optional<Duration> length;
  };
  // A count, when present, must be plain digits and non-zero. Units are case-sensitive except
  // hours, which take h or H. An in-range count whose length in the unit overflows ("106752D")
  // fails just like a count that overflows on its own.
  const Case cases[] = {
      {"s", Duration::seconds(1)},
      {"30s", Duration::seconds(30)},
      {"min", Duration::minutes(1)},
      {"15min", Duration::minutes(15)},
      {"7min", Duration::minutes(7)},
      {"h", Duration::hours(1)},
      {"H", Duration::hours(1)},
      {"7h", Duration::hours(7)},
      {"D", Duration::days(1)},
      {"1D", Duration::days(1)},
      {"01D", Duration::days(1)},
      {"106751D", Duration::days(106751)},  // the largest whole number of days in range
      {"106752D", std::nullopt},
      {"99999999999999999999s", std::nullopt},  // the count alone overflows
      {"0s", std::nullopt},
      {"0D", std::nullopt},
      {"", std::nullopt},
      {"5", std::nullopt},
      {"X", std::nullopt},
      {"3X", std::nullopt},
      {"D1", std::nullopt},
      {"1.5h", std::nullopt},
      {"-1D", std::nullopt},
      {"1 D", std::nullopt},
      {" D", std::nullopt},
      {"d", std::nullopt},
      {"M", std::nullopt},
      {"mins", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_interval(c.text), c.length) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace tessera
