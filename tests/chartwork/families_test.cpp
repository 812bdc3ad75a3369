// The figure families and the entry point, read from the figure model of the
// figures they save (as SVG, which is quick to write).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "log_capture.hpp"
#include "plot_fixture.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/journalkit.hpp"

namespace {

namespace fs = std::filesystem;
namespace fig = tessera::figure;
namespace cw = tessera::chartwork;
using namespace plot_fixture;
using tessera_test::LogCapture;

// Each test gets a scratch directory, a TSPlotter over the fixture network, and a capture of the
// plotting logger. Members are built after the base, so the capture is already recording when the
// test body starts.
class Families : public tessera_test::ScratchDirectory {
protected:
  cw::TSPlotter plotter{network()};
  LogCapture log{tessera::journalkit::plotting_logger()};

  /// Messages of WARNING and above.
  std::vector<std::string> problems() const {
    // Keeps every line that does not start with "INFO " (rfind at position 0 is a starts-with
    // test), so WARNING, ERROR and any other non-INFO level are returned.
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
      if (line.rfind("INFO ", 0) != 0) out.push_back(line);
    }
    return out;
  }
};

// Both families write SVG, and every other option keeps its default.
cw::ItemsOptions by_item() { return {.figure_format = "svg"}; }
cw::StationsOptions by_station() { return {.figure_format = "svg"}; }

// Builds n series of one item for station 12001 with points 1..n. Per the expectations below,
// series i holds the five values i..i+4.
std::vector<Series> pairs_of_item(const std::string& item, int n) {
  std::vector<Series> out;
  for (int i = 0; i < n; ++i) out.push_back({"12001", std::to_string(i + 1), item, ramp(5, static_cast<float>(i))});
  return out;
}

TEST_F(Families, ItemsAreChunkedIntoFiguresOfAtMostNumberOfSubplotsPanels) {
  // Nine pairs with the default subplot count give two figures, the second holding two panels (9 =
  // 7 + 2). That matches seven pairs fitting one figure further down.
  const auto last = plotter.plot_by_items(observations(pairs_of_item("4112", 9)), by_item());
  EXPECT_TRUE(fs::exists("figures/4112_1.svg"));
  ASSERT_TRUE(fs::exists("figures/4112_2.svg"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->axes.size(), 2u);
  // The width is fixed at 10, and the height grows by 1.5 per panel: 2 × 1.5 = 3.0.
  EXPECT_EQ(last->fig->width(), 10.0);
  EXPECT_EQ(last->fig->height(), 3.0);
  EXPECT_EQ(last->fig->hspace(), 0.5);
  // The second figure holds pairs 8 and 9: values 7..11 and 8..12, centred on 9 and 10.
  EXPECT_EQ(last->axes[0]->title().text, "甲台/8/水位/base=9.0");
  EXPECT_EQ(last->axes[1]->title().text, "甲台/9/水位/base=10.0");
  // Centred on 9, the values 7..11 span -2..2. The fixed ticks are the bottom, 0 and the top.
  EXPECT_EQ(fixed_yticks(*last->axes[0]), (std::vector<double>{-2, 0, 2}));
  EXPECT_EQ(last->axes[0]->yaxis().label().text, "m");
  const auto& line = last->axes[0]->lines().at(0);
  EXPECT_EQ(line.label, "甲台/8/水位/base=9.0");
  // The first line in a panel takes colour cycle entry 0.
  EXPECT_EQ(line.color, fig::cycle_color(0));
  EXPECT_TRUE(problems().empty());

  const auto seven = plotter.plot_by_items(observations(pairs_of_item("2111", 7)), by_item());
  // Seven panels give 7 × 1.5 = 10.5, and all fit in one figure.
  EXPECT_EQ(seven->fig->height(), 10.5);
  EXPECT_TRUE(fs::exists("figures/2111_1.svg"));
  EXPECT_FALSE(fs::exists("figures/2111_2.svg"));
  // A subplot count of 0 is refused with ValueError. The braced options leave every other field at
  // its default.
  EXPECT_THROW(plotter.plot_by_items(observations(pairs_of_item("2111", 1)), {.number_of_subplots = 0}),
               tessera::ValueError);
}

TEST_F(Families, ExcludedAndUnknownItems) {
  auto series = pairs_of_item("3128", 1);
  for (const char* item : {"3129", "999999", "9999"}) series.push_back({"12001", "1", item, ramp(3)});
  // No figure results. Items 3128, 3129 and 999999 pass without any message, and only 9999 draws a
  // warning and gets no file.
  EXPECT_FALSE(plotter.plot_by_items(observations(series), by_item()));
  EXPECT_EQ(problems(), (std::vector<std::string>{"WARNING 未找到测项信息: 9999"}));
  EXPECT_FALSE(fs::exists("figures/9999_1.svg"));
}

TEST_F(Families, BlankPanelsStaySavedAndPlotTypesCountThemByItem) {
  // Pair 1 all missing, pair 2 drawn: panel 0 blank, panel 1 takes entry 1 of the list.
  const Table ts = observations({{"12001", "1", "2111", {NAN, NAN}}, {"12002", "1", "2111", {1, 2, 3}}});
  auto options = by_item();
  options.plot_types = std::vector<std::string>{"stem", "scatter"};
  const auto last = plotter.plot_by_items(ts, options);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->axes[0]->title().text, "");
  EXPECT_FALSE(last->axes[0]->has_data());
  // Scatter draws a single collection and no stem.
  EXPECT_EQ(last->axes[1]->collections().size(), 1u) << "scatter";
  EXPECT_TRUE(last->axes[1]->stems().empty());
  EXPECT_EQ(last->axes[1]->collections()[0].label, "") << "scatter panels by item carry no label";
  // The by-item warning names station and point. The by-station warning further down adds the
  // item.
  EXPECT_EQ(problems(), (std::vector<std::string>{"WARNING 12001-1 数据为空!"}));
  EXPECT_TRUE(fs::exists("figures/2111_1.svg"));
}

TEST_F(Families, WithoutCentringTitlesLackTheBaseAndTheMiddleTickIsTheMidRange) {
  const Table ts = observations({{"12001", "1", "2111", {10, 20, 40}}});
  auto options = by_item();
  // Turning centring off removes the base from titles and ticks.
  options.set_zero = false;
  const auto last = plotter.plot_by_items(ts, options);
  EXPECT_EQ(last->axes[0]->title().text, "甲台/1/北南分量");
  // The values run from 10 to 40, so the middle tick is (10 + 40) / 2 = 25.
  EXPECT_EQ(fixed_yticks(*last->axes[0]), (std::vector<double>{10, 25, 40}));
  EXPECT_EQ(last->axes[0]->yaxis().label().text, "$ 10^{-3} $角秒");
}

TEST_F(Families, BaseValueToOneDecimalWithTiesToEven) {
  struct Case {
    std::vector<float> values;
    std::string base;
  };
  // Mid-ranges 1234.46, 12, 0.25 and 0.75 (exact in binary).
  for (const Case& c :
       {Case{{1234.0f, 1234.92f}, "1234.5"}, Case{{10, 14}, "12.0"}, Case{{0, 0.5f}, "0.2"}, Case{{0.5f, 1}, "0.8"}}) {
    // 0.25 and 0.75 are exact ties, so they round to the even digit: 0.2 and 0.8. 1234.46 is not a
    // tie and rounds to 1234.5.
    const auto last = plotter.plot_by_items(observations({{"12001", "1", "4112", c.values}}), by_item());
    EXPECT_EQ(last->axes[0]->title().text, "甲台/1/水位/base=" + c.base);
  }
}

TEST_F(Families, TimeWindowIncludesBothBoundsAndAnEmptyWindowBlanksThePanel) {
  const Table ts = observations({{"12001", "1", "4112", ramp(10)}, {"12002", "1", "4112", ramp(2)}});
  auto options = by_item();
  // start_time is given as text and end_time as a timestamp, and both forms are accepted.
  options.start_time = "2024-01-01 00:02:00";
  options.end_time = at("2024-01-01 00:05:00");
  const auto last = plotter.plot_by_items(ts, options);
  const auto& line = last->axes[0]->lines().at(0);
  EXPECT_EQ(line.y, (std::vector<double>{-2.5, -1.5, -0.5, 0.5})) << "values 2..5, centred on the whole series (4.5)";
  EXPECT_EQ(last->axes[0]->title().text, "甲台/1/水位/base=4.5");
  // The ticks are the lowest shown value, 0 and the highest shown value: -2.5, 0 and 0.5.
  EXPECT_EQ(fixed_yticks(*last->axes[0]), (std::vector<double>{-2.5, 0, 0.5}));
  EXPECT_FALSE(last->axes[1]->has_data()) << "pair 2 ends at 00:01, before the window";
  EXPECT_EQ(problems(), (std::vector<std::string>{"WARNING 12002-1 数据为空!"}));
}

TEST_F(Families, UnknownStationsAndCatalogues) {
  std::ofstream("catalogue.txt") << "20240101000500 36.10 118.30 5.0        近处\n"
                                    "20240101000500 20.00 100.00 5.0        远处\n";
  const Table ts = observations({{"12001", "1", "4112", ramp(10)}, {"99999", "1", "4112", ramp(10)}});
  auto options = by_item();
  options.qcat_dir = "catalogue.txt";
  const auto last = plotter.plot_by_items(ts, options);
  EXPECT_EQ(log.lines().front(), "INFO 成功读取地震目录: catalogue.txt");
  // Only the known station 12001 gets a twin axes for events. The unknown station 99999 gets none.
  ASSERT_EQ(last->fig->axes().size(), 3u) << "two panels and the twin of the known station";
  const fig::Axes& twin = *last->fig->axes()[2];
  EXPECT_EQ(twin.twin_parent(), last->axes[0]);
  ASSERT_EQ(twin.collections().size(), 1u);
  EXPECT_EQ(twin.collections()[0].x.size(), 1u) << "only the near event is flagged";
  EXPECT_EQ(twin.collections()[0].sizes.front(), 10.0) << "(5.0 - 3) x 5";
  EXPECT_EQ(last->axes[1]->title().text, "99999/1/水位/base=4.5") << "the identifier stands for the name";

  // A catalogue that cannot be read logs one ERROR and drops the event twin, but the figure is
  // still saved.
  options.qcat_dir = "missing.txt";
  const auto again = plotter.plot_by_items(ts, options);
  const auto errors = problems();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("ERROR 读取地震目录出错: ", 0), 0u) << errors[0];
  EXPECT_EQ(again->fig->axes().size(), 2u);
}

TEST_F(Families, AnnotationsReachTheirPanelByKey) {
  const Table ts = observations({{"12001", "1", "4112", ramp(10)}, {"12002", "1", "4112", ramp(10)}});
  auto options = by_item();
  // Annotations are keyed first by item, then by "station_point", so only the 12002 panel receives
  // this one.
  options.annotations["4112"]["12002_1"] = {{.text = "注", .x = at("2024-01-01 00:03:00"), .y = 0.0}};
  const auto last = plotter.plot_by_items(ts, options);
  EXPECT_TRUE(last->axes[0]->annotations().empty());
  EXPECT_EQ(last->axes[1]->annotations().size(), 1u);
}

TEST_F(Families, BadInputFailsBeforeAnyFigure) {
  Table ts = observations(pairs_of_item("4112", 2));
  ts.remove_column("POINTID");
  try {
    // A missing POINTID column raises KeyError naming it before any folder or figure is made.
    plotter.plot_by_items(ts, by_item());
    FAIL();
  } catch (const tessera::KeyError& e) {
    EXPECT_NE(std::string(e.what()).find("POINTID"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists("figures"));
  // An empty table returns no figure and creates no folder either.
  EXPECT_FALSE(plotter.plot_by_items(observations({}), by_item()));
  EXPECT_FALSE(fs::exists("figures")) << "an empty table saves nothing";
}

TEST_F(Families, AFigureThatCannotBeSavedEndsTheCallAndEarlierOnesStay) {
  auto options = by_item();
  options.figure_format = "png";
  // A directory sits where the second figure's file should go, so saving that figure throws
  // OSError.
  fs::create_directories("figures/4112_2.png");  // a folder where the second file should go
  EXPECT_THROW(plotter.plot_by_items(observations(pairs_of_item("4112", 9)), options), tessera::OSError);
  EXPECT_TRUE(fs::exists("figures/4112_1.png"));
  // Only the first figure and the blocking folder are present, so nothing is written after the
  // failure.
  for (const auto& e : fs::directory_iterator("figures")) {
    EXPECT_TRUE(e.path().filename() == "4112_1.png" || e.path().filename() == "4112_2.png") << e.path();
  }
}

TEST_F(Families, StationsSortTheirItemsAndDropTheExcludedOnes) {
  const Table ts = observations({{"12001", "1", "3216", ramp(3)},
                                 {"12001", "1", "4112", ramp(3)},
                                 {"12001", "1", "3215", ramp(3)},
                                 {"12001", "1", "2111", ramp(3)},
                                 {"999999", "1", "2111", ramp(3)}});
  auto options = by_station();
  options.prefix = "P_";
  options.fig_label = "_L";
  // Items are sorted, so 2111 comes before 4112. Items 3215 and 3216 and station 999999 produce no
  // panel or file. The file name is prefix + station_point + fig_label.
  const auto last = plotter.plot_by_stations(ts, options);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->axes.size(), 2u);
  EXPECT_EQ(last->axes[0]->title().text, "甲台/1/北南分量/base=1.0");
  EXPECT_EQ(last->axes[1]->title().text, "甲台/1/水位/base=1.0");
  EXPECT_EQ(last->axes[1]->lines().at(0).label, "甲台/1/水位/base=1.0");
  EXPECT_TRUE(fs::exists("figures/P_12001_1_L.svg"));
  EXPECT_EQ(std::distance(fs::directory_iterator("figures"), fs::directory_iterator()), 1);
}

TEST_F(Families, StationsByTheirFirstFiveCharactersAndOneFigurePerPoint) {
  const Table ts = observations(
      {{"12001A", "2", "4112", ramp(3)}, {"12001A", "1", "4112", ramp(3)}, {"12001A", "3", "4112", ramp(3)}});
  // Each point gets its own figure, named with the full six-character identifier.
  plotter.plot_by_stations(ts, by_station());
  for (const char* name : {"12001A_2", "12001A_1", "12001A_3"}) {
    EXPECT_TRUE(fs::exists(std::string("figures/") + name + ".svg")) << name;
  }
  std::vector<std::string> order;
  for (const auto& line : log.lines()) {
    if (line.find("has been saved") != std::string::npos) order.push_back(line);
  }
  // Figures are saved in the order the points appear in the table (2, 1, 3), not sorted.
  EXPECT_EQ(order, (std::vector<std::string>{"INFO Figure 12001A_2.svg has been saved to current folder.",
                                             "INFO Figure 12001A_1.svg has been saved to current folder.",
                                             "INFO Figure 12001A_3.svg has been saved to current folder."}));
}

TEST_F(Families, ADictionaryOfFullIdentifiersIsAskedWhenTheShortOneIsMissing) {
  auto net = network();
  net.stations_table = Table{{"STATIONID", texts({"370011", "37002"})},
                             {"STATIONNAME", texts({"郯城台", "别台"})},
                             {"LONGITUDE", Column({118.37, 0.0})},
                             {"LATITUDE", Column({34.58, 0.0})}};
  cw::TSPlotter other(net);
  struct Case {
    std::string station, name;
  };
  // 370011 is not found by its first five characters, 37001, so its full identifier is used.
  // 37002X is found as 37002. 37003Y matches neither form, so its identifier stands in for the
  // name.
  for (const Case& c : {Case{"370011", "郯城台"}, Case{"37002X", "别台"}, Case{"37003Y", "37003Y"}}) {
    const auto last = other.plot_by_stations(observations({{c.station, "1", "4112", ramp(3)}}), by_station());
    EXPECT_EQ(last->axes[0]->title().text, c.name + "/1/水位/base=1.0");
  }
}

// Builds an OBSVALUE column indexed by STARTDATE, one row per step starting 2024-01-01. Row k lies
// k × step after the start.
Table rain(std::vector<double> mm, Duration step = Duration::days(1)) {
  std::vector<Timestamp> t;
  for (std::size_t k = 0; k < mm.size(); ++k)
    t.push_back(at("2024-01-01") + Duration{step.ns * static_cast<std::int64_t>(k)});
  Table r{{"OBSVALUE", Column(std::move(mm))}};
  r.set_index_labels(Column(std::move(t)), "STARTDATE");
  return r;
}

TEST_F(Families, RainfallBarsHangFromTheTopOfALastPanel) {
  const Table ts = observations({{"12001", "1", "4112", ramp(3), "2024-01-01", Duration::days(1)},
                                 {"12001", "1", "2111", ramp(3), "2024-01-01", Duration::days(1)}});
  auto options = by_station();
  options.rainfall = rain({0, 12.5, 3});
  const auto last = plotter.plot_by_stations(ts, options);
  ASSERT_EQ(last->axes.size(), 3u);
  // Two series panels plus the rainfall panel give 3 × 1.5 = 4.5.
  EXPECT_EQ(last->fig->height(), 4.5);
  const fig::Axes& r = *last->axes[2];
  EXPECT_EQ(r.title().text, "降雨量");
  EXPECT_EQ(r.yaxis().label().text, "mm");
  EXPECT_EQ(r.xaxis().label().text, "");
  // With the y axis inverted, the bars hang down from the top of the panel.
  EXPECT_TRUE(r.yaxis_inverted());
  ASSERT_EQ(r.bars().size(), 1u);
  const auto& bars = r.bars()[0];
  EXPECT_EQ(bars.facecolor, fig::to_rgba("blue"));
  EXPECT_EQ(bars.alpha, 0.5);
  EXPECT_EQ(bars.label, "降雨量");
  ASSERT_EQ(bars.bars.size(), 3u);
  // Daily rain: each bar covers its day, from its own timestamp (day 19723 is 2024-01-01).
  EXPECT_DOUBLE_EQ(bars.bars[1].x, 19724.0);
  EXPECT_DOUBLE_EQ(bars.bars[1].width, 1.0);
  EXPECT_EQ(bars.bars[1].height, 12.5);
  EXPECT_TRUE(last->axes[0]->xaxis().is_date());

  options.rainfall = rain({});
  // Empty rainfall still adds a rainfall panel, left blank.
  const auto blank = plotter.plot_by_stations(ts, options);
  EXPECT_EQ(blank->axes.size(), 3u);
  EXPECT_FALSE(blank->axes[2]->has_data());

  // Nothing left after the exclusions: the rainfall panel alone.
  options.rainfall = rain({1, 2});
  const auto alone = plotter.plot_by_stations(observations({{"12002", "1", "3216", ramp(3)}}), options);
  ASSERT_EQ(alone->axes.size(), 1u);
  EXPECT_EQ(alone->axes[0]->title().text, "降雨量");
  // 3216 is excluded, so the rainfall panel stands alone: 1 × 1.5 = 1.5.
  EXPECT_EQ(alone->fig->height(), 1.5);

  Table bad = rain({1});
  bad.rename_column("OBSVALUE", "RAIN");
  options.rainfall = bad;
  // Rainfall without an OBSVALUE column raises KeyError.
  EXPECT_THROW(plotter.plot_by_stations(ts, options), tessera::KeyError);
}

TEST_F(Families, StationPlotTypesCountOnlyDrawnSeriesAndDailyMediansSetTheBase) {
  const Table ts = observations({{"12001", "1", "2111", {NAN, NAN}}, {"12001", "1", "4112", {1, 2, 3, 10}}});
  auto options = by_station();
  options.plot_types = std::vector<std::string>{"stem", "scatter"};
  const auto last = plotter.plot_by_stations(ts, options);
  EXPECT_FALSE(last->axes[0]->has_data());
  // By station, the series of all-NaN values is not drawn and takes no type. By item, a blank
  // panel keeps its position in the list.
  ASSERT_EQ(last->axes[1]->stems().size(), 1u) << "the first series drawn takes the first type";
  EXPECT_EQ(problems(), (std::vector<std::string>{"WARNING 12001-1-2111 数据为空!"}));

  // Minute values of one day: the daily median 2.5 is the only value, so the base is 2.5.
  options.plot_types.reset();
  options.daily_mean_values = true;
  // The values 1, 2, 3 and 10 of one day have a median of (2 + 3) / 2 = 2.5. That is the only
  // daily value, so the base is 2.5.
  const auto daily = plotter.plot_by_stations(observations({{"12001", "1", "4112", {1, 2, 3, 10}}}), options);
  EXPECT_EQ(daily->axes[0]->title().text, "甲台/1/水位/base=2.5");
}

TEST_F(Families, EntryPointChoosesTheFamilyIgnoringCase) {
  const Table ts = observations({{"12001", "1", "4112", ramp(3)}});
  for (const char* word : {"Item", "ITEM", "item"}) {
    // Arguments: table, family word, prefix, two empty strings, and named options. The family word
    // matches whatever its case.
    plotter.plot(ts, word, "", "", "", {{"figure_format", std::string("svg")}});
  }
  EXPECT_TRUE(fs::exists("figures/4112_1.svg"));
  plotter.plot(ts, "Station", "S_", "", "", {{"figure_format", std::string("svg")}});
  EXPECT_TRUE(fs::exists("figures/S_12001_1.svg"));

  // "items" is not a family. The call returns no figure and logs one ERROR naming the word.
  EXPECT_FALSE(plotter.plot(ts, "items"));
  EXPECT_EQ(problems(), (std::vector<std::string>{"ERROR 不支持的分组方式: items"}));
}

TEST_F(Families, OptionsByNameSetFieldsOrBecomeDrawingOptions) {
  const Table ts = observations({{"12001", "1", "4112", ramp(3)}});
  const cw::NamedOptions base{{"figure_format", std::string("svg")}};

  auto named = base;
  // set_zero sets an option field. color and linewidth become drawing options for the line, with
  // the integer 2 drawn as width 2.0.
  named.set("set_zero", false).set("color", std::string("green")).set("linewidth", std::int64_t{2});
  const auto last = plotter.plot(ts, "item", "", "", "", named);
  EXPECT_EQ(last->axes[0]->title().text, "甲台/1/水位");
  EXPECT_EQ(last->axes[0]->lines().at(0).color, fig::to_rgba("green"));
  EXPECT_EQ(last->axes[0]->lines().at(0).linewidth, 2.0);

  struct Bad {
    std::string family, name;
    cw::PlotValue value;
    std::string says;  // part of the message
  };
  // number_of_subplots is refused for the station family. label is refused even though other
  // unknown names pass through as drawing options. set_zero is refused with the wrong type, and
  // start_time when the date cannot be parsed.
  for (const Bad& b :
       {Bad{"station", "number_of_subplots", std::int64_t{3}, "number_of_subplots"},
        Bad{"item", "label", std::string("mine"), "label"}, Bad{"item", "set_zero", std::string("yes"), "set_zero"},
        Bad{"item", "start_time", std::string("2024-13-45"), "2024-13-45"}}) {
    auto opts = base;
    opts.set(b.name, b.value);
    // Either TypeError or ValueError is accepted if its message names the option or the bad value.
    // Any other exception escapes and fails the test.
    try {
      plotter.plot(ts, b.family, "", "", "", opts);
      ADD_FAILURE() << b.name << " should have been refused";
    } catch (const tessera::TypeError& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    } catch (const tessera::ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

TEST_F(Families, ProgressCountsTheSavedFigures) {
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  auto options = by_item();
  // Progress is reported once per saved figure as (done, total). Nine pairs make two figures, so
  // the calls are (1, 2) and then (2, 2).
  options.progress = [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); };
  plotter.plot_by_items(observations(pairs_of_item("4112", 9)), options);
  EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {2, 2}}));
}

}  // namespace
