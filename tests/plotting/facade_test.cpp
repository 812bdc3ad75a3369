// The plotting facade: its names are the very entities of their modules, and
// the older figure functions draw through a new plotter in blue and green.

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

#include "../chartwork/plot_fixture.hpp"
#include "../fetching/fetch_fixture.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/plotting.hpp"

namespace {

namespace fs = std::filesystem;
namespace fig = tessera::figure;
namespace plotting = tessera::plotting;
using namespace plot_fixture;

// Names are compared by address, so each facade name must be the very function, not a wrapper. The
// plotter type is checked at compile time.
TEST(PlottingNames, AreTheEntitiesOfTheirModules) {
  static_assert(std::is_same_v<plotting::TSPlotter, tessera::chartwork::TSPlotter>);
  EXPECT_EQ(&plotting::calculate_stats, &tessera::chartaid::calculate_stats);
  EXPECT_EQ(&plotting::create_figures_folder, &tessera::chartaid::create_figures_folder);
  EXPECT_EQ(&plotting::font_suptitle, &tessera::chartaid::font_suptitle);
  EXPECT_EQ(&plotting::font_title, &tessera::chartaid::font_title);
  EXPECT_EQ(&plotting::font_unit, &tessera::chartaid::font_unit);
  EXPECT_EQ(&plotting::font_xlabel, &tessera::chartaid::font_xlabel);
  EXPECT_EQ(&plotting::get_freq_str, &tessera::chartaid::get_freq_str);
  EXPECT_EQ(&plotting::legend_font, &tessera::chartaid::legend_font);
  EXPECT_EQ(&plotting::plot_annual_comparison, &tessera::yearview::plot_annual_comparison);
  EXPECT_EQ(&plotting::reindex_df_by_interval, &tessera::chartaid::reindex_df_by_interval);
}

// Each test gets a fresh fixture database and a three-sample series. items_args asks for a
// metadata refresh into a cache directory under the scratch directory on every call.
class Facade : public tessera_test::ScratchDirectory {
protected:
  tessera::db::Connection conn = fetch_fixture::database();
  // 甲台 (12001), point 1, item 2311 (北南分量, ms): minutes 10:00, 10:01 and 10:04.
  Table ts = observations(
      {{"12001", "1", "2311", {1, 2}, "2024-01-01 10:00:00"}, {"12001", "1", "2311", {5}, "2024-01-01 10:04:00"}});
  plotting::ItemsArgs items_args() { return {.conn = conn, .metadata_dir = dir_ / "cache", .refresh_metadata = true}; }
};

TEST_F(Facade, StatisticsLinesAreBlueAndGreenAndFurtherOptionsReachThePlotter) {
  // The third argument carries plotter options by name. The facade supplies its own colours for
  // the mean and σ lines that these options add.
  const auto last = plotting::plot_by_items(ts, items_args(), {{"show_mean", true}, {"show_std", true}});
  ASSERT_TRUE(last);
  const auto& lines = last->axes[0]->lines();
  ASSERT_EQ(lines.size(), 4u) << "the series, the mean and two σ lines";
  EXPECT_EQ(lines[1].label, "Mean");
  EXPECT_EQ(lines[1].color, fig::to_rgba("blue"));
  EXPECT_EQ(lines[2].color, fig::to_rgba("green"));
  EXPECT_EQ(lines[3].color, fig::to_rgba("green"));
  EXPECT_EQ(last->axes[0]->title().text, "甲台/1/北南分量/base=3.0");
  // The relative path checks that the figure went into a figures folder of the working directory,
  // named from item and point.
  EXPECT_TRUE(fs::exists("figures/2311_1.png"));

  // A plotter made directly keeps red and grey.
  plotting::TSPlotter own(conn, {.metadata_dir = dir_ / "cache"});
  // Built directly, the plotter keeps its own defaults. That shows the blue and green come from
  // the facade.
  const auto direct = own.plot_by_items(ts, {.show_mean = true, .show_std = true});
  EXPECT_EQ(direct->axes[0]->lines()[1].color, fig::to_rgba("r"));
  EXPECT_EQ(direct->axes[0]->lines()[2].color, fig::to_rgba("gray"));
}

TEST_F(Facade, MyReindexReachesThePlotterAsReindex) {
  auto args = items_args();
  // Without reindexing, only the three samples are drawn. With my_reindex, the minute grid from
  // 10:00 to 10:04 gives five points.
  EXPECT_EQ(plotting::plot_by_items(ts, args)->axes[0]->lines()[0].y.size(), 3u);
  args.my_reindex = true;
  EXPECT_EQ(plotting::plot_by_items(ts, args)->axes[0]->lines()[0].y.size(), 5u) << "10:02 and 10:03 as gaps";
}

TEST_F(Facade, EveryCallLoadsTheMetadataAnew) {
  plotting::plot_by_items(ts, items_args());
  // The source's station name changes after a first plot. Because items_args requests a refresh
  // each time, the second title shows the new name.
  conn.execute("UPDATE DOZOZO.QZ_DICT_STATIONS SET STATIONNAME = '新甲台' WHERE STATIONID = '12001'");
  EXPECT_EQ(plotting::plot_by_items(ts, items_args())->axes[0]->title().text, "新甲台/1/北南分量/base=3.0");
}

TEST_F(Facade, StationsWithRainfallAndArgumentsGivenTwiceAreRefused) {
  // A two-day rainfall series indexed by STARTDATE; with it, plot_by_stations adds a second axes
  // for rainfall below the series.
  Table rain{{"OBSVALUE", Column({0.0, 4.5})}};
  rain.set_index_labels(Column(std::vector<Timestamp>{at("2024-01-01"), at("2024-01-02")}), "STARTDATE");
  const auto last = plotting::plot_by_stations(
      ts, {.conn = conn, .rainfall = rain, .metadata_dir = dir_ / "cache", .refresh_metadata = true});
  ASSERT_EQ(last->axes.size(), 2u);
  EXPECT_EQ(last->axes[1]->title().text, "降雨量");
  EXPECT_EQ(last->axes[0]->lines()[0].label, "甲台/1/北南分量/base=3.0");
  // A prefix passed among the options is refused with TypeError.
  EXPECT_THROW(plotting::plot_by_items(ts, items_args(), {{"prefix", std::string("x")}}), tessera::TypeError);
}

}  // namespace
