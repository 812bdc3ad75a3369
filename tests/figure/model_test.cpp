/*
 * Exercises the figure model without drawing. Covered are style lookups and their checks, colour
 * and line-format parsing, the viridis map, and the checking of draw options at the drawing call.
 * It also covers the artists and containers that Axes calls build, limits with margins, shared and
 * twin axes, titles and labels, date ticks, mathtext runs and font fallback. rc_params is one
 * shared style table that figures read when they are made, so the fixture resets it around each
 * test. Most checks read back fields of the returned artists rather than pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../src/figure/text_engine.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/figure.hpp"

namespace {

using namespace tessera;
using namespace tessera::figure;

// Every test starts from the built-in style and leaves it so.
class FigureModel : public ::testing::Test {
protected:
  // Reset on both sides: InstalledStyleReachesNewFigures changes the shared table, and without
  // TearDown a later test outside the fixture, such as MathText, would read the changed style.
  void SetUp() override { rc_params().reset(); }
  void TearDown() override { rc_params().reset(); }
};

// Compares all four channels, alpha included. The default tolerance is one 8-bit step, so colours
// written as n/255 match after rounding.
bool near(const Color& a, const Color& b, double tol = 1.0 / 255) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

TEST_F(FigureModel, StyleTableChecksKeysAndKinds) {
  StyleTable& rc = rc_params();
  // Each getter is typed: numbers, text and lists come back through different calls.
  EXPECT_EQ(rc.get_number("font.size"), 10.0);
  EXPECT_EQ(rc.get_text("svg.fonttype"), "path");
  EXPECT_EQ(rc.get_list("font.sans-serif").front(), "DejaVu Sans");
  rc.set("font.serif", std::vector<std::string>{"STSong", "serif"});
  rc.set("font.family", std::string("serif"));
  EXPECT_EQ(rc.get_text("font.family"), "serif");
  // An unknown key is a KeyError on both set and get.
  EXPECT_THROW(rc.set("axes.nonsense", true), KeyError);
  EXPECT_THROW(rc.get("axes.nonsense"), KeyError);
  // A known key given the wrong kind is a TypeError: unicode_minus takes a bool, font.size a
  // number. Reading a number key as text also fails.
  EXPECT_THROW(rc.set("axes.unicode_minus", std::string("no")), TypeError);
  EXPECT_THROW(rc.set("font.size", true), TypeError);
  EXPECT_THROW(rc.get_text("font.size"), TypeError);
  // reset undoes the "serif" set above and brings back the built-in family.
  rc.reset();
  EXPECT_EQ(rc.get_text("font.family"), "sans-serif");
}

TEST_F(FigureModel, FontPropertiesKeepOrderAndReplaceInPlace) {
  FontProperties f{{"family", std::string("STSong")}, {"size", 9.0}};
  f.set("family", std::string("SimHei")).set("color", std::string("black"));
  // Setting an existing key replaces its value in place rather than moving it to the end; a new
  // key is appended.
  EXPECT_EQ(f.keys(), (std::vector<std::string>{"family", "size", "color"}));
  EXPECT_EQ(std::get<std::string>(*f.find("family")), "SimHei");
  // find returns a pointer, null when the key is absent.
  EXPECT_EQ(f.find("weight"), nullptr);
}

TEST_F(FigureModel, ColourTexts) {
  struct Case {
    const char* text;
    Color expected;
  };
  // The cases span several forms. Names are read without regard to case ("Gray"), C0 to C9 index
  // the colour cycle, and tab: names are accepted. Single letters work, with "g" half green.
  // Three-digit hex doubles each digit, eight-digit hex carries alpha, and a number in 0 to 1
  // gives a gray level.
  const Case cases[] = {
      {"red", {1, 0, 0, 1}},
      {"Gray", {128 / 255.0, 128 / 255.0, 128 / 255.0, 1}},
      {"steelblue", {70 / 255.0, 130 / 255.0, 180 / 255.0, 1}},
      {"C0", {0x1f / 255.0, 0x77 / 255.0, 0xb4 / 255.0, 1}},
      {"C3", {0xd6 / 255.0, 0x27 / 255.0, 0x28 / 255.0, 1}},
      {"tab:orange", {1.0, 0x7f / 255.0, 0x0e / 255.0, 1}},
      {"b", {0, 0, 1, 1}},
      {"g", {0, 0.5, 0, 1}},
      {"k", {0, 0, 0, 1}},
      {"w", {1, 1, 1, 1}},
      {"#abc", {0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0, 1}},
      {"#1f77b480", {0x1f / 255.0, 0x77 / 255.0, 0xb4 / 255.0, 0x80 / 255.0}},
      {"0.8", {0.8, 0.8, 0.8, 1}},
  };
  for (const Case& c : cases) EXPECT_TRUE(near(to_rgba(c.text), c.expected)) << c.text;
  // Rejected: empty text, an unknown name, hex too short or with non-hex digits, a gray level
  // above 1 or below 0, and a bare "C" with no index.
  for (const char* bad : {"", "foo", "#12", "#ggg", "1.5", "C", "-0.2"}) {
    EXPECT_FALSE(is_color_like(bad)) << bad;
    EXPECT_THROW(to_rgba(bad), ValueError) << bad;
  }
  try {
    to_rgba("purplish");
    FAIL();
  } catch (const ValueError& e) {
    // The message quotes the text as given.
    EXPECT_STREQ(e.what(), "Invalid RGBA argument: 'purplish'");
  }
  EXPECT_EQ(to_hex(to_rgba("C1")), "#ff7f0e");
  // The second argument replaces the alpha.
  EXPECT_TRUE(near(to_rgba("red", 0.3), {1, 0, 0, 0.3}));
  // The cycle index wraps after ten colours, so index 10 gives the first colour again.
  EXPECT_TRUE(near(cycle_color(10), cycle_color(0)));
}

TEST_F(FigureModel, ViridisRunsFromPurpleToYellow) {
  // The published end points and middle of the map: #440154, #21918c, #fde725.
  const double tol = 0.03;
  EXPECT_TRUE(near(viridis(0.0), to_rgba("#440154"), tol));
  EXPECT_TRUE(near(viridis(0.5), to_rgba("#21918c"), tol));
  EXPECT_TRUE(near(viridis(1.0), to_rgba("#fde725"), tol));
  // Listed-map lookup: position i/n picks entry floor(i/n * 256).
  EXPECT_EQ(viridis(1.0 / 3), viridis_entry(85));
  EXPECT_EQ(viridis(2.0 / 3), viridis_entry(170));
  EXPECT_EQ(viridis(1.0), viridis_entry(255));
  EXPECT_EQ(viridis(-1.0), viridis_entry(0));
  // Entries run from 0 to 255 only.
  EXPECT_THROW(viridis_entry(256), ValueError);
  // Darker to lighter along the map.
  auto luma = [](Color c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; };
  // Each entry must be no darker than the one before; 1e-3 of slack lets near-equal neighbours
  // pass.
  for (int i = 1; i < 256; ++i) EXPECT_GT(luma(viridis_entry(i)) + 1e-3, luma(viridis_entry(i - 1))) << i;
}

TEST_F(FigureModel, LineFormatTexts) {
  struct Case {
    const char* fmt;
    LineFormat expected;
  };
  // Each format splits into colour, linestyle and marker. A marker alone implies linestyle "None",
  // a lone space sets both linestyle and marker to "None", and an empty format leaves all three
  // unset so defaults apply.
  const Case cases[] = {
      {"b-", {"b", "-", std::nullopt}},
      {"r--o", {"r", "--", "o"}},
      {"k:", {"k", ":", std::nullopt}},
      {"C2-.", {"C2", "-.", std::nullopt}},
      {"o", {std::nullopt, "None", "o"}},
      {"g^", {"g", "None", "^"}},
      {"--", {std::nullopt, "--", std::nullopt}},
      {" ", {std::nullopt, "None", "None"}},
      {"", {std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_line_format(c.fmt), c.expected) << "'" << c.fmt << "'";
  // Rejected: an unknown character, two colours, two linestyles, two markers, and a valid prefix
  // followed by an unknown marker.
  for (const char* bad : {"q", "rb", "--:", "oo", "r-Z"}) EXPECT_THROW(parse_line_format(bad), ValueError) << bad;
  // Long style names map to their short form.
  EXPECT_EQ(normalize_linestyle("dashed"), "--");
  EXPECT_THROW(normalize_linestyle("wavy"), ValueError);
}

TEST_F(FigureModel, DrawOptionsRejectUnknownNamesAtTheDrawingCall) {
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  const std::vector<double> x{0, 1}, y{1, 2};
  DrawOptions extra{{"number_of_subplots", 3.0}};  // stored without complaint
  try {
    // Names are checked when plot is called, and the error names the call and the argument.
    ax.plot(x, y, "", extra);
    FAIL();
  } catch (const TypeError& e) {
    EXPECT_STREQ(e.what(), "plot() got an unexpected keyword argument 'number_of_subplots'");
  }
  // A linestyle is not accepted by scatter. A value of the wrong kind is a TypeError, while a
  // number outside alpha's range of 0 to 1 is a ValueError.
  EXPECT_THROW(ax.scatter(x, y, {{"linestyle", std::string("--")}}), TypeError);
  EXPECT_THROW(ax.plot(x, y, "", {{"linewidth", std::string("thick")}}), TypeError);
  EXPECT_THROW(ax.plot(x, y, "", {{"alpha", 1.5}}), ValueError);
  // None of the failed calls left a line behind.
  EXPECT_TRUE(ax.lines().empty());  // nothing half-added
  // A caller's "label" clashes with one set by the caller's code.
  DrawOptions own{{"label", std::string("A")}};
  // A key present in both raises, and own is left as it was; a key only in the argument is added.
  EXPECT_THROW(own.merge({{"label", std::string("B")}}), TypeError);
  EXPECT_EQ(own.size(), 1u);
  own.merge({{"color", std::string("r")}});
  EXPECT_EQ(own.size(), 2u);
}

TEST_F(FigureModel, LinesTakeCycleColoursAndFormatParts) {
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  const std::vector<double> x{0, 1, 2}, y{1, 3, 2};
  const Line2D& a = ax.plot(x, y);
  const Line2D& b = ax.plot(x, y, "r--o");
  const Line2D& c = ax.plot(x, y, "",
                            {{"color", std::string("gray")},
                             {"lw", 2.5},
                             {"ls", std::string(":")},
                             {"alpha", 0.5},
                             {"label", std::string("c")}});
  const Line2D& d = ax.plot(x, y);
  // a, with no colour, takes the first cycle colour; the default linewidth is 1.5.
  EXPECT_EQ(to_hex(a.color), "#1f77b4");
  EXPECT_EQ(a.linewidth, 1.5);
  EXPECT_EQ(a.linestyle, "-");
  EXPECT_EQ(to_hex(b.color), "#ff0000");
  EXPECT_EQ(b.linestyle, "--");
  EXPECT_EQ(b.marker, "o");
  // c is set through the aliases lw and ls as well as full names.
  EXPECT_EQ(to_hex(c.color), "#808080");
  EXPECT_EQ(c.linewidth, 2.5);
  EXPECT_EQ(c.linestyle, ":");
  EXPECT_EQ(c.alpha, 0.5);
  EXPECT_EQ(c.label, "c");
  EXPECT_EQ(to_hex(d.color), "#ff7f0e");  // explicit colours do not advance the cycle
  // x and y of different lengths are a ValueError.
  EXPECT_THROW(ax.plot(x, std::vector<double>{1, 2}), ValueError);
}

TEST_F(FigureModel, ArtistsHoldTheirDataAndLook) {
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  const Timestamp t0 = parse_timestamp("2024-01-01");
  const std::vector<Timestamp> t{t0, Timestamp{t0.ns + kNanosPerDay}};
  const std::vector<float> v{1.5f, -2.0f};
  const std::vector<double> sizes{40, 90};

  const PathCollection& sc =
      ax.scatter(t, v, {{"color", std::string("red")}, {"alpha", 0.7}, {"label", std::string("地震")}}, sizes);
  EXPECT_EQ(sc.sizes, sizes);
  // Timestamps become days since 1970-01-01 as doubles: 2024-01-01 is day 19723 and the next day
  // 19724. The float y is widened to double.
  EXPECT_EQ(sc.x, (std::vector<double>{19723.0, 19724.0}));
  EXPECT_EQ(sc.y, (std::vector<double>{1.5, -2.0}));
  EXPECT_TRUE(ax.xaxis().is_date());
  // A single "s" gives one size for every point.
  EXPECT_EQ(ax.scatter(t, v, {{"s", 10.0}}).sizes, std::vector<double>{10.0});
  EXPECT_EQ(ax.scatter(t, v).sizes, std::vector<double>{36.0});  // markersize 6 squared
  // Three sizes for two points is a ValueError.
  EXPECT_THROW(ax.scatter(t, v, {}, std::vector<double>{1, 2, 3}), ValueError);

  // The marker and base formats are a single space, which by the format rules above sets marker
  // and linestyle to "None".
  const StemContainer& st = ax.stem(t, v, "b-", " ", " ");
  EXPECT_EQ(to_hex(st.stem_color), "#0000ff");
  EXPECT_EQ(st.stem_linestyle, "-");
  EXPECT_EQ(st.markerline.marker, "None");
  EXPECT_EQ(st.baseline.linestyle, "None");
  const StemContainer& st2 = ax.stem(t, v);
  EXPECT_EQ(st2.markerline.marker, "o");
  // With no formats the baseline takes cycle colour C3.
  EXPECT_EQ(to_hex(st2.baseline.color), "#d62728");

  const Line2D& h = ax.axhline(
      0.25, {{"color", std::string("red")}, {"linestyle", std::string("--")}, {"alpha", 0.6}, {"linewidth", 1.0}});
  // An axhline spans the axes from 0 to 1 in axes fraction across x, with y in data units.
  EXPECT_TRUE(h.x_axes_fraction);
  EXPECT_EQ(h.x, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(h.y, (std::vector<double>{0.25, 0.25}));

  const FillBetween& fb = ax.fill_between(t, v, -3.0, {{"color", std::string("C2")}, {"alpha", 0.1}});
  // A scalar y2 is repeated once per x.
  EXPECT_EQ(fb.y2, (std::vector<double>{-3.0, -3.0}));
  EXPECT_EQ(fb.alpha, 0.1);

  const Annotation& an = ax.annotate("note", t0, 1.5,
                                     {.xytext = std::pair{10.0, 10.0},
                                      .textcoords = Coords::OffsetPoints,
                                      .arrowprops = DrawOptions{{"arrowstyle", std::string("->")}},
                                      .props = {{"color", std::string("red")}, {"fontsize", 8.0}}});
  EXPECT_EQ(an.textcoords, Coords::OffsetPoints);
  EXPECT_EQ(an.xytext_x, 10.0);
  ASSERT_TRUE(an.arrow.has_value());
  EXPECT_EQ(an.arrow->arrowstyle, "->");
  EXPECT_EQ(an.props.size, 8.0);
  EXPECT_EQ(to_hex(an.props.color), "#ff0000");
  // An arrow is only built when arrowprops are given.
  EXPECT_FALSE(ax.annotate("plain", 0.0, 0.0).arrow.has_value());
  // An unknown text property in props is a TypeError.
  EXPECT_THROW(ax.annotate("x", 0.0, 0.0, {.props = {{"bogus", 1.0}}}), TypeError);
}

TEST_F(FigureModel, BarsWithTextLabelsAndLegendEntries) {
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  const BarContainer& bars = ax.bar(std::vector<std::string>{"a", "b", "c"}, std::vector<double>{3, 0, 5}, 0.8,
                                    {{"color", std::string("blue")}, {"alpha", 0.5}, {"label", std::string("降雨量")}});
  ASSERT_EQ(bars.bars.size(), 3u);
  // Bars are placed by category index with x as the left edge: "c" is index 2, and 2 − 0.8 / 2 =
  // 1.6.
  EXPECT_DOUBLE_EQ(bars.bars[2].x, 1.6);
  EXPECT_EQ(bars.bars[2].height, 5.0);
  std::vector<std::string> labels;
  // Text categories become the major tick labels.
  for (const Tick& t : ax.xaxis().major_ticks()) labels.push_back(t.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "b", "c"}));

  ax.plot(std::vector<double>{0, 1}, std::vector<double>{1, 2}, "", {{"label", std::string("line")}});
  ax.plot(std::vector<double>{0, 1}, std::vector<double>{1, 2});  // no label
  ax.plot(std::vector<double>{0, 1}, std::vector<double>{1, 2}, "", {{"label", std::string("_hidden")}});
  // Only artists with a label that does not start with an underscore get entries. The unlabelled
  // and "_hidden" lines are skipped, and the bar, added first, comes first as a patch entry.
  const Legend& lg = ax.legend({.title = "年份 (年平均值)",
                                .loc = "upper left",
                                .prop = FontProperties{{"family", std::string("STSong")}, {"size", 9.0}},
                                .framealpha = 0.8});
  ASSERT_EQ(lg.entries.size(), 2u);
  EXPECT_EQ(lg.entries[0].label, "降雨量");
  EXPECT_EQ(lg.entries[0].kind, LegendEntry::Kind::Patch);
  EXPECT_EQ(lg.entries[1].label, "line");
  EXPECT_EQ(lg.title, "年份 (年平均值)");
  EXPECT_EQ(lg.text_props.size, 9.0);
  EXPECT_EQ(lg.text_props.family, std::vector<std::string>{"STSong"});
  EXPECT_EQ(lg.framealpha, 0.8);
  // An unknown location is a ValueError.
  EXPECT_THROW(ax.legend({.loc = "upper middle"}), ValueError);
}

TEST_F(FigureModel, LimitsMarginsTicksAndInversion) {
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  ax.plot(std::vector<double>{0, 10}, std::vector<double>{-2, 2});
  auto [x0, x1] = ax.get_xlim();
  // Trace: x runs 0 to 10, and 5 % of the range of 10 adds 0.5 on each side.
  EXPECT_NEAR(x0, -0.5, 1e-12);  // 5 % margins
  EXPECT_NEAR(x1, 10.5, 1e-12);
  // Tick values are kept as given, not rounded.
  ax.set_yticks({-1.7, 0.0, 1.9});
  std::vector<double> values;
  for (const Tick& t : ax.yaxis().major_ticks()) values.push_back(t.value);
  EXPECT_EQ(values, (std::vector<double>{-1.7, 0.0, 1.9}));
  EXPECT_FALSE(ax.yaxis_inverted());
  ax.invert_yaxis();
  EXPECT_TRUE(ax.yaxis_inverted());
  auto [y0, y1] = ax.get_ylim();
  EXPECT_GT(y0, y1);
  // An axhline does not widen the x range; an empty axes has a unit view.
  ax.axhline(100.0);
  EXPECT_NEAR(ax.get_xlim().second, 10.5, 1e-12);
  // y data now run from −2 to 100, a range of 102 with a margin of 5.1. The axis is inverted, so
  // the first limit is the top, 105.1.
  EXPECT_NEAR(ax.get_ylim().first, 105.1, 1e-9);  // but it counts for y
  // An axes with no data views 0 to 1.
  auto [e0, e1] = subplots().axes[0]->get_xlim();
  EXPECT_EQ(e0, 0.0);
  EXPECT_EQ(e1, 1.0);
}

TEST_F(FigureModel, ColumnOfPanelsSharesTheXAxis) {
  // hspace 0.5 sets the gap between rows to half a panel's height, as checked below.
  auto [fig, axes] = subplots(3, {.figsize = std::pair{10.0, 4.5}, .sharex = true, .hspace = 0.5});
  EXPECT_EQ(fig->width(), 10.0);
  EXPECT_EQ(fig->height(), 4.5);
  ASSERT_EQ(axes.size(), 3u);
  const Timestamp t0 = parse_timestamp("2024-01-01");
  axes[0]->plot(std::vector<Timestamp>{t0, Timestamp{t0.ns + 10 * kNanosPerDay}}, std::vector<double>{1, 2});
  axes[2]->plot(std::vector<Timestamp>{Timestamp{t0.ns + 20 * kNanosPerDay}}, std::vector<double>{1});
  // One x range for all: the union of the panels' data.
  EXPECT_EQ(axes[1]->get_xlim(), axes[0]->get_xlim());
  // The data run from day 19723 to 19743 across panels 0 and 2; 5 % of that range of 20 is 1,
  // giving 19744.
  EXPECT_NEAR(axes[1]->get_xlim().second, 19723 + 20 + 1.0, 1e-9);
  // Only the bottom panel labels the shared axis; all are date axes.
  EXPECT_TRUE(axes[1]->xaxis().is_date());
  // The top panel's tick labels are empty, and the bottom one's are not.
  EXPECT_TRUE(axes[0]->xaxis().major_ticks().front().label.empty());
  EXPECT_FALSE(axes[2]->xaxis().major_ticks().front().label.empty());
  // Top to bottom, with a gap of half a panel between panels.
  const auto p0 = axes[0]->position(), p1 = axes[1]->position();
  EXPECT_GT(p0.y0, p1.y0);
  EXPECT_NEAR(p0.y0 - (p1.y0 + p1.h), 0.5 * p1.h, 1e-12);
  // Zero panels is a ValueError.
  EXPECT_THROW(subplots(0), ValueError);
}

TEST_F(FigureModel, TwinAxesSharesXAndLabelsOnTheRight) {
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  ax.plot(std::vector<double>{0, 10}, std::vector<double>{0, 1});
  // twinx adds a second axes to the figure, sharing x with ax.
  Axes& tw = ax.twinx();
  tw.scatter(std::vector<double>{20}, std::vector<double>{120}, {{"color", std::string("red")}});
  tw.set_ylim(70, 170);
  tw.spine("right").visible = true;
  tw.spine("right").color = to_rgba("red");
  tw.tick_params("y", {{"colors", std::string("red")}});
  tw.set_ylabel("震中距(km)", {{"color", std::string("red")}});
  EXPECT_EQ(tw.twin_parent(), &ax);
  EXPECT_EQ(fig->axes().size(), 2u);
  EXPECT_EQ(ax.get_xlim(), tw.get_xlim());
  // The twin's point at x = 20 widens the shared range to 0 to 20, and its 5 % margin of 1 gives
  // 21.
  EXPECT_NEAR(ax.get_xlim().second, 21.0, 1e-12);  // the twin's data widen the shared range
  EXPECT_TRUE(tw.yaxis().label_on_opposite_side);
  EXPECT_FALSE(tw.patch_visible);
  // tick_params "colors" sets the tick label colour.
  EXPECT_EQ(to_hex(tw.yaxis().tick_label_color), "#ff0000");
  EXPECT_EQ(to_hex(tw.yaxis().label().props.color), "#ff0000");
  // Limits set explicitly are kept as given, without margins.
  EXPECT_EQ(tw.get_ylim(), (std::pair<double, double>{70, 170}));
  // An unknown spine name is a KeyError.
  EXPECT_THROW(tw.spine("middle"), KeyError);
}

TEST_F(FigureModel, TitlesAndLabelsTakeFontsAndPadding) {
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  const FontProperties font_title{{"family", std::string("STSong")},
                                  {"color", std::string("black")},
                                  {"weight", std::string("normal")},
                                  {"size", 11.0}};
  // The third argument is the title's pad in points.
  ax.set_title("S1同年对比", font_title, 15.0);
  ax.set_xlabel("日期 (月-日)", {{"family", std::string("STSong")}, {"size", 11.0}}, 10.0);
  ax.set_ylabel("$ 10^{-3} $角秒");
  EXPECT_EQ(ax.title().text, "S1同年对比");
  EXPECT_EQ(ax.title().props.family, std::vector<std::string>{"STSong"});
  EXPECT_EQ(ax.title().props.size, 11.0);
  EXPECT_EQ(ax.title_pad(), 15.0);
  EXPECT_EQ(ax.xaxis().labelpad(), 10.0);
  // With no pad given, the label takes the style's pad of 4.
  EXPECT_EQ(ax.yaxis().labelpad(), 4.0);
  EXPECT_EQ(ax.yaxis().label().text, "$ 10^{-3} $角秒");
  EXPECT_EQ(ax.yaxis().label().props.size, 10.0);  // style default
  ax.set_xlabel("");
  EXPECT_EQ(ax.xaxis().label().text, "");
  // "colour" is not a known property, so it is a TypeError.
  EXPECT_THROW(ax.set_title("t", {{"colour", std::string("red")}}), TypeError);

  const Text& stamp =
      fig->text(0.99, 0.01, "Generated: 2024-01-01 08:00",
                {{"ha", std::string("right")}, {"fontsize", 8.0}, {"style", std::string("italic")}, {"alpha", 0.5}});
  // Figure text is placed in figure fraction, so 0.99, 0.01 is near the bottom-right corner.
  EXPECT_EQ(stamp.coords, Coords::FigureFraction);
  EXPECT_EQ(stamp.props.ha, "right");
  EXPECT_EQ(stamp.props.style, "italic");
  EXPECT_EQ(stamp.props.alpha, 0.5);
  // "middle" is not a horizontal alignment, so it is a ValueError.
  EXPECT_THROW(fig->text(0, 0, "x", {{"ha", std::string("middle")}}), ValueError);
}

TEST_F(FigureModel, InstalledStyleReachesNewFigures) {
  StyleTable& rc = rc_params();
  rc.set("axes.unicode_minus", false);
  rc.set("axes.spines.top", false);
  rc.set("axes.spines.right", false);
  rc.set("xtick.direction", std::string("in"));
  rc.set("font.family", std::string("serif"));
  rc.set("font.serif", std::vector<std::string>{"STSong", "SimSun", "DengXian", "Times New Roman", "serif"});
  rc.set("font.size", 12.0);
  rc.set("axes.xmargin", 0.01);
  auto [fig, axes] = subplots();
  Axes& ax = *axes[0];
  EXPECT_FALSE(ax.spine("top").visible);
  EXPECT_FALSE(ax.spine("right").visible);
  EXPECT_TRUE(ax.spine("left").visible);
  EXPECT_EQ(ax.xaxis().tick_direction, "in");
  EXPECT_EQ(ax.xaxis().tick_label_size, 12.0);
  // The title's "large" size is 1.2 times the base font size.
  EXPECT_EQ(ax.title().props.size, 12.0 * 1.2);  // "large"
  ax.plot(std::vector<double>{0, 100}, std::vector<double>{-3, 3});
  // x runs 0 to 100, and an xmargin of 0.01 adds 1 on the left.
  EXPECT_NEAR(ax.get_xlim().first, -1.0, 1e-12);
  bool saw_negative = false;
  for (const Tick& t : ax.yaxis().major_ticks())
    if (t.value < 0) {
      saw_negative = true;
      EXPECT_EQ(t.label[0], '-') << t.label;  // ASCII hyphen-minus
    }
  EXPECT_TRUE(saw_negative);
  // Figures made before a change keep their style; the default uses U+2212.
  rc.set("axes.unicode_minus", true);
  // An axes made before the change still labels with the ASCII minus.
  EXPECT_EQ(ax.yaxis().major_ticks().front().label[0], '-');
  auto other = subplots();
  other.axes[0]->plot(std::vector<double>{0, 1}, std::vector<double>{-3, 3});
  // rfind(…, 0) == 0 checks that the label starts with U+2212.
  EXPECT_EQ(other.axes[0]->yaxis().major_ticks().front().label.rfind("\u2212", 0), 0u);
}

TEST_F(FigureModel, AnnualChartAxisTicksAndCallerFormatter) {
  auto [fig, axes] = subplots(1, {.figsize = std::pair{12.0, 8.0}});
  Axes& ax = *axes[0];
  std::vector<Timestamp> t;
  std::vector<double> v;
  for (int d = 0; d < 366; ++d) {
    // 366 days from 2024-01-01 reach 2024-12-31, 2024 being a leap year.
    t.push_back(Timestamp{parse_timestamp("2024-01-01").ns + d * kNanosPerDay});
    v.push_back(d * 0.5);
  }
  ax.plot(t, v);
  // Default date ticks first, then month ticks labelled month-day.
  EXPECT_FALSE(ax.xaxis().major_ticks().empty());
  // Setting a new locator and formatter changes what later major_ticks calls return.
  ax.xaxis().set_major_locator(std::make_shared<MonthLocator>());
  ax.xaxis().set_major_formatter(std::make_shared<DateFormatter>("%m-%d"));
  ax.xaxis().set_tick_label_rotation(45, "right");
  std::vector<std::string> labels;
  for (const Tick& tick : ax.xaxis().major_ticks()) labels.push_back(tick.label);
  // The 5 % margins reach 2025-01-18, so next year's first month is in view.
  ASSERT_EQ(labels.size(), 13u);
  EXPECT_EQ(labels.front(), "01-01");
  // Index 5 is the sixth month tick, June.
  EXPECT_EQ(labels[5], "06-01");
  EXPECT_EQ(labels.back(), "01-01");
  EXPECT_EQ(ax.xaxis().tick_label_rotation(), 45.0);
  EXPECT_EQ(ax.xaxis().tick_label_ha(), "right");
  // The formatter gets each tick's value and position; this one truncates the value to an int and
  // appends "m".
  ax.yaxis().set_major_formatter(
      std::make_shared<FuncFormatter>([](double value, int) { return std::to_string(static_cast<int>(value)) + "m"; }));
  EXPECT_EQ(ax.yaxis().major_ticks().front().label.back(), 'm');
}

TEST(MathText, SuperscriptsBecomeRaisedSmallerRuns) {
  // parse_text splits the text into runs. Text between dollar signs is math, and a superscript
  // becomes a smaller, raised run of its own.
  const auto runs = detail::parse_text("$ 10^{-3} $角秒");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "10");
  EXPECT_TRUE(runs[0].math);
  EXPECT_EQ(runs[0].rise, 0.0);
  EXPECT_EQ(runs[1].text, "\u22123");  // a real minus sign in math
  EXPECT_LT(runs[1].scale, 1.0);
  EXPECT_GT(runs[1].rise, 0.0);
  EXPECT_EQ(runs[2].text, "角秒");
  EXPECT_FALSE(runs[2].math);
  // Plain text, a lone dollar and an escaped one stay as written.
  EXPECT_EQ(detail::parse_text("cost $5").front().text, "cost $5");
  // An underscore outside math is kept literally; inside math it makes a subscript with a negative
  // rise.
  const auto sub = detail::parse_text("x_1 and $x_1$");
  ASSERT_EQ(sub.size(), 3u);
  EXPECT_EQ(sub[0].text, "x_1 and ");
  EXPECT_TRUE(sub[1].italic);  // letters in math are italic
  EXPECT_LT(sub[2].rise, 0.0);
}

}  // namespace

namespace {

TEST(Fonts, WindowsChineseFamiliesFallBackToInstalledFontsOfTheirKind) {
  // Han text asked in a Song (serif) face stays serif, in a Hei face sans.
  const std::string song = tessera::figure::detail::font_for("STSong,SimSun,DengXian,Times New Roman,serif", U'\u6d4b');
  EXPECT_TRUE(song.rfind("Noto Serif CJK", 0) == 0 || song.rfind("AR PL UMing", 0) == 0) << song;
  EXPECT_EQ(tessera::figure::detail::font_for("SimSun", U'\u6d4b').rfind("Noto Serif CJK", 0), 0u);
  EXPECT_EQ(tessera::figure::detail::font_for("SimHei", U'\u6d4b').rfind("Noto Sans CJK", 0), 0u);
  // When the first listed family covers the character, it is returned as named.
  EXPECT_EQ(tessera::figure::detail::font_for("DejaVu Sans,sans-serif", U'A'), "DejaVu Sans");
}

}  // namespace
