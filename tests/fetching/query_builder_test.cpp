/*
 * Checks the SQL text QueryBuilder produces from one-column tables of table names, station ids and
 * item ids. Data and event queries are compared byte for byte, including runs of blanks and the
 * order of clauses. The tests also cover date forms, quoting and validation of ids, and empty
 * table lists that log an error and give nothing. They also cover the KeyError raised when an
 * expected column is missing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.hpp"  // tests/support
#include "tessera/core.hpp"
#include "tessera/fetching/query_builder.hpp"

using tessera::Column;
using tessera::KeyError;
using tessera::Table;
using tessera::ValueError;
using tessera::fetching::QueryBuilder;

namespace {

// Builds a one-column table of optional strings; the three helpers below only fix the column name
// each builder reads.
Table one_column(const char* name, const std::vector<std::optional<std::string>>& values) {
  Table t;
  t.set_column(name, Column::strings(values));
  return t;
}

Table tables(const std::vector<std::optional<std::string>>& names) { return one_column("table_name", names); }
Table stations(const std::vector<std::optional<std::string>>& ids) { return one_column("stationid", ids); }
Table items(const std::vector<std::optional<std::string>>& ids) { return one_column("itemid", ids); }

// The filled-in data template, spelled out blank by blank.
const std::string kT1January =
    "\n"
    "            SELECT * FROM DOZOZO.T1 \n"
    "            WHERE STARTDATE >= TO_DATE('20240101', 'yyyymmdd') \n"
    "            AND STARTDATE < TO_DATE('20240131', 'yyyymmdd')+1\n"
    "        ";

TEST(QueryBuilder, DataQueryTextsByteForByte) {
  struct Case {
    const char* label;
    Table table_list;
    std::optional<Table> station_ids;
    std::optional<Table> item_ids;
    std::string point_id;
    std::string expected;
  };
  const std::string t2 =
      "\n"
      "            SELECT * FROM DOZOZO.T2 \n"
      "            WHERE STARTDATE >= TO_DATE('20240101', 'yyyymmdd') \n"
      "            AND STARTDATE < TO_DATE('20240131', 'yyyymmdd')+1\n"
      "        ";
  // Station ids made only of digits are written bare and any others are quoted, while item and
  // point ids are always quoted. With two tables, each SELECT carries its own clauses and the
  // parts are joined with UNION ALL.
  const Case cases[] = {
      {"one table, no restriction", tables({"T1"}), std::nullopt, std::nullopt, "", kT1January},
      {"stations without quotes", tables({"T1"}), stations({"12001", "12002"}), std::nullopt, "",
       kT1January + " AND (STATIONID=12001 OR STATIONID=12002)"},
      {"item in quotes", tables({"T1"}), std::nullopt, items({"3211"}), "", kT1January + " AND (ITEMID='3211')"},
      {"point", tables({"T1"}), std::nullopt, std::nullopt, "2", kT1January + " AND (POINTID='2')"},
      {"station, item, point in that order", tables({"T1"}), stations({"37005H"}), items({"3211", "3212"}), "2",
       kT1January + " AND (STATIONID='37005H') AND (ITEMID='3211' OR ITEMID='3212') AND (POINTID='2')"},
      {"station ids with letters as texts", tables({"T1"}), stations({"12001", "STATIONID"}), std::nullopt, "",
       kT1January + " AND (STATIONID=12001 OR STATIONID='STATIONID')"},
      {"empty id tables keep their clause", tables({"T1"}), stations({}), items({}), "", kT1January + " AND () AND ()"},
      {"two tables, clauses after each", tables({"T1", "T2"}), stations({"12001"}), std::nullopt, "",
       kT1January + " AND (STATIONID=12001)" + " UNION ALL " + t2 + " AND (STATIONID=12001)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The start "2024-01-01" comes out as '20240101', the same form as the end.
    const auto sql =
        QueryBuilder::build_data_query(c.table_list, "2024-01-01", "20240131", c.station_ids, c.item_ids, c.point_id);
    ASSERT_TRUE(sql.has_value());
    EXPECT_EQ(*sql, c.expected);
  }
}

TEST(QueryBuilder, DatesKeepOnlyTheCalendarDay) {
  // A time of day is dropped and a year_month_day is accepted for the end, and both give the same
  // text as plain dates.
  const auto sql = QueryBuilder::build_data_query(
      tables({"T1"}), tessera::parse_timestamp("2024-01-01 23:59:59"),
      std::chrono::year_month_day{std::chrono::year{2024}, std::chrono::January, std::chrono::day{31}});
  EXPECT_EQ(sql, kT1January);
  // NaT and month 13 are both refused with ValueError.
  EXPECT_THROW((void)QueryBuilder::build_data_query(tables({"T1"}), tessera::NaT, "20240131"), ValueError);
  EXPECT_THROW((void)QueryBuilder::build_data_query(tables({"T1"}), "2024-13-01", "20240131"), ValueError);
}

TEST(QueryBuilder, EventQueryEndsWithTheBindLine) {
  // The event id itself never appears; the query ends with a :evt_id placeholder for binding, and
  // the clauses follow after the template's trailing blanks.
  const auto sql = QueryBuilder::build_dialog_query(tables({"QZ_DLG_323"}), "20240301", "20240301", "313",
                                                    stations({"12001"}), items({"3211"}));
  ASSERT_TRUE(sql.has_value());
  EXPECT_EQ(*sql,
            "\n"
            "            SELECT * FROM DOZOZO.QZ_DLG_323 \n"
            "            WHERE STARTDATE >= TO_DATE('20240301', 'yyyymmdd') \n"
            "            AND STARTDATE < TO_DATE('20240301', 'yyyymmdd')+1\n"
            "            AND EVTID IN (:evt_id)\n"
            "         AND (STATIONID=12001) AND (ITEMID='3211')");
}

TEST(QueryBuilder, EmptyTableListLogsAndGivesNothing) {
  tessera_test::LogCapture log(tessera::journalkit::fetching_logger());
  // Both builders log the same error once each and return nullopt. A table lacking even the
  // table_name column counts as empty here, not as a KeyError.
  EXPECT_EQ(QueryBuilder::build_data_query(tables({}), "20240101", "20240131"), std::nullopt);
  EXPECT_EQ(QueryBuilder::build_dialog_query(Table{}, "20240101", "20240131", "313"), std::nullopt);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR 没有找到匹配的表名!", "ERROR 没有找到匹配的表名!"}));
}

TEST(QueryBuilder, IdsStoredAsNumbersAreWrittenAsDigits) {
  Table ids;
  ids.set_column("stationid", Column(std::vector<double>{12001.0}));  // an int column that once held a gap
  Table item_ids;
  item_ids.set_column("itemid", Column(std::vector<std::int64_t>{3211}));
  // 12001.0 is written as 12001 without a fraction, and the integer item id is still quoted.
  EXPECT_EQ(QueryBuilder::build_data_query(tables({"T1"}), "20240101", "20240131", ids, item_ids),
            kT1January + " AND (STATIONID=12001) AND (ITEMID='3211')");
}

TEST(QueryBuilder, HostileIdsCannotChangeTheStatement) {
  // Quotes inside quoted ids are doubled, so the literal never ends early.
  EXPECT_EQ(QueryBuilder::build_data_query(tables({"T1"}), "20240101", "20240131", std::nullopt,
                                           items({"32') OR ('1'='1"}), "2' OR '1'='1"),
            kT1January + " AND (ITEMID='32'') OR (''1''=''1') AND (POINTID='2'' OR ''1''=''1')");

  // Unquoted station ids and table names must be plain tokens; the message names the culprit.
  struct Case {
    const char* label;
    Table table_list;
    Table station_ids;
    const char* named;
  };
  // The message shows the culprit in quotes exactly as given, without doubling, so "1'" appears as
  // '1''. An empty id is rejected too.
  const Case cases[] = {
      {"station id with SQL", tables({"T1"}), stations({"12001", "1 OR 1=1"}), "'1 OR 1=1'"},
      {"station id with a quote", tables({"T1"}), stations({"1'"}), "'1''"},
      {"empty station id", tables({"T1"}), stations({""}), "''"},
      {"table name with a blank", tables({"T1; DROP TABLE X"}), stations({"12001"}), "'T1; DROP TABLE X'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      (void)QueryBuilder::build_data_query(c.table_list, "20240101", "20240131", c.station_ids);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  // A null station or item id is refused as well.
  EXPECT_THROW((void)QueryBuilder::build_data_query(tables({"T1"}), "20240101", "20240131", stations({std::nullopt})),
               ValueError);
  EXPECT_THROW(
      (void)QueryBuilder::build_data_query(tables({"T1"}), "20240101", "20240131", std::nullopt, items({std::nullopt})),
      ValueError);
}

TEST(QueryBuilder, MissingColumnsAreKeyErrors) {
  // Column names are matched by case, so TABLE_NAME does not count as table_name.
  EXPECT_THROW((void)QueryBuilder::build_data_query(one_column("TABLE_NAME", {"T1"}), "20240101", "20240131"),
               KeyError);
  // An itemid table in the station slot lacks stationid, and below, a stationid table in the item
  // slot of the event query lacks itemid.
  EXPECT_THROW((void)QueryBuilder::build_data_query(tables({"T1"}), "20240101", "20240131", items({"1"})), KeyError);
  EXPECT_THROW((void)QueryBuilder::build_dialog_query(tables({"T1"}), "20240101", "20240131", "313", std::nullopt,
                                                      stations({"1"})),
               KeyError);
}

}  // namespace
