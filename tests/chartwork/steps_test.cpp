// The shared steps of the plotter, one by one: drawing types, series
// preparation, panel set-up, saving, and the three overlays.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "../../src/chartwork/plotter_steps.hpp"
#include "../fetching/fetch_fixture.hpp"
#include "log_capture.hpp"
#include "plot_fixture.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/journalkit.hpp"

namespace {

namespace fig = tessera::figure;
namespace cw = tessera::chartwork;
namespace detail = tessera::chartwork::detail;
using namespace plot_fixture;
using tessera_test::LogCapture;

// Reads OBSVALUE widened to float64, so float32 samples compare against plain double literals; NaN
// survives the widening.
std::vector<double> values_of(const Table& t) { return t.column("OBSVALUE").to_float64().f64(); }

TEST(PlotType, ListEntryWhereThereIsOneElseTheDefault) {
  const std::optional<std::vector<std::string>> types = std::vector<std::string>{"stem", "scatter"};
  // Indices 0 and 1 pick from the list. Index 2 runs past its end and falls back to the default,
  // as does a missing list.
  EXPECT_EQ(detail::_get_plot_type(0, "line", types), "stem");
  EXPECT_EQ(detail::_get_plot_type(1, "line", types), "scatter");
  EXPECT_EQ(detail::_get_plot_type(2, "line", types), "line");
  EXPECT_EQ(detail::_get_plot_type(0, "line", std::nullopt), "line");
}

TEST(ProcessData, EmptyTableIsCopiedWithBaseZeroWhateverTheFlags) {
  const Table empty = observations({});
  // Even with centring, reindexing and day regrouping all requested, an empty table comes back
  // equal to the input with base 0.
  const auto p = detail::_process_data(empty, true, true, "D");
  EXPECT_TRUE(p.ts_processed.equals(empty));
  EXPECT_EQ(p.basevalue, 0.0);
}

TEST(ProcessData, CentresOnTheMidRangeNotTheMean) {
  const Table ts = observations({{"12001", "1", "2111", {10, 20, 40}}});
  // The mid-range of 10, 20 and 40 is (10 + 40) / 2 = 25, while the mean would be 23.33. Centring
  // subtracts 25, giving -15, -5 and 15.
  const auto centred = detail::_process_data(ts, true);
  EXPECT_EQ(centred.basevalue, 25.0);
  EXPECT_EQ(values_of(centred.ts_processed), (std::vector<double>{-15, -5, 15}));
  EXPECT_EQ(values_of(ts), (std::vector<double>{10, 20, 40})) << "the caller's table keeps its values";

  // Without centring the base is still computed as 25, but the values are left as they are.
  const auto kept = detail::_process_data(ts, false);
  EXPECT_EQ(kept.basevalue, 25.0);
  EXPECT_EQ(values_of(kept.ts_processed), (std::vector<double>{10, 20, 40}));
}

TEST(ProcessData, AllMissingGivesAMissingBase) {
  // With only NaN there is no minimum or maximum, so the base is NaN and the centred values stay
  // NaN.
  const auto p = detail::_process_data(observations({{"12001", "1", "2111", {NAN, NAN}}}), true);
  EXPECT_TRUE(std::isnan(p.basevalue));
  for (double v : values_of(p.ts_processed)) EXPECT_TRUE(std::isnan(v));
}

TEST(ProcessData, DayRegroupingCoversEveryDayBetweenFirstAndLast) {
  // Day 1: 1, 2, 4 at 06:00, 12:00, 18:00; day 2: nothing; day 3: 10 at 03:00.
  Table ts = observations({{"12001", "1", "2111", {1, 2, 4}, "2024-01-01 06:00:00", Duration::hours(6)},
                           {"12001", "1", "2111", {10}, "2024-01-03 03:00:00"}});
  // Daily medians: day 1 has median 2 from 1, 2 and 4; the empty day 2 is NaN; day 3 is 10. The
  // base (2 + 10) / 2 = 6 skips the NaN day.
  const auto median = detail::_process_data(ts, false, false, "D");
  EXPECT_EQ(median.ts_processed.time_index(),
            (std::vector<Timestamp>{at("2024-01-01"), at("2024-01-02"), at("2024-01-03")}));
  const auto m = values_of(median.ts_processed);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], 2.0);
  EXPECT_TRUE(std::isnan(m[1]));
  EXPECT_EQ(m[2], 10.0);
  EXPECT_EQ(median.basevalue, 6.0) << "mid-range of the daily medians";

  // With "sum" the empty day becomes 0 rather than NaN: 1 + 2 + 4 = 7, then 0, then 10.
  const auto sum = detail::_process_data(ts, false, false, "sum");
  EXPECT_EQ(values_of(sum.ts_processed), (std::vector<double>{7, 0, 10}));

  // A grouping code other than "D" or "sum" returns the table unchanged.
  const auto other = detail::_process_data(ts, false, false, "H");
  EXPECT_TRUE(other.ts_processed.equals(ts));
}

TEST(ProcessData, ReindexFillsTheGapsOfTheSampleGrid) {
  Table ts = observations(
      {{"12001", "1", "2111", {1, 2}, "2024-01-01 10:00:00"}, {"12001", "1", "2111", {5}, "2024-01-01 10:04:00"}});
  // Samples at 10:00, 10:01 and 10:04 on a one-minute grid reindex to five rows, with 10:02 and
  // 10:03 filled by NaN. The mid-range (1 + 5) / 2 = 3 turns the first value into -2 and the last
  // into 2.
  const auto p = detail::_process_data(ts, true, true);
  EXPECT_EQ(p.ts_processed.num_rows(), 5u);
  const auto v = values_of(p.ts_processed);
  EXPECT_EQ(v[0], -2.0);
  EXPECT_TRUE(std::isnan(v[2]) && std::isnan(v[3]));
  EXPECT_EQ(v[4], 2.0);
}

TEST(SetupAxis, TitleUnitTicksInversionAndXLabel) {
  struct Case {
    std::optional<std::string> unit;
    std::string label;  // "" when untouched
  };
  // The units ms, 10-10 and 10-9 map to special labels, other codes show as written, and an empty
  // or missing unit leaves the y label blank.
  for (const Case& c : {Case{"ms", "$ 10^{-3} $角秒"}, Case{"10-10", "应变/$ 10^{-10} $"},
                        Case{"10-9", "应变/$ 10^{-9} $"}, Case{"mm", "mm"}, Case{"", ""}, Case{std::nullopt, ""}}) {
    auto [f, axes] = fig::subplots(1);
    fig::Axes& ax = *axes[0];
    // Seeding an old x label shows that _setup_axis replaces it even when no x label argument is
    // passed.
    ax.set_xlabel("old");
    detail::_setup_axis(ax, "甲台/1/水位", c.unit, std::vector<double>{-3, 0, 4}, true);
    EXPECT_EQ(ax.title().text, "甲台/1/水位");
    EXPECT_EQ(ax.title().props.size, 11);
    EXPECT_EQ(ax.yaxis().label().text, c.label) << c.unit.value_or("(none)");
    EXPECT_EQ(fixed_yticks(ax), (std::vector<double>{-3, 0, 4}));
    EXPECT_TRUE(ax.yaxis_inverted());
    EXPECT_EQ(ax.xaxis().label().text, "") << "the x label is always set";
  }
  auto [f, axes] = fig::subplots(1);
  // This call passes an empty tick list, no inversion and an explicit x label.
  detail::_setup_axis(*axes[0], "t", "m", std::vector<double>{}, false, "时间");
  EXPECT_TRUE(fixed_yticks(*axes[0]).empty()) << "an empty tick list sets no ticks";
  EXPECT_FALSE(axes[0]->yaxis_inverted());
  EXPECT_EQ(axes[0]->xaxis().label().text, "时间");
}

using SaveFigure = tessera_test::ScratchDirectory;

TEST_F(SaveFigure, WritesIntoFiguresAndLogsTheNameWithoutTheFolder) {
  LogCapture log(tessera::journalkit::plotting_logger());
  auto [f, axes] = fig::subplots(1);
  detail::_save_figure(*f, "A_1", "pdf");
  ASSERT_TRUE(std::filesystem::exists("figures/A_1.pdf"));
  // Reading the first four bytes confirms that the "pdf" format produced real PDF content, not
  // just a file with that name.
  std::ifstream in("figures/A_1.pdf", std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  // The message carries only the file name with its extension, not the figures/ path.
  EXPECT_EQ(log.lines().back(), "INFO Figure A_1.pdf has been saved to current folder.");
}

TEST_F(SaveFigure, AFigureThatCannotBeWrittenRaisesAndLogsNothingOfIt) {
  // A plain file named figures stands where the output folder must go, so the save cannot write
  // and must throw OSError.
  std::ofstream("figures") << "a file in the way";
  LogCapture log(tessera::journalkit::plotting_logger());
  auto [f, axes] = fig::subplots(1);
  // No format is passed here, so this call relies on the default format.
  EXPECT_THROW(detail::_save_figure(*f, "A_1"), tessera::OSError);
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("has been saved"), std::string::npos) << line;
}

TEST(Statistics, NoLinesWithoutValuesAndNoneWithoutFlags) {
  // An empty table and one holding only NaN both give no statistics lines, even with both flags
  // on.
  for (const Table& t : {observations({}), observations({{"1", "1", "1", {NAN, NAN}}})}) {
    auto [f, axes] = fig::subplots(1);
    detail::_add_statistics(*axes[0], t, {}, true, true);
    EXPECT_TRUE(axes[0]->lines().empty());
  }
  auto [f, axes] = fig::subplots(1);
  // With both flags off nothing is drawn, even though the table has values.
  detail::_add_statistics(*axes[0], observations({{"1", "1", "1", {1, 2}}}), {}, false, false);
  EXPECT_TRUE(axes[0]->lines().empty());
}

TEST(Statistics, MeanAndSigmaLinesInTheirStyleAndLabels) {
  // 1, 2, 3, 4 (and a missing value): mean 2.5, sample std sqrt(5/3).
  const Table t = observations({{"1", "1", "1", {1, NAN, 2, 3, 4}}});
  // The squared deviations of 1 to 4 from 2.5 sum to 5; divided by n - 1 = 3 this gives the sample
  // variance.
  const double sd = std::sqrt(5.0 / 3.0);
  struct Case {
    cw::StdMultiplier k;
    std::string upper, lower;
  };
  // The label follows the multiplier as given: 2.0 and 1.5 keep their decimal, while the integer 3
  // prints as +3σ.
  for (const Case& c : {Case{2.0, "+2.0σ", "-2.0σ"}, Case{1.5, "+1.5σ", "-1.5σ"}, Case{3, "+3σ", "-3σ"}}) {
    auto [f, axes] = fig::subplots(1);
    cw::StatsStyle style;
    // Only the mean colour is overridden; the sigma lines must keep the defaults of gray, dotted
    // and alpha 0.5.
    style.mean_color = "b";
    detail::_add_statistics(*axes[0], t, style, true, true, c.k);
    const auto& lines = axes[0]->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label, "Mean");
    EXPECT_DOUBLE_EQ(lines[0].y[0], 2.5);
    EXPECT_EQ(lines[0].color, fig::to_rgba("b"));
    EXPECT_EQ(lines[0].linestyle, "--");
    EXPECT_EQ(lines[0].alpha, 0.7);
    EXPECT_EQ(lines[1].label, c.upper);
    EXPECT_NEAR(lines[1].y[0], 2.5 + c.k.value() * sd, 1e-12);
    EXPECT_EQ(lines[2].label, c.lower);
    EXPECT_NEAR(lines[2].y[0], 2.5 - c.k.value() * sd, 1e-12);
    for (int i : {1, 2}) {
      EXPECT_EQ(lines[i].color, fig::to_rgba("gray"));
      EXPECT_EQ(lines[i].linestyle, ":");
      EXPECT_EQ(lines[i].alpha, 0.5);
      EXPECT_TRUE(lines[i].x_axes_fraction) << "across the whole panel";
    }
  }
}

TEST(Annotations, DefaultsOfTheRecordAndPropsAsTextOptions) {
  auto [f, axes] = fig::subplots(1);
  // The first record leaves xytext and props unset to check the defaults of a 10,10 point offset
  // and a "->" arrow. Its x is a timestamp, while the second record's x is a plain number.
  const std::vector<cw::Annotation> records = {
      {.text = "峰", .x = at("2024-01-02"), .y = 3.0},
      {.text = "谷", .x = 1.5, .y = -1.0, .xytext = {0, -20}, .props = {{"color", "red"}, {"fontsize", 9.0}}},
  };
  detail::_add_annotations(*axes[0], &records);
  const auto& a = axes[0]->annotations();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].text, "峰");
  EXPECT_DOUBLE_EQ(a[0].x, 19724.0) << "2024-01-02 is day 19724 since 1970-01-01";
  EXPECT_EQ(a[0].y, 3.0);
  EXPECT_EQ(a[0].textcoords, fig::Coords::OffsetPoints);
  EXPECT_EQ(std::pair(a[0].xytext_x, a[0].xytext_y), std::pair(10.0, 10.0));
  ASSERT_TRUE(a[0].arrow);
  EXPECT_EQ(a[0].arrow->arrowstyle, "->");
  // Entries in props become text options: "color" sets the colour and "fontsize" sets the size.
  EXPECT_EQ(a[1].props.color, fig::to_rgba("red"));
  EXPECT_EQ(a[1].props.size, 9.0);
  EXPECT_EQ(a[1].xytext_y, -20.0);
}

TEST(Annotations, ARecordWithoutAKeyEndsTheCallAfterTheEarlierOnes) {
  auto [f, axes] = fig::subplots(1);
  // The second record has no y, so the call throws KeyError after drawing the first record, and
  // the error text mentions y.
  const std::vector<cw::Annotation> records = {{.text = "a", .x = 1.0, .y = 1.0}, {.text = "b", .x = 2.0}};
  try {
    detail::_add_annotations(*axes[0], &records);
    FAIL() << "expected a KeyError";
  } catch (const tessera::KeyError& e) {
    EXPECT_NE(std::string(e.what()).find('y'), std::string::npos);
  }
  // The annotation drawn before the failure stays on the panel.
  EXPECT_EQ(axes[0]->annotations().size(), 1u);
}

// Builds an earthquake table indexed by date, one row per distance at hourly steps from 01:00,
// with magnitudes 4, 5, …, sizes 5, 10, … and texts E0, E1, …. With the flag false, the size and
// text columns are left out to trigger the missing-column warning.
Table quakes(const std::vector<double>& km, bool with_size_and_text = true) {
  std::vector<Timestamp> when;
  std::vector<double> mag, size;
  std::vector<std::string> text;
  for (std::size_t i = 0; i < km.size(); ++i) {
    when.push_back(at("2024-01-01") + Duration::hours(static_cast<std::int64_t>(i + 1)));
    mag.push_back(4.0 + static_cast<double>(i));
    size.push_back(5.0 * static_cast<double>(i + 1));
    text.push_back("E" + std::to_string(i));
  }
  Table t{{"magnitude", Column(mag)}, {"distance", Column(km)}};
  if (with_size_and_text) {
    t.set_column("size", Column(size));
    t.set_column("text", texts(text));
  }
  t.set_index_labels(Column(when), "date");
  return t;
}

TEST(SecondaryData, MissingColumnsAreNamedInTheirFixedOrder) {
  LogCapture log(tessera::journalkit::plotting_logger());
  auto [f, axes] = fig::subplots(1);
  const Table t = quakes({30, 120}, false);
  // Both a table with missing columns and a null table return nullptr.
  EXPECT_EQ(detail::_add_secondary_data(*axes[0], &t), nullptr);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARNING 缺少必要列: size, text"}));
  EXPECT_EQ(f->axes().size(), 1u) << "no twin axes";
  EXPECT_EQ(detail::_add_secondary_data(*axes[0], nullptr), nullptr);
}

TEST(SecondaryData, TwinAxisRangeLabelsAndMarkers) {
  struct Case {
    std::vector<double> km;
    std::pair<double, double> ylim;
  };
  // Each expected range is the distance span padded by 50 km on each side, with the lower end
  // clamped at 0. So 30..120 gives 0..170, 180..260 gives 130..310, and a single 75 gives 25..125.
  for (const Case& c : {Case{{30, 120}, {0, 170}}, Case{{180, 260}, {130, 310}}, Case{{75}, {25, 125}}}) {
    auto [f, axes] = fig::subplots(1);
    const Table t = quakes(c.km);
    fig::Axes* twin = detail::_add_secondary_data(*axes[0], &t);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->twin_parent(), axes[0]);
    EXPECT_FALSE(twin->patch_visible);
    EXPECT_EQ(twin->get_ylim(), c.ylim);
    EXPECT_EQ(twin->yaxis().label().text, "震中距(km)");
    EXPECT_EQ(twin->yaxis().label().props.color, fig::to_rgba("red"));
    EXPECT_TRUE(twin->spine("right").visible);
    EXPECT_EQ(twin->spine("right").color, fig::to_rgba("red"));
    EXPECT_EQ(twin->yaxis().tick_label_color, fig::to_rgba("red"));
    ASSERT_EQ(twin->collections().size(), 1u);
    const auto& dots = twin->collections()[0];
    EXPECT_EQ(dots.y, c.km);
    EXPECT_EQ(dots.sizes.front(), 5.0) << "areas are the size column, square points";
    EXPECT_EQ(dots.label, "地震");
    EXPECT_EQ(dots.alpha, 0.7);
    ASSERT_EQ(twin->annotations().size(), c.km.size());
    const auto& label = twin->annotations()[0];
    EXPECT_EQ(label.text, "E0");
    // Event labels sit 5,5 points off their marker in 8-point text with no arrow.
    EXPECT_EQ(std::pair(label.xytext_x, label.xytext_y), std::pair(5.0, 5.0));
    EXPECT_EQ(label.props.size, 8.0);
    EXPECT_FALSE(label.arrow);
  }
}

TEST(StatsStyle, SetByNameWarnsForUnknownNamesAndAppliesTheRest) {
  cw::TSPlotter plotter(network());
  LogCapture log(tessera::journalkit::plotting_logger());
  // The unknown name foo only logs a warning; the known names around it still apply.
  plotter.set_stats_style({{"mean_color", "blue"}, {"foo", 1.0}, {"std_alpha", 0.25}});
  EXPECT_EQ(plotter.stats_style().mean_color, "blue");
  EXPECT_EQ(plotter.stats_style().std_alpha, 0.25);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARNING 未知的统计线样式参数: foo"}));
  // A value of the wrong type for a known field throws TypeError instead of being logged.
  EXPECT_THROW(plotter.set_stats_style({{"mean_alpha", "high"}}), tessera::TypeError);
}

}  // namespace

namespace {

using Construction = tessera_test::ScratchDirectory;

TEST_F(Construction, LoadsTheNetworkOnceThroughTheMetadataCache) {
  tessera::db::Connection conn = fetch_fixture::database();
  // This first plotter reads the network through conn and fills the cache directory under dir_.
  const cw::TSPlotter plotter(conn, {.mean_color = "k", .metadata_dir = dir_ / "cache", .refresh_metadata = true});
  EXPECT_EQ(plotter.stations_table().column("STATIONID").text_at(0), "12001");
  // Items are read by position: column 1 holds the name and column 2 the unit code.
  EXPECT_EQ(plotter.items_table().column_at(1).text_at(0), "北南分量");
  EXPECT_EQ(plotter.items_table().column_at(2).text_at(0), "ms") << "the unit code at position 2";
  EXPECT_FALSE(plotter.points_table().empty());
  EXPECT_EQ(plotter.stats_style().mean_color, "k");
  EXPECT_EQ(plotter.stats_style().std_color, "gray");

  // Later plotters answer from the cache without a connection; without either there is no plotter.
  EXPECT_EQ(cw::TSPlotter(std::nullopt, {.metadata_dir = dir_ / "cache"}).items_table().num_rows(),
            plotter.items_table().num_rows());
  // With an empty cache directory and no connection the network cannot be loaded, so construction
  // throws RuntimeError.
  EXPECT_THROW(cw::TSPlotter(std::nullopt, {.metadata_dir = dir_ / "empty"}), tessera::RuntimeError);
}

}  // namespace
