#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/figure.hpp"

namespace {

using namespace tessera::figure;

// A default colour is written twice, as the style's text and as components:
// both must name the same colour.
TEST(Defaults, ColoursReadTheSameAsTextAndAsComponents) {
  for (const defaults::NamedColor& c :
       {defaults::kBlack, defaults::kWhite, defaults::kGridColor, defaults::kLegendEdgeColor}) {
    const Color parsed = to_rgba(c.text);
    EXPECT_NEAR(parsed.r, c.rgba.r, 1e-12) << c.text;
    EXPECT_NEAR(parsed.g, c.rgba.g, 1e-12) << c.text;
    EXPECT_NEAR(parsed.b, c.rgba.b, 1e-12) << c.text;
    EXPECT_EQ(parsed.a, c.rgba.a) << c.text;
  }
}

TEST(Defaults, StyleWritesTheFigureSizeAsShortDecimals) {
  StyleTable style;
  EXPECT_EQ(style.get_list("figure.figsize"), (std::vector<std::string>{"6.4", "4.8"}));
  EXPECT_EQ(style.get_list("axes.prop_cycle").front(), "#1f77b4");
  EXPECT_EQ(style.get_list("axes.prop_cycle").size(), 10u);
}

}  // namespace
