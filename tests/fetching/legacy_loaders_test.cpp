/*
 * Checks the legacy loaders against a fixture database filled from SQL text. Each test creates one
 * data table, inserts rows through the fixture's row helper, runs a loader and inspects the
 * returned table's time index and OBSVALUE column. The daily loader is also checked for the error
 * it logs when given a bad store name and for refusing a NaN day count. The resistivity and water
 * loaders are checked for how they handle gaps, and for the KeyError they raise when their table
 * is absent.
 */
#include "tessera/fetching/legacy_loaders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fetch_fixture.hpp"
#include "log_capture.hpp"
#include "tessera/core.hpp"
#include "tessera/journalkit.hpp"

using namespace tessera;
using fetch_fixture::row;
using fetch_fixture::sql_text;
using tessera_test::LogCapture;

namespace {

// Renders a timestamp as its calendar day, the same date form the other tests write by hand.
std::string day_text(Timestamp t) { return format_timestamp(t, "%Y-%m-%d"); }

class LegacyLoadersTest : public ::testing::Test {
protected:
  // gtest makes a new fixture object for each test, so each test gets this connection anew.
  db::Connection conn = fetch_fixture::database();
};

TEST_F(LegacyLoadersTest, DailyLoaderFetchesTheLastDaysOfAMethod) {
  // Daily water levels of the last ten days; the loader asks for the last seven.
  const Timestamp today = Timestamp::now().floor_day();
  std::string sql = std::string("CREATE TABLE DOZOZO.QZ_411_DYU_90 ") + fetch_fixture::kTextColumns + ";\n";
  // back runs from 0 to 9, so the rows cover today and the nine days before, and each row's value
  // is its back. Today's row therefore holds "0".
  for (int back = 0; back < 10; ++back) {
    sql += row("QZ_411_DYU_90", "37005H", "1", "4112", day_text(today - Duration::days(back)), "90",
               sql_text(std::to_string(back)));
  }
  conn.execute(sql);
  const auto t = fetching::load_Oracle_data_daily(conn, 7, "预处理库", "水位", "日均值");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->num_rows(), 8u);  // today and the seven days before
  // A window of seven days reaches back to today minus seven, with one row per day.
  EXPECT_EQ(t->time_index().front(), today - Duration::days(7));
  EXPECT_EQ(t->time_index().back(), today);
  // Row 7 is today, written with back = 0, so its value is 0.
  EXPECT_EQ(t->column("OBSVALUE").number_at(7), 0.0);

  // The store's name comes second; a truth value in its place names no store.
  LogCapture log(journalkit::fetching_logger());
  EXPECT_FALSE(fetching::load_Oracle_data_daily(conn, 7, "True", "水位", "日均值"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR 未选择数据库类型!"}));
  // A NaN day count is refused with a ValueError rather than being logged.
  EXPECT_THROW(fetching::load_Oracle_data_daily(conn, std::nan(""), "预处理库", "水位", "日均值"), ValueError);
}

TEST_F(LegacyLoadersTest, ResistivityDropoutsOfTaianBecomeMissing) {
  std::string sql = std::string("CREATE TABLE DOZOZO.QZ_321_DYU_60 ") + fetch_fixture::kTextColumns + ";\n";
  // Hour 0 holds the value under test, hour 1 a normal reading.
  struct Case {
    const char* station;
    const char* item;
    const char* value;
    bool dropped;
  };
  // Each case gets its own day, 2024-01-01 to 2024-01-05 in order, so a row's day offset picks its
  // case. Only station 370082 with item 3212 or 3211 and a value under 8 is expected to drop: 7.99
  // goes and 8 stays, while the same 7.5 stays for item 3213 or for station 370081.
  const Case cases[] = {
      {"370082", "3212", "7.5", true},  {"370082", "3211", "7.99", true}, {"370082", "3211", "8", false},
      {"370082", "3213", "7.5", false}, {"370081", "3211", "7.5", false},
  };
  int day = 1;
  for (const Case& c : cases) {
    const std::string date = "2024-01-0" + std::to_string(day++);
    std::string hours = c.value;
    // Hour 0 takes the case's value and hours 1 to 23 take 50, giving 24 blank-separated values
    // per row.
    for (int k = 1; k < 24; ++k) hours += " 50";
    sql += row("QZ_321_DYU_60", c.station, "1", c.item, date, "60", sql_text(hours));
  }
  conn.execute(sql);
  const Table t = fetching::load_Oracle_data_resistivity_year(conn, "20240101");
  // Five days of 24 hourly readings each.
  ASSERT_EQ(t.num_rows(), 5u * 24);
  const auto& obs = t.column("OBSVALUE").f32();
  const auto& time = t.time_index();
  std::size_t checked = 0;
  for (std::size_t r = 0; r < t.num_rows(); ++r) {
    // Whole days since 2024-01-01, truncated; a row at 2024-01-03 05:00 gives d = 2.
    const int d = static_cast<int>((time[r] - parse_timestamp("2024-01-01")).ns / Duration::days(1).ns);
    // Only the row at midnight of its day holds the value under test.
    if (time[r] != parse_timestamp("2024-01-01") + Duration::days(d)) {
      EXPECT_EQ(obs[r], 50.0F);  // normal readings stay
      continue;
    }
    const Case& c = cases[d];
    SCOPED_TRACE(std::string(c.station) + "/" + c.item + "/" + c.value);
    EXPECT_EQ(std::isnan(obs[r]), c.dropped);
    ++checked;
  }
  // Exactly one hour-0 row was seen per case.
  EXPECT_EQ(checked, 5u);
}

TEST_F(LegacyLoadersTest, WaterLevelGetsOneRowPerDayFilledBackwards) {
  std::string sql = std::string("CREATE TABLE DOZOZO.QZ_411_DYU_90 ") + fetch_fixture::kTextColumns + ";\n";
  // The rows are inserted out of order, with gaps on the 3rd, 4th and 6th and a NULL on the 7th.
  // The loader is expected to sort them by day and span the 1st to the 7th.
  sql += row("QZ_411_DYU_90", "37005H", "1", "4112", "2024-01-05", "90", sql_text("5.0"));
  sql += row("QZ_411_DYU_90", "37005H", "1", "4112", "2024-01-01", "90", sql_text("1.0"));
  sql += row("QZ_411_DYU_90", "37005H", "1", "4112", "2024-01-02", "90", sql_text("2.0"));
  sql += row("QZ_411_DYU_90", "37005H", "1", "4112", "2024-01-07", "90", sql_text("NULL"));
  conn.execute(sql);
  const Table t = fetching::load_Oracle_data_water_year(conn);
  ASSERT_EQ(t.num_rows(), 7u);
  EXPECT_EQ(t.index_name(), "");
  EXPECT_EQ(t.time_index().front(), parse_timestamp("2024-01-01"));
  EXPECT_EQ(t.time_index().back(), parse_timestamp("2024-01-07"));
  ASSERT_EQ(t.column("OBSVALUE").dtype(), DType::float32);
  const auto& obs = t.column("OBSVALUE").f32();
  const std::vector<float> head(obs.begin(), obs.begin() + 5);
  // The 3rd and 4th take 5.0 from the 5th, the next later value.
  EXPECT_EQ(head, (std::vector<float>{1, 2, 5, 5, 5}));
  // Nothing later to fill from: the last two days stay missing.
  EXPECT_TRUE(std::isnan(obs[5]) && std::isnan(obs[6]));
  // Identifiers: the station written in lower case, and filled like any column.
  for (std::size_t r = 0; r < t.num_rows(); ++r) EXPECT_EQ(t.column("STATIONID").text_at(r), "37005h");
}

TEST_F(LegacyLoadersTest, LoadersWithNothingToCorrect) {
  // No resistivity table and no water table in the database: the fetch gives none.
  EXPECT_THROW(fetching::load_Oracle_data_resistivity_year(conn), KeyError);
  EXPECT_THROW(fetching::load_Oracle_data_water_year(conn), KeyError);
}

}  // namespace
