#include "tessera/core/numbers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace tessera {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(FormatRepr, LaysOutShortestDigitsLikePython) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {4.0, "4.0"},
      {-2.5, "-2.5"},
      {3.55, "3.55"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      // Fixed notation down to a decimal exponent of -4 ...
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      // ... and exponent notation below it, exponent signed and at least two digits.
      {1e-05, "1e-05"},
      {-1.5e-05, "-1.5e-05"},
      {9.99e-5, "9.99e-05"},
      // Fixed notation up to an exponent of 15, with ".0" on whole numbers ...
      {1e15, "1000000000000000.0"},
      {123456789012345.0, "123456789012345.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1234567.125, "1234567.125"},
      // ... and exponent notation from 16 on; a single digit takes no point.
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e22, "1e+22"},
      {1e100, "1e+100"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_repr(c.value), c.text) << "value " << c.text;
  }
}

TEST(FormatRepr, ReadsBackBitForBitOverRandomBitPatterns) {
  std::mt19937_64 rng(20240131);
  for (int i = 0; i < 200000; ++i) {
    const double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    const std::string text = format_repr(v);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(parse_decimal(text)), std::bit_cast<std::uint64_t>(v)) << text;
    ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
}

TEST(FormatReprF32, WritesTheFloatsOwnShortestDigits) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {0.3f, "0.3"},
      {1.0f, "1.0"},
      {-0.0f, "-0.0"},
      {3.14159274f, "3.1415927"},
      {16777217.0f, "16777216.0"},
      {123456789.0f, "123456790.0"},
      {9.999999e15f, "9999999000000000.0"},
      // The thresholds are on the value: the float nearest 1e-4 lies below it.
      {1e-4f, "1e-04"},
      {2e-4f, "0.0002"},
      {1e-5f, "1e-05"},
      {1e16f, "1e+16"},
      {FLT_MAX, "3.4028235e+38"},
      {-FLT_TRUE_MIN, "-1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_repr_f32(c.value), c.text) << "value " << c.text;
  }
}

TEST(FormatReprF32, ReadsBackBitForBitOverRandomBitPatterns) {
  std::mt19937 rng(20240131);
  for (int i = 0; i < 200000; ++i) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (!std::isfinite(v)) continue;
    const std::string text = format_repr_f32(v);
    // Read straight to float: the text is the float's, not the double's.
    float back = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(res.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v)) << text;
  }
}

TEST(RoundToDecimalsHalfEven, RoundsTheScaledProductWithTiesToEven) {
  // Expected values: numpy.round(x, d), which applies the same rule; where
  // Python's round(x, d) differs, it is given in the comment.
  struct Case {
    double x;
    int decimals;
    double rounded;
    const char* text;
  };
  const Case cases[] = {
      // Exact ties in binary go to the even neighbour.
      {0.25, 1, 0.2, "0.2"},
      {-0.25, 1, -0.2, "-0.2"},
      {2.5, 0, 2.0, "2.0"},
      {3.5, 0, 4.0, "4.0"},
      {-2.5, 0, -2.0, "-2.0"},
      {-0.5, 0, -0.0, "-0.0"},
      {0.125, 2, 0.12, "0.12"},
      {0.375, 2, 0.38, "0.38"},
      // The product x * 10^d is rounded first, so a value just below a decimal
      // tie can land on it.
      {0.35, 1, 0.4, "0.4"},        // Python: 0.3
      {-0.35, 1, -0.4, "-0.4"},     // Python: -0.3
      {0.45, 1, 0.4, "0.4"},        // Python: 0.5
      {0.05, 1, 0.0, "0.0"},        // Python: 0.1
      {0.15, 1, 0.2, "0.2"},        // Python: 0.1
      {0.95, 1, 1.0, "1.0"},        // Python: 0.9
      {7.45, 1, 7.4, "7.4"},        // Python: 7.5
      {299.95, 1, 300.0, "300.0"},  // Python: 299.9
      {2.675, 2, 2.68, "2.68"},     // Python: 2.67
      {1.005, 2, 1.0, "1.0"},
      {4503599627370495.5, 1, 4503599627370495.0, "4503599627370495.0"},  // Python: ...495.5
      // Labels and titles to one decimal.
      {123.46, 1, 123.5, "123.5"},
      {1234.46, 1, 1234.5, "1234.5"},
      {200.0, 1, 200.0, "200.0"},
      {12.0, 1, 12.0, "12.0"},
      {0.1 + 0.2, 1, 0.3, "0.3"},
      {-0.04, 1, -0.0, "-0.0"},
      {1e-320, 1, 0.0, "0.0"},
      // A product beyond the range: the value is whole already and stays (numpy gives inf).
      {1e308, 1, 1e308, "1e+308"},
      {-1e308, 1, -1e308, "-1e+308"},
      {kInf, 1, kInf, "inf"},
      {-kInf, 1, -kInf, "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << format_repr(c.x) << " to " << c.decimals);
    const double got = round_to_decimals_half_even(c.x, c.decimals);
    EXPECT_EQ(got, c.rounded);
    EXPECT_EQ(std::signbit(got), std::signbit(c.rounded));
    EXPECT_EQ(format_rounded(c.x, c.decimals), c.text);
  }
  EXPECT_TRUE(std::isnan(round_to_decimals_half_even(kNaN, 1)));
  EXPECT_EQ(format_rounded(kNaN, 1), "nan");
  // Counts of places that no exact power of ten covers cannot be computed.
  for (int decimals : {-1, kMaxRoundingDecimals + 1}) {
    EXPECT_TRUE(std::isnan(round_to_decimals_half_even(1.25, decimals))) << decimals;
  }
  EXPECT_EQ(round_to_decimals_half_even(1.25, kMaxRoundingDecimals), 1.25);
}

TEST(ParseDecimal, ReadsDecimalNumberTexts) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"1.5", 1.5},
      {"-2", -2.0},
      {"+3", 3.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5.0},
      {"1e5", 1e5},
      {"-1.5E-03", -0.0015},
      {"+.5e+1", 5.0},
      {"00012", 12.0},
      {"0.1", 0.1},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      // Correctly rounded: ties go to even, long texts round once.
      {"9007199254740993", 9007199254740992.0},
      {"3.14159265358979323846264338327950288", 3.141592653589793},
      // Out of the double range: infinities and zeros, as Python's float() gives.
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::signbit(parse_decimal("-0")));
  EXPECT_FALSE(std::signbit(parse_decimal("+0.0")));
}

TEST(ParseDecimal, AnythingButAWholeDecimalNumberIsNaN) {
  const char* const texts[] = {
      "",     "+",    "-",   ".",   "-.",   "+-1",      "-+1",   "--1",  "++1",     "NULL", "inf",
      "-inf", "+inf", "nan", "NaN", "-nan", "infinity", "0x10",  "1.5x", " 1",      "1 ",   "1\n",
      "1e",   "1e+",  "e5",  ".e5", "1..2", "1.2.3",    "1_000", "1,5",  "\xd9\xa1" /* ARABIC-INDIC DIGIT ONE */};
  for (const char* t : texts) {
    EXPECT_TRUE(std::isnan(parse_decimal(t))) << '"' << t << '"';
  }
}

TEST(ParseDecimal, StopsAtTheEndOfTheViewInsideALargerBuffer) {
  // The line splitter hands out views into a line; the bytes after a field must not count.
  const std::string_view line = "12.5|7e3|-4";
  EXPECT_EQ(parse_decimal(line.substr(0, 4)), 12.5);
  EXPECT_EQ(parse_decimal(line.substr(5, 3)), 7e3);
  EXPECT_EQ(parse_decimal(line.substr(5, 1)), 7.0);
  EXPECT_TRUE(std::isnan(parse_decimal(line.substr(5, 2))));  // "7e"
  EXPECT_EQ(parse_decimal(line.substr(9)), -4.0);
  EXPECT_TRUE(std::isnan(parse_decimal(line.substr(0, 5))));
}

TEST(ParseDecimal, ShortDecimalsAgreeWithTheCLibrary) {
  // Short plain decimals take a fast path; it must round exactly as strtod does.
  std::mt19937_64 rng(7);
  char text[40];
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 19);
    const int point = static_cast<int>(rng() % (digits + 1));
    int n = 0;
    if (rng() % 4 == 0) text[n++] = '-';
    for (int d = 0; d < digits; ++d) {
      if (d == point) text[n++] = '.';
      text[n++] = static_cast<char>('0' + rng() % 10);
    }
    text[n] = '\0';
    EXPECT_EQ(parse_decimal(std::string_view(text, static_cast<std::size_t>(n))), std::strtod(text, nullptr)) << text;
  }
}

TEST(ParseDecimalPrefix, StopsWhereTheNumberEnds) {
  struct Case {
    const char* text;
    std::size_t length;  // characters read
    double value;        // NaN when nothing was read
  };
  const Case cases[] = {
      {"12.5 7", 4, 12.5},
      {"-3x", 2, -3.0},
      {"1e5 ", 3, 1e5},
      {"1e ", 1, 1.0},
      {"NULL", 0, kNaN},
      {"", 0, kNaN},
      {" 1", 0, kNaN},
      {"+.5", 3, 0.5},
      {"1.2.3", 3, 1.2},
      {"inf", 0, kNaN},
      {"12345678901234567890123 ", 23, 1.2345678901234568e22},
  };
  for (const Case& c : cases) {
    const std::string_view t(c.text);
    double v = 0;
    const char* end = parse_decimal_prefix(t.data(), t.data() + t.size(), v);
    EXPECT_EQ(static_cast<std::size_t>(end - t.data()), c.length) << c.text;
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(v)) << c.text;
    else
      EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(ParseDecimalF32, RoundsThroughDouble) {
  EXPECT_EQ(parse_decimal_f32("0.1"), 0.1f);
  EXPECT_EQ(parse_decimal_f32("-2.5"), -2.5f);
  // Just above the midpoint between 1 and the next float, but close enough to it
  // that the double is the midpoint itself, which then ties to the even float 1.
  // Reading straight to float would give the float above 1.
  EXPECT_EQ(parse_decimal_f32("1.00000005960464477539062500001"), 1.0f);
  EXPECT_TRUE(std::isnan(parse_decimal_f32("nan")));
  EXPECT_TRUE(std::isnan(parse_decimal_f32("")));
}

TEST(ParseDecimalF32, BeyondTheFloatRangeRoundsToNearest) {
  constexpr float kFloatInf = std::numeric_limits<float>::infinity();
  // 2^128 - 2^103 is FLT_MAX plus half its ulp: a tie that goes to the even infinity.
  const double tie = 0x1.ffffffp127;
  EXPECT_EQ(parse_decimal_f32(format_repr(tie)), kFloatInf);
  EXPECT_EQ(parse_decimal_f32(format_repr(std::nextafter(tie, 0.0))), FLT_MAX);
  EXPECT_EQ(parse_decimal_f32(format_repr(-std::nextafter(tie, 0.0))), -FLT_MAX);
  EXPECT_EQ(parse_decimal_f32("3.4028235e38"), FLT_MAX);
  EXPECT_EQ(parse_decimal_f32("-1e39"), -kFloatInf);
  EXPECT_EQ(parse_decimal_f32("1e400"), kFloatInf);
  EXPECT_EQ(parse_decimal_f32("1e-50"), 0.0f);
}

}  // namespace
}  // namespace tessera
