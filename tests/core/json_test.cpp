/*
 * Tests Json: exact dump texts for scalars, texts and containers, rejection of invalid UTF-8
 * wherever it sits in a tree, JsonObject key replacement, typed accessors that refuse the wrong
 * kind, and equality that compares numbers by value across integers and doubles. Each case table
 * is checked in a loop, so one failing entry does not stop the rest.
 */
#include "tessera/core/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "tessera/core/errors.hpp"

namespace tessera {
namespace {

using namespace std::string_view_literals;

// Expected texts are what Python's json.dumps(v, separators=(", ", ": ")) prints.
TEST(JsonDump, WritesWhatPythonJsonWrites) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    Json value;
    std::string_view text;
  };
  const Case cases[] = {
      {Json(), "null"},
      {true, "true"},
      {false, "false"},
      // Integers stay integers; a double with an integral value keeps ".0".
      {60, "60"},
      {60.0, "60.0"},
      {std::int64_t{INT64_MIN}, "-9223372036854775808"},
      {std::uint64_t{UINT64_MAX}, "18446744073709551615"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-05, "1e-05"},
      {1e16, "1e+16"},
      {123456789012345.0, "123456789012345.0"},
      {-0.0, "-0.0"},
      {0.1f, "0.10000000149011612"},
      {std::nan(""), "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      // Texts: ASCII only, lower-case hex, surrogate pairs above the BMP.
      {"", "\"\""},
      {"\u4e2d\u6587", "\"\\u4e2d\\u6587\""},
      {"a\"b\\c\n\r\t\b\f\x01\x1f\x7f \u00e9", R"("a\"b\\c\n\r\t\b\f\u0001\u001f\u007f \u00e9")"},
      {"\U0001F600", R"("\ud83d\ude00")"},
      {"\U0010FFFF", R"("\udbff\udfff")"},
      {"x\0y"sv, R"("x\u0000y")"},
      // Containers: ", " and ": ", keys in insertion order (not sorted), nested freely.
      {JsonList{}, "[]"},
      {JsonObject{}, "{}"},
      {Json::list({1, Json::list({2, JsonObject{}}), nullptr, true, "a"}), R"([1, [2, {}], null, true, "a"])"},
      {Json::object({{"b", 1}, {"a", Json::object({{"\u53f0\u7ad9", Json::list({1.5})}})}}),
       R"({"b": 1, "a": {"\u53f0\u7ad9": [1.5]}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.dump(), c.text);
  }
}

TEST(JsonDump, InvalidUtf8InTextOrKeyIsAValueErrorNamingTheOffset) {
  // In every entry the first bad byte follows "ab", hence offset 2 in the expected message.
  const std::string_view bad[] = {
      "ab\x80",              // stray continuation byte
      "ab\xe4\xb8",          // truncated sequence
      "ab\xc0\xaf",          // overlong form
      "ab\xed\xa0\x80",      // surrogate
      "ab\xf4\x90\x80\x80",  // above U+10FFFF
  };
  for (std::string_view text : bad) {
    try {
      (void)Json(text).dump();
      ADD_FAILURE() << "no error for " << text;
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find("byte offset 2"), std::string::npos) << e.what();
    }
    // The same validation reaches object keys and texts nested two lists deep.
    EXPECT_THROW((void)Json::object({{std::string(text), 1}}).dump(), ValueError);
    EXPECT_THROW((void)Json::list({"ok", Json::list({text})}).dump(), ValueError);
  }
}

TEST(JsonObject, SettingAKeyAgainReplacesItsValueInPlace) {
  // The repeated key keeps its first position and takes the later value, hence size 2.
  JsonObject m{{"format_name", "x"}, {"a", 1}, {"format_name", "y"}};
  ASSERT_EQ(m.size(), 2u);
  m.set("a", 2);
  m["b"] = true;
  m.set("format_name", "z");
  // Replacing "format_name" later leaves it first, ahead of keys added afterwards.
  EXPECT_EQ(Json(m).dump(), R"({"format_name": "z", "a": 2, "b": true})");
  EXPECT_EQ(m.at("a"), Json(2));
  // find signals a missing key with nullptr, while at throws KeyError.
  EXPECT_EQ(m.find("missing"), nullptr);
  EXPECT_THROW((void)m.at("missing"), KeyError);
}

TEST(Json, TypedAccessChecksTheKind) {
  EXPECT_EQ(Json(7).as_int(), 7);
  EXPECT_EQ(Json(7).as_double(), 7.0);
  EXPECT_EQ(Json("t").as_text(), "t");
  EXPECT_TRUE(Json(true).as_bool());
  EXPECT_EQ(Json::list({1, 2}).as_list().size(), 2u);
  EXPECT_THROW((void)Json(1.5).as_int(), TypeError);
  // UINT64_MAX does not fit int64_t, so as_int refuses it.
  EXPECT_THROW((void)Json(std::uint64_t{UINT64_MAX}).as_int(), TypeError);
  EXPECT_THROW((void)Json("1").as_double(), TypeError);
  // Booleans and integers are separate kinds, in both access and equality.
  EXPECT_THROW((void)Json(1).as_bool(), TypeError);
  EXPECT_THROW((void)Json().as_map(), TypeError);
  // Unsigned values share the integer kind.
  EXPECT_EQ(Json(std::uint64_t{5}).kind(), Json::Kind::integer);
}

TEST(Json, EqualityComparesNumbersByValue) {
  EXPECT_EQ(Json(1), Json(1.0));
  EXPECT_NE(Json(1), Json(1.5));
  EXPECT_NE(Json(INT64_MAX), Json(0x1p63));  // 2^63 - 1 is not 2^63, although it rounds to it
  // 2^63 fits uint64_t and equals the double exactly.
  EXPECT_EQ(Json(std::uint64_t{1} << 63), Json(0x1p63));
  // NaN compares unequal to itself, as in IEEE arithmetic.
  EXPECT_NE(Json(std::nan("")), Json(std::nan("")));
  EXPECT_NE(Json(true), Json(1));
  EXPECT_NE(Json("1"), Json(1));
  EXPECT_EQ(Json::object({{"a", 1}, {"b", 2}}), Json::object({{"a", 1.0}, {"b", 2}}));
  EXPECT_NE(Json::object({{"a", 1}, {"b", 2}}), Json::object({{"b", 2}, {"a", 1}}));  // order matters
}

}  // namespace
}  // namespace tessera
