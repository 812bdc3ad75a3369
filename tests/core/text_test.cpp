#include "tessera/core/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessera {
namespace {

using namespace std::string_view_literals;

// UTF-8 bytes of a code point, written independently of the code under test.
std::string encode(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(StripWhitespace, StripsWhatPythonStrStripStrips) {
  struct Case {
    std::string_view text;
    std::string_view stripped;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"  a b  ", "a b"},
      {" \t\n\v\f\r\x1c\x1d\x1e\x1fx\x1f\x1e\x1d\x1c\r\f\v\n\t ", "x"},
      {"\u00a0\u3000\u4e2d\u6587\u2009", "\u4e2d\u6587"},
      {"\u0085a\u0085", "a"},
      {"\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200aa\u2028\u2029\u202f\u205f", "a"},
      {"\u3000\u00a0 \u2028", ""},
      // Look-alikes that are not white space: zero-width space, word joiner, dagger
      // (E2 80 A0, whose tail matches that of U+00A0), NUL, and a truncated sequence.
      {"\u200bx\u200b", "\u200bx\u200b"},
      {"\u2060x\u2060", "\u2060x\u2060"},
      {"x\u2020", "x\u2020"},
      {"\0x\0"sv, "\0x\0"sv},
      {"\xe2\x80", "\xe2\x80"},
      {"\xc2", "\xc2"},
      {"\xa0x", "\xa0x"},
  };
  for (const Case& c : cases) {
    const std::string_view out = strip_whitespace(c.text);
    EXPECT_EQ(out, c.stripped) << '"' << c.text << '"';
    // A view into the input, not a copy.
    EXPECT_TRUE(out.empty() ||
                (out.data() >= c.text.data() && out.data() + out.size() <= c.text.data() + c.text.size()));
  }
}

TEST(StripWhitespace, LeadingAndTrailingAlone) {
  EXPECT_EQ(strip_leading_whitespace("\u3000 a \u3000"), "a \u3000");
  EXPECT_EQ(strip_trailing_whitespace("\u3000 a \u3000"), "\u3000 a");
  EXPECT_EQ(strip_leading_whitespace(" \t"), "");
  EXPECT_EQ(strip_trailing_whitespace(" \t"), "");
}

TEST(StripWhitespace, EveryCodePointBetweenLettersStaysAndOnlyTheWhiteSpaceSetGoesAtTheEnds) {
  // Python's str.isspace() set; every other scalar value must survive stripping.
  const std::uint32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
                                  0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                  0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  std::size_t next_space = 0;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const bool is_space = next_space < std::size(spaces) && spaces[next_space] == cp;
    if (is_space) ++next_space;
    const std::string ch = encode(cp);
    const std::string text = ch + "x" + ch;
    ASSERT_EQ(strip_whitespace(text), is_space ? "x" : std::string_view(text)) << std::hex << "U+" << cp;
  }
  EXPECT_EQ(next_space, std::size(spaces));
}

TEST(Utf8, ValidatesWellFormedText) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii text, longer than one word", true},
      {"\u5730\u9707 \u20ac \U0001d11e", true},
      {"\xed\x9f\xbf", true},      // U+D7FF, last before the surrogates
      {"\xee\x80\x80", true},      // U+E000, first after them
      {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
      {"abcdefghijklmnop\xc3\xa9", true},
      {"\x80", false},      // stray continuation byte
      {"\xc0\xaf", false},  // overlong '/'
      {"\xc1\xbf", false},
      {"\xe0\x80\xaf", false},      // overlong, three bytes
      {"\xf0\x8f\xbf\xbf", false},  // overlong, four bytes
      {"\xed\xa0\x80", false},      // surrogate U+D800
      {"\xed\xbf\xbf", false},      // surrogate U+DFFF
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xe4\xb8", false},  // truncated
      {"\xe4\xb8"
       "a",
       false},
      {"\xc3\xa9\xa9", false},
      {"abcdefgh\x80", false},  // right after a run of plain bytes
      {"abcdefghijk\xc3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << '"' << c.text << '"';
  }
}

TEST(Utf8, EveryScalarValueIsOneValidCodePointAndSurrogatesAreNot) {
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const std::string ch = encode(cp);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    ASSERT_EQ(is_valid_utf8(ch), !surrogate) << std::hex << "U+" << cp;
    if (!surrogate) {
      ASSERT_EQ(utf8_length("a" + ch + "b"), 3U) << std::hex << "U+" << cp;
    }
  }
}

TEST(Utf8, LengthCountsCodePoints) {
  EXPECT_EQ(utf8_length(""), 0U);
  EXPECT_EQ(utf8_length("abc"), 3U);
  EXPECT_EQ(utf8_length("\u5730\u9707abc"), 5U);
  EXPECT_EQ(utf8_length("\U0001d11ex"), 2U);
  // Ill-formed: a leading stray continuation byte is one code point, later ones join the previous.
  EXPECT_EQ(utf8_length("\x80"
                        "a\x80"),
            2U);
}

TEST(Utf8, SubstrTakesCodePointsAndClamps) {
  const std::string_view s = "\u5730\u9707\u524d\u5146\u89c2\u6d4b\u7f51ab";  // 7 CJK + 2 ASCII
  struct Case {
    std::size_t first;
    std::size_t count;
    std::string_view expected;
  };
  const Case cases[] = {
      {0, 5, "\u5730\u9707\u524d\u5146\u89c2"},
      {6, 2, "\u7f51a"},
      {0, std::string_view::npos, s},
      {8, 10, "b"},
      {3, 0, ""},
      {9, 1, ""},
      {50, std::string_view::npos, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_substr(s, c.first, c.count), c.expected) << c.first << "," << c.count;
  }
  EXPECT_EQ(utf8_substr(s, 50, 1).data(), s.data() + s.size());
  EXPECT_EQ(utf8_substr("x\U0001d11ey", 1, 1), "\U0001d11e");
  // Stray bytes stay with the code point they follow, so nothing is lost or split.
  EXPECT_EQ(utf8_substr("\x80"
                        "a\x80"
                        "b",
                        0, 1),
            "\x80");
  EXPECT_EQ(utf8_substr("\x80"
                        "a\x80"
                        "b",
                        1, 1),
            "a\x80");
}

TEST(CountChar, CountsAcrossVectorBlocksAndTails) {
  // Lengths around the 16-byte blocks and past the 255-block counter flush.
  for (std::size_t len : {0u, 1u, 15u, 16u, 17u, 4079u, 4080u, 4081u, 100000u}) {
    std::string s(len, 'x');
    std::size_t expected = 0;
    for (std::size_t i = 0; i < len; i += 3) {
      s[i] = ' ';
      ++expected;
    }
    EXPECT_EQ(tessera::count_char(s, ' '), expected) << len;
    EXPECT_EQ(tessera::count_char(s, 'x'), len - expected) << len;
  }
  EXPECT_EQ(tessera::count_char("\xff\xff a", '\xff'), 2u);
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  const std::string_view mixed = "abc XYZ @[`{ 09 \u00e9\u00c9 \u5730";
  EXPECT_EQ(to_upper_ascii(mixed), "ABC XYZ @[`{ 09 \u00e9\u00c9 \u5730");
  EXPECT_EQ(to_lower_ascii(mixed), "abc xyz @[`{ 09 \u00e9\u00c9 \u5730");
  EXPECT_EQ(to_upper_ascii(""), "");
}

}  // namespace
}  // namespace tessera
