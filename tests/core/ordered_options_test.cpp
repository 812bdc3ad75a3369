/*
 * Tests OrderedOptions, a name-to-value list kept in insertion order. A repeated name keeps its
 * first position but takes the last value. set chains and appends only names that are new. find
 * returns a pointer to the stored value, or nullptr. Equality compares names, values and order
 * together.
 */
#include "tessera/core/ordered_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace tessera {
namespace {

using Options = OrderedOptions<std::variant<double, std::string>>;

// Collects the names in iteration order, which is how the tests check positions.
std::vector<std::string> names(const Options& o) {
  std::vector<std::string> out;
  for (const auto& [name, value] : o) out.push_back(name);
  return out;
}

TEST(OrderedOptions, KeepFirstPositionAndLastValue) {
  // The second "color" overwrites "red" without moving the entry, so only two names remain.
  Options o{{"color", std::string("red")}, {"lw", 2.0}, {"color", std::string("blue")}};
  EXPECT_EQ(names(o), (std::vector<std::string>{"color", "lw"}));
  EXPECT_EQ(std::get<std::string>(*o.find("color")), "blue");

  o.set("alpha", 0.5).set("lw", 3.0);
  EXPECT_EQ(names(o), (std::vector<std::string>{"color", "lw", "alpha"}));
  EXPECT_EQ(std::get<double>(*o.find("lw")), 3.0);
  EXPECT_EQ(o.size(), 3u);

  *o.find("alpha") = 0.25;  // changed in place
  EXPECT_EQ(std::get<double>(*o.find("alpha")), 0.25);
}

TEST(OrderedOptions, FindEraseAndContains) {
  Options o{{"a", 1.0}, {"b", 2.0}, {"c", 3.0}};
  EXPECT_EQ(o.find("z"), nullptr);
  EXPECT_FALSE(o.contains("z"));
  EXPECT_TRUE(o.erase("b"));
  EXPECT_FALSE(o.erase("b"));
  EXPECT_FALSE(o.contains("b"));
  EXPECT_EQ(names(o), (std::vector<std::string>{"a", "c"}));
  // A name is matched whole, not as a prefix.
  EXPECT_EQ(o.find(""), nullptr);
  EXPECT_EQ(o.find("ab"), nullptr);
  Options empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(o.empty());
}

TEST(OrderedOptions, EqualityFollowsNamesValuesAndOrder) {
  const Options ab{{"a", 1.0}, {"b", std::string("x")}};
  EXPECT_EQ(ab, (Options{{"a", 1.0}, {"b", std::string("x")}}));
  EXPECT_NE(ab, (Options{{"b", std::string("x")}, {"a", 1.0}}));
  EXPECT_NE(ab, (Options{{"a", 1.0}, {"b", std::string("y")}}));
  EXPECT_NE(ab, (Options{{"a", 1.0}}));
  // Same names and order, but the value holds a different variant alternative, so equality also
  // compares the held type.
  EXPECT_NE(ab, (Options{{"a", std::string("1")}, {"b", std::string("x")}}));
}

}  // namespace
}  // namespace tessera
