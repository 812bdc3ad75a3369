/*
 * Tests plot_annual_comparison, which maps each year's samples onto dates of one reference year.
 * Each year is drawn as a scatter plus a centred rolling-mean line, and the last year gets a
 * filled band. The chart adds a dashed reference at the mean of the yearly means, a legend of the
 * lines, a title, a generation stamp, month ticks and a grid. The tests also check saving below
 * ./figures with a logged outcome, and errors that leave the caller's table as it was. The
 * ScratchDirectory fixture gives every test a fresh working directory, so saved figures never
 * collide between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.hpp"        // tests/support
#include "scratch_directory.hpp"  // tests/support
#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/table.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/figure.hpp"
#include "tessera/journalkit.hpp"
#include "tessera/postprocessing.hpp"
#include "tessera/yearview.hpp"

namespace fs = std::filesystem;
namespace fig = tessera::figure;
using tessera::Column;
using tessera::Table;
using tessera::Timestamp;
using tessera::yearview::AnnualOptions;
using tessera_test::LogCapture;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both helpers parse text like the chart does; day turns a date into the figure's numeric date
// units, which is what plotted x values hold.
Timestamp at(const char* text) { return tessera::parse_timestamp(text); }
double day(const char* text) { return fig::date2num(at(text)); }

// An observation table of the given samples, indexed by STARTDATE.
Table series(const std::vector<std::pair<const char*, double>>& samples) {
  std::vector<Timestamp> t;
  std::vector<double> v;
  for (const auto& [time, value] : samples) {
    t.push_back(at(time));
    v.push_back(value);
  }
  // Dates go in the index, named STARTDATE, and values go in OBSVALUE, the column the chart
  // requires.
  Table df{{"OBSVALUE", Column(std::move(v))}};
  df.set_index_labels(Column(std::move(t)), "STARTDATE");
  return df;
}

// Three years with hand-worked means: 2021 1..5 (3.00), 2022 (4.10), 2023
// 10..16 (13.00). 2023 comes first in the table: the chart orders years itself.
Table three_years() {
  // 2022's mean is (4.0 + 4.2 + 4.1 + 4.0 + 4.2) / 5 = 20.5 / 5 = 4.10.
  return series({{"2023-01-01 08:00", 10},
                 {"2023-01-02 08:00", 11},
                 {"2023-01-03 08:00", 12},
                 {"2023-01-04 08:00", 13},
                 {"2023-01-05 08:00", 14},
                 {"2023-01-06 08:00", 15},
                 {"2023-01-07 08:00", 16},
                 {"2021-03-01 00:00", 1},
                 {"2021-03-02 00:00", 2},
                 {"2021-03-03 00:00", 3},
                 {"2021-03-04 00:00", 4},
                 {"2021-03-05 00:00", 5},
                 {"2022-06-10 12:00", 4.0},
                 {"2022-06-11 12:00", 4.2},
                 {"2022-06-12 12:00", 4.1},
                 {"2022-06-13 12:00", 4.0},
                 {"2022-06-14 12:00", 4.2}});
}

// Small and coarse, so that saving in every test stays cheap.
AnnualOptions quick(AnnualOptions o = {}) {
  o.figsize = {4, 3};
  o.dpi = 20;
  return o;
}

void expect_values(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    // An expected NaN demands a NaN, since NaN is never near anything; other values allow 1e-9.
    if (std::isnan(expected[k])) {
      EXPECT_TRUE(std::isnan(got[k])) << what << " at " << k << ": " << got[k];
    } else {
      EXPECT_NEAR(got[k], expected[k], 1e-9) << what << " at " << k;
    }
  }
}

// The chart's figure (its axes is the figure's only one).
std::shared_ptr<tessera::figure::Figure> chart(Table& df, const tessera::yearview::AnnualOptions& o) {
  auto [fig, axes] = tessera::yearview::plot_annual_comparison(df, o);
  // The returned axes list must hold exactly the figure's own axes object.
  EXPECT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes.at(0), fig->axes().at(0).get());
  return fig;
}

// Every test runs in a fresh working directory, where the chart makes `figures`.
using AnnualChart = tessera_test::ScratchDirectory;

}  // namespace

TEST_F(AnnualChart, EachYearIsAScatterASmoothedLineAndTheLastYearIsFilled) {
  Table df = three_years();
  auto f = chart(df, quick());
  ASSERT_TRUE(f);
  ASSERT_EQ(f->axes().size(), 1U);
  const fig::Axes& ax = *f->axes()[0];

  // The caller's table gains the normalized dates (reference year 2024, midnight).
  ASSERT_TRUE(df.has_column("datetime_norm"));
  // Normalization keeps month and day and drops the time: the first row, at 08:00 on the first of
  // January, becomes midnight on the first of January of the reference year.
  EXPECT_EQ(df.column("datetime_norm").timestamps()[0], at("2024-01-01"));

  // Colours of viridis at 0, 1/3 and 2/3 (matplotlib's map; the engine's is a
  // fit within about 1 %).
  const std::vector<fig::Color> viridis = {
      {0.267004, 0.004874, 0.329415}, {0.190631, 0.407061, 0.556089}, {0.20803, 0.718701, 0.472873}};
  const std::vector<std::string> labels = {"2021 (Mean: 3.00)", "2022 (Mean: 4.10)", "2023 (Mean: 13.00)"};
  // Years come out ascending whatever the table order, so index 0 is the earliest year and index 2
  // is the last one, which is the year that gets filled.
  const std::vector<std::vector<double>> x = {
      {day("2024-03-01"), day("2024-03-02"), day("2024-03-03"), day("2024-03-04"), day("2024-03-05")},
      {day("2024-06-10"), day("2024-06-11"), day("2024-06-12"), day("2024-06-13"), day("2024-06-14")},
      {day("2024-01-01"), day("2024-01-02"), day("2024-01-03"), day("2024-01-04"), day("2024-01-05"), day("2024-01-06"),
       day("2024-01-07")}};
  // Window 5: the first two and last two samples of a year have no smoothed value.
  const std::vector<std::vector<double>> smoothed = {
      {kNaN, kNaN, 3, kNaN, kNaN}, {kNaN, kNaN, 4.1, kNaN, kNaN}, {kNaN, kNaN, 12, 13, 14, kNaN, kNaN}};

  ASSERT_EQ(ax.collections().size(), 3U);
  ASSERT_EQ(ax.lines().size(), 4U);  // three smoothed lines and the reference line
  for (std::size_t i = 0; i < 3; ++i) {
    const fig::PathCollection& sc = ax.collections()[i];
    const fig::Line2D& line = ax.lines()[i];
    // Year i takes the colour map at i / 3 for both its scatter and its line; the 0.012 tolerance
    // allows for the engine's fitted map.
    for (const fig::Color& c : {sc.facecolor, line.color}) {
      EXPECT_NEAR(c.r, viridis[i].r, 0.012) << i;
      EXPECT_NEAR(c.g, viridis[i].g, 0.012) << i;
      EXPECT_NEAR(c.b, viridis[i].b, 0.012) << i;
    }
    EXPECT_EQ(sc.sizes, std::vector<double>{10.0});
    EXPECT_EQ(sc.alpha, 0.3);
    // Scatters carry no label, so the legend lists lines only.
    EXPECT_TRUE(sc.label.empty());
    expect_values(sc.x, x[i], "scatter x " + std::to_string(i));
    EXPECT_EQ(line.x, sc.x);
    // Each smoothed value is the centred mean of five samples: 2023's 10 11 12 13 14 give 12 at
    // its third sample, and 2021's only complete window gives 3.
    expect_values(line.y, smoothed[i], "smoothed " + std::to_string(i));
    EXPECT_EQ(line.linewidth, 2.0);
    EXPECT_EQ(line.alpha, 0.9);
    EXPECT_EQ(line.label, labels[i]);
  }

  // The band under the last year's line reaches down to its smallest smoothed value.
  ASSERT_EQ(ax.fills().size(), 1U);
  const fig::FillBetween& band = ax.fills()[0];
  // The band takes the colour of the last year's line, and its lower edge is that year's smallest
  // smoothed value, 12, with NaNs ignored.
  EXPECT_EQ(band.facecolor, ax.lines()[2].color);
  EXPECT_EQ(band.alpha, 0.1);
  expect_values(band.x, x[2], "fill x");
  expect_values(band.y1, smoothed[2], "fill top");
  EXPECT_EQ(band.y2, std::vector<double>(7, 12.0));

  // Reference: the mean of the yearly means (3 + 4.1 + 13) / 3, not of the 17 samples.
  const fig::Line2D& ref = ax.lines()[3];
  // x in axes fraction from 0 to 1 spans the whole width whatever the date limits.
  EXPECT_TRUE(ref.x_axes_fraction);
  EXPECT_EQ(ref.x, (std::vector<double>{0, 1}));
  // Yearly means give (3 + 4.1 + 13) / 3 = 6.7; averaging all 17 samples would give 126.5 / 17,
  // about 7.44.
  EXPECT_NEAR(ref.y[0], 6.7, 1e-12);
  EXPECT_EQ(ref.y[0], ref.y[1]);
  EXPECT_EQ(ref.color, fig::to_rgba("red"));
  EXPECT_EQ(ref.linestyle, "--");
  EXPECT_EQ(ref.alpha, 0.6);
  EXPECT_EQ(ref.linewidth, 1.0);
  // An empty label keeps the reference line out of the legend.
  EXPECT_TRUE(ref.label.empty());

  // Only the smoothed lines are in the legend.
  ASSERT_TRUE(ax.get_legend());
  const fig::Legend& legend = *ax.get_legend();
  ASSERT_EQ(legend.entries.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(legend.entries[i].label, labels[i]);
  EXPECT_EQ(legend.title, "年份 (年平均值)");
  EXPECT_EQ(legend.loc, "upper left");
  EXPECT_EQ(legend.framealpha, 0.8);
  EXPECT_EQ(legend.text_props.size, 9.0);
  EXPECT_EQ(legend.text_props.family.front(), "STSong");
}

TEST_F(AnnualChart, SubtractMeanCentresEveryYearOnZero) {
  Table df = three_years();
  // Each year has its own mean subtracted before its values are drawn and labelled.
  auto f = chart(df, quick({.subtract_mean = true}));
  const fig::Axes& ax = *f->axes()[0];
  // Labels may read -0.00, since a mean of values minus their mean can round to a tiny negative.
  const std::regex zero(R"(202[123] \(Mean: -?0\.00\))");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::regex_match(ax.lines()[i].label, zero)) << ax.lines()[i].label;
  expect_values(ax.lines()[2].y, {kNaN, kNaN, -1, 0, 1, kNaN, kNaN}, "2023 minus 13");
  // The mean of zero-centred yearly means is zero.
  EXPECT_NEAR(ax.lines()[3].y[0], 0.0, 1e-12);
}

TEST_F(AnnualChart, TitleLabelsStampTicksGridAndInversion) {
  struct TitleCase {
    std::string station, direction, title;
  };
  // The title joins station and direction before a fixed suffix; with both empty, a different
  // fixed title is used.
  for (const TitleCase& c : std::vector<TitleCase>{{"S1", "", "S1同年对比"},
                                                   {"", "", "同年对比曲线"},
                                                   {"", "NS", "NS同年对比"},
                                                   {"泰安", "东西", "泰安东西同年对比"}}) {
    Table df = three_years();
    auto f = chart(df, quick({.station_name = c.station, .direction = c.direction}));
    EXPECT_EQ(f->axes()[0]->title().text, c.title);
  }

  Table df = three_years();
  // Timestamps taken before and after the call bound the time the stamp may show.
  const Timestamp before = Timestamp::now();
  auto f = chart(df, quick({.invert_y = true, .y_label = "水位/m"}));
  const Timestamp after = Timestamp::now();
  const fig::Axes& ax = *f->axes()[0];
  EXPECT_EQ(ax.title_pad(), 15.0);
  EXPECT_EQ(ax.title().props.size, 11.0);
  EXPECT_EQ(ax.title().props.family.front(), "STSong");
  EXPECT_EQ(ax.xaxis().label().text, "日期 (月-日)");
  EXPECT_EQ(ax.yaxis().label().text, "水位/m");
  EXPECT_EQ(ax.xaxis().labelpad(), 10.0);
  EXPECT_EQ(ax.yaxis().labelpad(), 10.0);
  EXPECT_TRUE(ax.yaxis_inverted());

  // The stamp: local time to the minute, lower right corner of the figure.
  ASSERT_EQ(f->texts().size(), 1U);
  const fig::Text& stamp = f->texts()[0];
  std::smatch m;
  ASSERT_TRUE(std::regex_match(stamp.text, m, std::regex(R"(Generated: (\d{4}-\d\d-\d\d \d\d:\d\d))"))) << stamp.text;
  const Timestamp stamped = tessera::parse_timestamp(m[1].str());
  EXPECT_LE(stamped, after);
  // The stamp is cut to the minute, so it may read up to a minute earlier than before.
  EXPECT_GT(stamped, before - tessera::Duration::minutes(1));
  EXPECT_EQ(stamp.coords, fig::Coords::FigureFraction);
  EXPECT_EQ(stamp.x, 0.99);
  EXPECT_EQ(stamp.y, 0.01);
  EXPECT_EQ(stamp.props.ha, "right");
  EXPECT_EQ(stamp.props.size, 8.0);
  EXPECT_EQ(stamp.props.style, "italic");
  EXPECT_EQ(stamp.props.alpha, 0.5);

  // Month ticks on the first of each month over January to June 2024.
  std::vector<std::string> tick_labels;
  for (const fig::Tick& t : ax.xaxis().major_ticks()) tick_labels.push_back(t.label);
  // Ticks fall on the first of each month across the normalized samples, which here run from
  // January into June.
  EXPECT_EQ(tick_labels, (std::vector<std::string>{"01-01", "02-01", "03-01", "04-01", "05-01", "06-01"}));
  EXPECT_EQ(ax.xaxis().tick_label_rotation(), 45.0);
  EXPECT_EQ(ax.xaxis().tick_label_ha(), "right");

  const fig::GridLines& grid = ax.gridlines();
  EXPECT_TRUE(grid.x && grid.y);
  EXPECT_EQ(grid.linestyle, "--");
  EXPECT_EQ(grid.alpha, 0.3);

  Table plain = three_years();
  // With grid switched off no gridlines are drawn, and without invert_y the y axis keeps its
  // normal direction.
  auto g = chart(plain, quick({.grid = false}));
  EXPECT_FALSE(g->axes()[0]->gridlines().x || g->axes()[0]->gridlines().y);
  EXPECT_FALSE(g->axes()[0]->yaxis_inverted());
}

TEST_F(AnnualChart, CallersTickFormatterLabelsTheYAxis) {
  Table df = three_years();
  // The formatter receives each tick's value and position index, and every tick label must be
  // exactly what it returned.
  auto f = chart(df, quick({.y_axis_format = [](double v, int pos) {
                   return std::to_string(pos) + ":" + tessera::format_rounded(v, 1);
                 }}));
  const auto ticks = f->axes()[0]->yaxis().major_ticks();
  ASSERT_FALSE(ticks.empty());
  for (std::size_t k = 0; k < ticks.size(); ++k) {
    EXPECT_EQ(ticks[k].label, std::to_string(k) + ":" + tessera::format_rounded(ticks[k].value, 1));
  }
}

TEST_F(AnnualChart, SavePathsAndAFailedSaveThatStillReturnsTheFigure) {
  // Captures the plotting logger's records for the test's scope, so the last line shows each
  // save's outcome.
  LogCapture log(tessera::journalkit::plotting_logger());
  struct Case {
    std::string output_file;
    std::string saved_as;
  };
  for (const Case& c : std::vector<Case>{
           {"a.png", "./figures/a.png"}, {"./figures/b.png", "./figures/b.png"}, {"d.svg", "./figures/d.svg"}}) {
    Table df = three_years();
    auto f = chart(df, quick({.output_file = c.output_file}));
    EXPECT_TRUE(fs::is_regular_file(c.saved_as)) << c.saved_as;
    EXPECT_EQ(log.lines().back(), "INFO Annual comparison chart saved as: " + c.saved_as);
  }

  // "figures/c.png" goes below the figures folder too; that sub-folder is missing.
  Table df = three_years();
  // Without the leading ./ the name counts as bare and is placed below ./figures, giving
  // ./figures/figures/c.png in a folder that does not exist.
  auto f = chart(df, quick({.output_file = "figures/c.png"}));
  ASSERT_TRUE(f);
  // A failed save is logged as an error, and the finished figure with its four lines is still
  // returned.
  EXPECT_EQ(f->axes()[0]->lines().size(), 4U);
  const std::string last = log.lines().back();
  // rfind at position 0 checks that the line starts with the prefix.
  EXPECT_EQ(last.rfind("ERROR Error saving chart: ", 0), 0U) << last;
  EXPECT_NE(last.find("./figures/figures/c.png"), std::string::npos) << last;
  EXPECT_FALSE(fs::exists("figures/figures/c.png"));

  // Once the sub-folder exists, the same name saves there, so the missing folder alone made the
  // earlier save fail.
  fs::create_directory("figures/figures");
  Table again = three_years();
  (void)chart(again, quick({.output_file = "figures/c.png"}));
  EXPECT_TRUE(fs::is_regular_file("figures/figures/c.png"));
  EXPECT_EQ(log.lines().back(), "INFO Annual comparison chart saved as: ./figures/figures/c.png");
}

TEST_F(AnnualChart, ExistingNormalizedDatesAreDrawnUnchanged) {
  Table df = three_years();
  // Normalizing to 2023 first leaves a datetime_norm that the chart uses as it stands: the table
  // is unchanged and x starts in 2023.
  tessera::postprocessing::create_normalized_dates(df, 2023);
  const Table before = df;
  auto f = chart(df, quick());
  EXPECT_TRUE(df.equals(before));
  EXPECT_EQ(f->axes()[0]->lines()[0].x.front(), day("2023-03-01"));
}

TEST_F(AnnualChart, AYearWithoutValuesKeepsTheReferenceLineAndAShortYearStaysInItsMonth) {
  Table df = series({{"2021-01-05", 1},
                     {"2021-01-06", 2},
                     {"2021-01-07", 3},
                     {"2022-05-01", kNaN},
                     {"2022-05-02", kNaN},
                     {"2023-07-01", 5},
                     {"2023-07-02", 7}});
  // Window 3 gives 2021 one smoothed value, at its middle sample, and gives 2023, with two
  // samples, none.
  auto f = chart(df, quick({.rolling_window = 3}));
  const fig::Axes& ax = *f->axes()[0];
  EXPECT_EQ(ax.lines()[0].label, "2021 (Mean: 2.00)");
  // A year of only NaNs still gets a line labelled with mean nan, and it is left out of the
  // reference mean.
  EXPECT_EQ(ax.lines()[1].label, "2022 (Mean: nan)");
  // The mean of the yearly means that exist: (2 + 6) / 2.
  ASSERT_EQ(ax.lines().size(), 4U);
  EXPECT_EQ(ax.lines()[3].y[0], 4.0);
  // January only: drawn over January of the common year only.
  for (double x : ax.collections()[0].x) {
    EXPECT_GE(x, day("2024-01-01"));
    EXPECT_LT(x, day("2024-02-01"));
  }
  // The last year is shorter than the window: no smoothed value, nothing to fill.
  expect_values(ax.lines()[2].y, {kNaN, kNaN}, "2023");
  // The band follows the last year, and with no smoothed value there is nothing to fill.
  EXPECT_TRUE(ax.fills().empty());
}

TEST_F(AnnualChart, ATextIndexOfDatesIsConvertedForTheCaller) {
  Table df{{"OBSVALUE", Column({1.0, 2.0, 3.0})}};
  // Text dates in the index are parsed and written back, so the caller's index becomes timestamps.
  df.set_index_labels(Column::strings({"2024-05-01", "2024-05-02", "2024-05-03"}), "STARTDATE");
  // Window 1 makes every sample its own smoothed value.
  auto f = chart(df, quick({.rolling_window = 1}));
  ASSERT_TRUE(df.index());
  EXPECT_EQ(df.index()->dtype(), tessera::DType::timestamp);
  EXPECT_EQ(f->axes()[0]->lines()[0].label, "2024 (Mean: 2.00)");
}

TEST_F(AnnualChart, BadInputIsRefusedAndTheTableKeepsItsColumns) {
  {
    Table df = series({{"2024-01-01", 1}});
    df.rename_column("OBSVALUE", "VALUE");
    const Table before = df;
    try {
      (void)chart(df, quick());
      FAIL() << "expected KeyError";
    } catch (const tessera::KeyError& e) {
      // The message names the missing column, and the table must come through unchanged.
      EXPECT_NE(std::string(e.what()).find("OBSVALUE"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(df.equals(before));
  }
  {
    Table df = three_years();
    const Table before = df;
    // A zero window is refused before the table is touched.
    EXPECT_THROW((void)chart(df, quick({.rolling_window = 0})), tessera::ValueError);
    EXPECT_TRUE(df.equals(before));
  }
  {
    Table df{{"OBSVALUE", Column::strings({"1.5"})}};
    df.set_index_labels(Column(std::vector<Timestamp>{at("2024-01-01")}), "STARTDATE");
    EXPECT_THROW((void)chart(df, quick()), tessera::TypeError);
    // A text value column fails before datetime_norm is added.
    EXPECT_FALSE(df.has_column("datetime_norm"));
  }
  // Indexes that are not dates: the error says what the index holds.
  struct IndexCase {
    std::optional<Column> index;
    std::string says;
  };
  // A missing index, a text index that does not parse and an integer index each fail with a
  // message naming the index and what it holds.
  for (const IndexCase& c : std::vector<IndexCase>{{std::nullopt, "default row positions"},
                                                   {Column::strings({"a", "b"}), "not dates"},
                                                   {Column({7, 8}), "int64"}}) {
    Table df{{"OBSVALUE", Column({1.0, 2.0})}};
    if (c.index) df.set_index_labels(*c.index);
    try {
      (void)chart(df, quick());
      FAIL() << "expected TypeError for " << c.says;
    } catch (const tessera::TypeError& e) {
      EXPECT_NE(std::string(e.what()).find("index"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // Only OBSVALUE remains, so no normalized column was left behind.
    EXPECT_EQ(df.num_columns(), 1U);
  }
  // A table that brings its own datetime_norm is not normalised, so its index is not converted either.
  Table df{{"OBSVALUE", Column({1.0})}, {"datetime_norm", Column(std::vector<Timestamp>{at("2024-05-01")})}};
  df.set_index_labels(Column::strings({"2024-05-01"}));
  try {
    (void)chart(df, quick());
    FAIL() << "expected TypeError";
  } catch (const tessera::TypeError& e) {
    // The message mentions texts, naming what the unconverted index holds.
    EXPECT_NE(std::string(e.what()).find("texts"), std::string::npos) << e.what();
  }
}

TEST_F(AnnualChart, AnEmptySeriesGivesAnEmptyChartWithoutAReferenceLine) {
  Table df{{"OBSVALUE", Column(std::vector<double>{})}};
  df.set_index_labels(Column(std::vector<Timestamp>{}), "STARTDATE");
  auto f = chart(df, quick());
  const fig::Axes& ax = *f->axes()[0];
  EXPECT_TRUE(ax.lines().empty());
  EXPECT_TRUE(ax.collections().empty());
  // With no output_file set, even the empty chart is saved, as Annual_Comparison.png in ./figures.
  EXPECT_TRUE(fs::is_regular_file("figures/Annual_Comparison.png"));
}
