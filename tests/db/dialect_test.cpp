// The statements the fetching layer sends, in the exact shape it builds them,
// run against a small DOZOZO made from SQL text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/db.hpp"

using tessera::Table;
using tessera::Timestamp;
using tessera::db::Binds;
using tessera::db::Connection;

namespace {

// Rows are chosen at the edges of each query. Dec 31 and Feb 1 fall outside January, while Jan 31
// 23:00 falls inside; there is a second item and a second point to filter on. Ab_c, AbXc and abxc
// test case and wildcards, the DEV_, AVG and RAW tables test name lookups, and DLG has events at
// 10:00 and 11:00 on 1 March plus one at midnight the next day.
constexpr const char* kFixture = R"(
CREATE TABLE DOZOZO.QZ_DICT_STATIONS (STATIONID TEXT, STATIONNAME TEXT, LONGITUDE REAL, LATITUDE REAL);
INSERT INTO DOZOZO.QZ_DICT_STATIONS VALUES
  ('12001', '郯城马陵山', 118.3, 34.6), ('37005H', '郯城井', 118.4, 34.6),
  ('12002', 'Ab_c', 117.0, 36.0), ('12003', 'AbXc', 117.1, 36.1), ('12004', 'abxc', 117.2, 36.2);
CREATE TABLE DOZOZO.QZ_DICT_ITEMS (ITEMID TEXT, ITEMNAME TEXT, UNIT TEXT);
INSERT INTO DOZOZO.QZ_DICT_ITEMS VALUES ('3211', '地电阻率NS', 'Ω·m'), ('3212', '地电阻率EW', 'Ω·m'), ('4111', '水位', 'm');
CREATE TABLE DOZOZO.QZ_DICT_METHODS (METHODID TEXT, METHODNAME TEXT);
INSERT INTO DOZOZO.QZ_DICT_METHODS VALUES ('321', '直流单装置地电阻率'), ('411', '水位'), ('417', '水位辅助');
CREATE TABLE DOZOZO.QZ_DICT_STATIONITEMS (STATIONID TEXT, POINTID TEXT, ITEMID TEXT);
INSERT INTO DOZOZO.QZ_DICT_STATIONITEMS VALUES
  ('12001', '1', '3211'), ('12001', '1', '3212'), ('37005H', '1', '4111'), ('37005H', '1', '4171');
CREATE TABLE DOZOZO.QZ_321_DYU_60 (STARTDATE DATE, OBSVALUE TEXT, STATIONID TEXT, POINTID TEXT, ITEMID TEXT, SAMPLERATE INTEGER);
INSERT INTO DOZOZO.QZ_321_DYU_60 VALUES
  (TO_DATE('20231231', 'yyyymmdd'), 'dec31', '12001', '1', '3211', 60),
  (TO_DATE('20240101', 'yyyymmdd'), 'jan01', '12001', '1', '3211', 60),
  (TO_DATE('2024-01-31 23:00:00', 'yyyy-mm-dd hh24:mi:ss'), 'jan31', '12001', '1', '3211', 60),
  (TO_DATE('20240201', 'yyyymmdd'), 'feb01', '12001', '1', '3211', 60),
  (TO_DATE('20240101', 'yyyymmdd'), 'ew', '12001', '1', '3212', 60),
  (TO_DATE('20240101', 'yyyymmdd'), 'p2', '12001', '2', '3211', 60);
CREATE TABLE DOZOZO.QZ_411_DYU_60 (STARTDATE DATE, OBSVALUE TEXT, STATIONID TEXT, POINTID TEXT, ITEMID TEXT, SAMPLERATE INTEGER);
INSERT INTO DOZOZO.QZ_411_DYU_60 VALUES (TO_DATE('20240115', 'yyyymmdd'), 'well', '37005H', '1', '4111', 60);
CREATE TABLE DOZOZO.QZ_321_DYU_60_DEV_ (X INTEGER);
CREATE TABLE DOZOZO.QZ_321_CP_60_AVG (X INTEGER);
CREATE TABLE DOZOZO.QZ_321_CP_60_RAW (X INTEGER);
CREATE TABLE DOZOZO.QZ_321_DLG (STARTDATE DATE, STATIONID TEXT, ITEMID TEXT, EVTID INTEGER, NOTE TEXT);
INSERT INTO DOZOZO.QZ_321_DLG VALUES
  (TO_DATE('2024-03-01 10:00:00', 'yyyy-mm-dd hh24:mi:ss'), '12001', '3211', 313, 'calibration'),
  (TO_DATE('2024-03-01 11:00:00', 'yyyy-mm-dd hh24:mi:ss'), '12001', '3211', 314, 'other'),
  (TO_DATE('2024-03-02 00:00:00', 'yyyy-mm-dd hh24:mi:ss'), '12001', '3211', 313, 'next day');
)";

// gtest builds a new fixture object for each test, so every test gets a fresh in-memory database
// loaded from kFixture.
class Dialect : public ::testing::Test {
protected:
  // One execute call runs every statement of the fixture text in turn.
  void SetUp() override { conn_.execute(kFixture); }

  // A null first-column value is returned as "<absent>", so it cannot be mistaken for an empty
  // text.
  std::vector<std::string> texts(const std::string& sql, const Binds& binds = {}) const {
    const Table t = conn_.execute(sql, binds);
    std::vector<std::string> out;
    const auto& column = t.column_at(0).strings();
    for (std::size_t r = 0; r < t.num_rows(); ++r) out.emplace_back(column.value_or(r, "<absent>"));
    return out;
  }

  Connection conn_ = tessera::db::create_engine("sqlite:///:memory:").connect();
};

using Names = std::vector<std::string>;

/// One table's part of a data query, laid out as the query builder writes it.
std::string data_part(const std::string& table, const std::string& start, const std::string& end) {
  // The end bound adds one day to the end date, so the range is [start, end+1). Example: 20240101
  // to 20240131 selects up to 2024-02-01 00:00, exclusive.
  return "\n            SELECT * FROM DOZOZO." + table + " \n            WHERE STARTDATE >= TO_DATE('" + start +
         "', 'yyyymmdd') \n            AND STARTDATE < TO_DATE('" + end + "', 'yyyymmdd')+1\n        ";
}

TEST_F(Dialect, DataQueryCoversWholeDaysAndMatchesNumericStationIds) {
  // STATIONID is a TEXT column, and SQLite applies text affinity to the numeric literal it is
  // compared with, so 12001 matches '12001'.
  const std::string clauses = " AND (STATIONID=12001 OR STATIONID=12002) AND (ITEMID='3211')";
  const Table t = conn_.execute(data_part("QZ_321_DYU_60", "20240101", "20240131") + clauses);
  // The result holds jan01, jan31 and p2 in insertion order. Dec 31 and Feb 1 fall outside the
  // range, and ew carries item 3212.
  ASSERT_EQ(t.num_rows(), 3u) << t;
  EXPECT_EQ(t.column_names(), (Names{"STARTDATE", "OBSVALUE", "STATIONID", "POINTID", "ITEMID", "SAMPLERATE"}));
  EXPECT_EQ(t.column("OBSVALUE").strings().get(0), "jan01");
  EXPECT_EQ(t.column("OBSVALUE").strings().get(1), "jan31");  // 23:00 of the end day is inside
  EXPECT_EQ(t.column("STARTDATE").timestamps()[1], tessera::parse_timestamp("2024-01-31 23:00"));
  EXPECT_EQ(t.column("SAMPLERATE").i64()[0], 60);

  // With a point clause, and two tables joined by UNION ALL: dates stay dates.
  const std::string point = " AND (POINTID='1')";
  const Table u = conn_.execute(data_part("QZ_321_DYU_60", "20240101", "20240131") + point + " UNION ALL " +
                                data_part("QZ_411_DYU_60", "20240101", "20240131") + point);
  // The point clause lets ew through from the first table, which has no item clause, giving three
  // rows. The single well row from QZ_411 makes four.
  ASSERT_EQ(u.num_rows(), 4u) << u;
  EXPECT_EQ(u.column("STARTDATE").dtype(), tessera::DType::timestamp);
  EXPECT_EQ(u.column("STATIONID").strings().get(3), "37005H");

  // A start day after the end day selects nothing; an empty id list is a database error.
  EXPECT_EQ(conn_.execute(data_part("QZ_321_DYU_60", "20240201", "20240101")).num_rows(), 0u);
  // An empty id list produces "AND ()", which is a syntax error.
  EXPECT_THROW(conn_.execute(data_part("QZ_321_DYU_60", "20240101", "20240131") + " AND ()"), tessera::DatabaseError);
}

// In SQLite, LIKE ignores ASCII case by default. These cases show the connection making it
// case-sensitive while keeping % and _ as wildcards.
TEST_F(Dialect, NameLookupsUseCaseSensitiveLikeWithWildcards) {
  const std::string sql =
      "SELECT STATIONID FROM DOZOZO.QZ_DICT_STATIONS WHERE STATIONNAME LIKE '%' || :stationname || '%'";
  struct Case {
    std::string name;
    Names ids;
  };
  const Case cases[] = {
      {"郯城", {"12001", "37005H"}},
      {"Xc", {"12003"}},                     // not "abxc": case matters
      {"b_c", {"12002", "12003", "12004"}},  // '_' is one character
      {"城_", {"12001", "37005H"}},          // one character, not one byte
      {"", {"12001", "37005H", "12002", "12003", "12004"}},
      {"nowhere", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(sql, {{"stationname", c.name}}), c.ids);
  }
  // IN compares for exact equality; the rows come back in insertion order.
  EXPECT_EQ(texts("SELECT ITEMID FROM DOZOZO.QZ_DICT_ITEMS WHERE ITEMNAME IN ('地电阻率EW','水位')"),
            (Names{"3212", "4111"}));
  EXPECT_EQ(texts("SELECT METHODID AS methodid FROM DOZOZO.QZ_DICT_METHODS WHERE METHODNAME LIKE '%' || "
                  ":methodname || '%'",
                  {{"methodname", std::string("水位")}}),
            (Names{"411", "417"}));
  // ESCAPE still works with the case-sensitive LIKE.
  EXPECT_EQ(texts("SELECT STATIONID FROM DOZOZO.QZ_DICT_STATIONS WHERE STATIONNAME LIKE '%b!_c' ESCAPE '!'"),
            (Names{"12002"}));
}

TEST_F(Dialect, MethodIdsComeFromTheFirstCharactersOfItemIds) {
  // SUBSTR counts from 1. Items 4111 and 4171 become 411 and 417.
  EXPECT_EQ(texts("SELECT SUBSTR(ITEMID, 1, 3) AS methodid FROM DOZOZO.QZ_DICT_STATIONITEMS WHERE "
                  "SUBSTR(ITEMID, 1, 1) = '4'"),
            (Names{"411", "417"}));
  // With no WHERE there are four rows, including 321 twice; nothing removes duplicates.
  const Table all = conn_.execute("SELECT SUBSTR(ITEMID, 1, 3) AS methodid FROM DOZOZO.QZ_DICT_STATIONITEMS");
  EXPECT_EQ(all.column_names(), Names{"methodid"});
  EXPECT_EQ(all.num_rows(), 4u);
}

TEST_F(Dialect, AllTablesListsTheSchemaForTableNameLookups) {
  const std::string base =
      "SELECT TABLE_NAME FROM ALL_TABLES WHERE TABLE_NAME LIKE '%' || :base_type_id || '%' AND TABLE_NAME LIKE "
      "'%' || :sample_rate_id || '%' AND TABLE_NAME LIKE '%' || :methodid || '%'";
  // QZ_321_DYU_60_DEV_ also contains DYU, 60 and 321, so it is listed too.
  EXPECT_EQ(texts(base + " ORDER BY TABLE_NAME", {{"base_type_id", std::string("DYU")},
                                                  {"sample_rate_id", std::string("60")},
                                                  {"methodid", std::string("321")}}),
            (Names{"QZ_321_DYU_60", "QZ_321_DYU_60_DEV_"}));  // dropping "_DEV_" is the caller's job
  const std::string product = base + " AND (TABLE_NAME LIKE '%' || :kw1 || '%' OR TABLE_NAME LIKE '%' || :kw2 || '%')";
  // The AVG/INS test drops QZ_321_CP_60_RAW.
  EXPECT_EQ(texts(product, {{"base_type_id", std::string("CP")},
                            {"sample_rate_id", std::string("60")},
                            {"methodid", std::string("321")},
                            {"kw1", std::string("AVG")},
                            {"kw2", std::string("INS")}}),
            (Names{"QZ_321_CP_60_AVG"}));
  // LIKE is case-sensitive on table names as well, so dyu matches nothing.
  EXPECT_EQ(texts(base, {{"base_type_id", std::string("dyu")},
                         {"sample_rate_id", std::string("60")},
                         {"methodid", std::string("321")}}),
            Names{});
}

TEST_F(Dialect, EventLogQueryBindsTheEventTypeAsText) {
  const std::string lookup =
      "\n                SELECT TABLE_NAME \n                FROM ALL_TABLES \n"
      "                WHERE TABLE_NAME LIKE '%' || :base_type_id || '%'\n"
      "                AND TABLE_NAME LIKE '%' || :method_id || '%'\n            ";
  EXPECT_EQ(texts(lookup, {{"base_type_id", std::string("DLG")}, {"method_id", std::string("321")}}),
            Names{"QZ_321_DLG"});

  // The one-day range covers the 10:00 and 11:00 events. The next-day midnight event is excluded
  // by the +1 bound, and 314 is excluded by the event filter.
  const std::string query =
      "\n            SELECT * FROM DOZOZO.QZ_321_DLG \n"
      "            WHERE STARTDATE >= TO_DATE('20240301', 'yyyymmdd') \n"
      "            AND STARTDATE < TO_DATE('20240301', 'yyyymmdd')+1\n"
      "            AND EVTID IN (:evt_id)\n        "
      " AND (STATIONID=12001) AND (ITEMID='3211')";
  // The event type is bound as text against the INTEGER column EVTID.
  const Table t = conn_.execute(query, {{"evt_id", std::string("313")}});
  ASSERT_EQ(t.num_rows(), 1u) << t;
  EXPECT_EQ(t.column("NOTE").strings().get(0), "calibration");
  EXPECT_EQ(t.column("EVTID").i64()[0], 313);
}

TEST_F(Dialect, DatesCompareAndAddDays) {
  // Adding 1 to Feb 28, 2024 gives the leap day Feb 29, so the difference is 0.0 days. The format
  // letters are matched regardless of case. A comparison yields integer 1, and DUAL has one DUMMY
  // row holding 'X'.
  const Table t = conn_.execute(
      "SELECT TO_DATE('20240228', 'yyyymmdd') + 1 - TO_DATE('20240229', 'YYYYMMDD') AS ZERO, "
      "TO_DATE('2024-02-28 12:30', 'yyyy-mm-dd hh24:mi') > TO_DATE('20240228', 'yyyymmdd') AS LATER, "
      "TO_DATE(NULL, 'yyyymmdd') AS NONE, 'a' || 'b' AS AB, (SELECT DUMMY FROM DUAL) AS D");
  EXPECT_EQ(t.column("ZERO").f64()[0], 0.0);
  EXPECT_EQ(t.column("LATER").i64()[0], 1);
  EXPECT_TRUE(t.column("NONE").is_null(0));
  EXPECT_EQ(t.column("AB").strings().get(0), "ab");
  EXPECT_EQ(t.column("D").strings().get(0), "X");
  // A timestamp bind compares with stored dates.
  EXPECT_EQ(conn_
                .execute("SELECT OBSVALUE FROM DOZOZO.QZ_321_DYU_60 WHERE STARTDATE = :t",
                         {{"t", Timestamp::from_date(2024, 2, 1)}})
                .column("OBSVALUE")
                .strings()
                .get(0),
            "feb01");
}

}  // namespace
