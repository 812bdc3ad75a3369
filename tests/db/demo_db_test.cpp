// Runs make_demo_db once and asks the result the questions the fetching layer asks.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "db_test_support.hpp"
#include "tessera/core.hpp"
#include "tessera/db.hpp"

using tessera::Table;
using tessera::db::Binds;
using tessera::db::Connection;

namespace {

namespace fs = std::filesystem;

// Builds a shell command from the tool path in MAKE_DEMO_DB, wrapped in single quotes, plus the
// arguments exactly as given, so callers must quote their own paths. Both output streams go to
// /dev/null, so only the status counts. The result is the exit code when the shell exited
// normally, and -1 otherwise, for example when it was killed by a signal.
int run_tool(const std::string& args) {
  const std::string command = std::string("'") + MAKE_DEMO_DB + "' " + args + " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Adding 16 to the 15-bit window makes zlib expect a gzip wrapper. A single Z_FINISH call into a
// fixed 1 MiB buffer has to reach Z_STREAM_END, so larger content fails the expectation instead of
// the buffer growing.
std::string gunzip(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  // zlib's next_in is not declared const, but inflate only reads the input.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  // Trims the buffer to the bytes inflate actually produced.
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Reads column 0 as strings, with a null row read as an empty text. Column 0 must therefore be a
// string column.
std::vector<std::string> texts(const Table& t) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < t.num_rows(); ++r) out.emplace_back(t.column_at(0).strings().value_or(r, ""));
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The generated database is built once for the whole suite and shared by its tests. Each test then
// opens its own connection in SetUp.
class DemoDb : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<db_test::TempDir>();
    // The output path is quoted because the system temporary directory may contain spaces. A
    // nonzero exit from the tool fails the setup here.
    ASSERT_EQ(run_tool("'" + (dir_->path() / "out").string() + "' --seed 7"), 0);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static fs::path out() { return dir_->path() / "out"; }

  // Reads default.conf as sections. Only a URL line inside the [demo] section is kept, and if
  // there are several, the last one wins.
  void SetUp() override {
    // Connect the way the demo does: through the URL written into default.conf.
    std::ifstream conf(out() / "default.conf");
    std::string line, url;
    bool in_demo = false;
    while (std::getline(conf, line)) {
      // Every line that starts with "[" opens a new section, so in_demo stays true only until the
      // next header.
      if (line.starts_with("[")) in_demo = line == "[demo]";
      // substr(6) drops the six characters of "URL = ".
      if (in_demo && line.starts_with("URL = ")) url = line.substr(6);
    }
    // Three slashes followed by the absolute path to demo.db.
    ASSERT_EQ(url, "sqlite:///" + (out() / "demo.db").string());
    conn_ = std::make_unique<Connection>(tessera::db::create_engine(url).connect());
  }

  Table run(const std::string& sql, const Binds& binds = {}) const { return conn_->execute(sql, binds); }

  // Mirrors the table-name lookup. Three LIKE substring tests check kind, rate and method, and the
  // CP kind also needs AVG or INS in the name. Example: ("DYU", "60", "321") gives QZ_321_DYU_60
  // and QZ_321_DYU_DEV_60.
  std::vector<std::string> table_names(const std::string& kind, const std::string& rate,
                                       const std::string& method) const {
    std::string sql =
        "SELECT TABLE_NAME FROM ALL_TABLES WHERE TABLE_NAME LIKE '%' || :base_type_id || '%' AND TABLE_NAME LIKE "
        "'%' || :sample_rate_id || '%' AND TABLE_NAME LIKE '%' || :methodid || '%'";
    Binds binds{{"base_type_id", kind}, {"sample_rate_id", rate}, {"methodid", method}};
    if (kind == "CP") {
      sql += " AND (TABLE_NAME LIKE '%' || :kw1 || '%' OR TABLE_NAME LIKE '%' || :kw2 || '%')";
      binds.emplace_back("kw1", std::string("AVG"));
      binds.emplace_back("kw2", std::string("INS"));
    }
    return texts(run(sql, binds));
  }

  static std::unique_ptr<db_test::TempDir> dir_;
  std::unique_ptr<Connection> conn_;
};

// Out-of-class definition of the static member. It stays empty until SetUpTestSuite runs.
std::unique_ptr<db_test::TempDir> DemoDb::dir_;

TEST_F(DemoDb, DictionariesAnswerNameLookups) {
  const auto stations =
      texts(run("SELECT STATIONID FROM DOZOZO.QZ_DICT_STATIONS WHERE STATIONNAME LIKE '%' || "
                ":stationname || '%'",
                {{"stationname", std::string("郯城")}}));
  EXPECT_TRUE(contains(stations, "37005H"));
  const auto methods =
      texts(run("SELECT METHODID AS methodid FROM DOZOZO.QZ_DICT_METHODS WHERE METHODNAME LIKE "
                "'%' || :methodname || '%'",
                {{"methodname", std::string("直流单装置地电阻率")}}));
  EXPECT_EQ(methods, std::vector<std::string>{"321"});
  const auto fluid =
      texts(run("SELECT SUBSTR(ITEMID, 1, 3) AS methodid FROM DOZOZO.QZ_DICT_STATIONITEMS WHERE "
                "SUBSTR(ITEMID, 1, 1) = '4'"));
  EXPECT_TRUE(contains(fluid, "411"));
  EXPECT_TRUE(contains(fluid, "417"));  // the caller drops it
  // IN needs exact names, so the two names must give exactly two items.
  const auto items = texts(run("SELECT ITEMID FROM DOZOZO.QZ_DICT_ITEMS WHERE ITEMNAME IN ('降雨量','水位')"));
  EXPECT_EQ(items.size(), 2u);
  // The plotter reads names at position 1, longitude and latitude at 2 and 3, the unit at 2.
  const Table st = run("SELECT * FROM DOZOZO.QZ_DICT_STATIONS WHERE STATIONID = '370082'");
  ASSERT_EQ(st.num_rows(), 1u);
  EXPECT_GE(st.column_at(2).f64()[0], 114.0);
  EXPECT_LE(st.column_at(3).f64()[0], 38.0);
  const Table item = run("SELECT * FROM DOZOZO.QZ_DICT_ITEMS WHERE ITEMID = '2311'");
  EXPECT_EQ(item.column_at(2).strings().get(0), "ms");
}

// LIKE only matches substrings, so a rate id could also turn up inside another part of a name.
// Each name returned must hold the rate as a whole token between underscores, or as the final
// token, and the method the same way.
TEST_F(DemoDb, TableNameLookupsFindOnlyTablesOfTheAskedRate) {
  const auto methods = texts(run("SELECT METHODID FROM DOZOZO.QZ_DICT_METHODS"));
  ASSERT_FALSE(methods.empty());
  struct Rate {
    const char* id;
    std::vector<const char*> kinds;
  };
  // The kinds that are looked up for each rate.
  const Rate rates[] = {{"90", {"DYU", "CP"}}, {"60", {"DYU", "CP"}}, {"01", {"DYS", "DYU"}}, {"02", {"DYS", "DYU"}}};
  std::size_t found = 0;
  for (const Rate& rate : rates) {
    for (const char* kind : rate.kinds) {
      for (const std::string& m : methods) {
        for (const std::string& t : table_names(kind, rate.id, m)) {
          SCOPED_TRACE(t);
          EXPECT_TRUE(t.ends_with(std::string("_") + rate.id) ||
                      t.find(std::string("_") + rate.id + "_") != std::string::npos);
          EXPECT_NE(t.find("_" + m + "_"), std::string::npos);
          ++found;
        }
      }
    }
  }
  EXPECT_GT(found, 40u);
  // Both names contain DYU, 60 and 321, so the DEV table is listed as well. The expected order is
  // the order in which ALL_TABLES returns them.
  EXPECT_EQ(table_names("DYU", "60", "321"), (std::vector<std::string>{"QZ_321_DYU_60", "QZ_321_DYU_DEV_60"}));
  EXPECT_EQ(table_names("CP", "90", "411"), std::vector<std::string>{"QZ_411_CP_90_AVG"});
  EXPECT_TRUE(table_names("DYS", "02", "341").size() == 1);
}

TEST_F(DemoDb, DataQueriesReturnTypedLineRows) {
  const std::string hourly =
      "\n            SELECT * FROM DOZOZO.QZ_321_DYU_60 \n"
      "            WHERE STARTDATE >= TO_DATE('20240101', 'yyyymmdd') \n"
      "            AND STARTDATE < TO_DATE('20240131', 'yyyymmdd')+1\n        "
      " AND (STATIONID=370082) AND (ITEMID='3211' OR ITEMID='3212') AND (POINTID='1')";
  const Table t = run(hourly);
  // The query covers 31 days and two items. At one row per day and item, the count can be at most
  // 62.
  ASSERT_GT(t.num_rows(), 50u);
  ASSERT_LE(t.num_rows(), 62u);
  const auto& starts = t.column("STARTDATE").timestamps();
  for (const auto s : starts) {
    EXPECT_GE(s, tessera::Timestamp::from_date(2024, 1, 1));
    EXPECT_LT(s, tessera::Timestamp::from_date(2024, 2, 1));
    // Every row starts at midnight, which means one row per day.
    EXPECT_EQ(s, s.floor_day());
  }
  EXPECT_EQ(t.column("SAMPLERATE").i64()[0], 60);
  const auto& obs = t.column("OBSVALUE").strings();
  for (std::size_t r = 0; r < t.num_rows(); ++r) {
    const std::string_view v = obs.value_or(r, "");
    if (v != "NULLALL") {
      // 23 spaces means 24 space-separated hourly values.
      EXPECT_EQ(std::count(v.begin(), v.end(), ' '), 23) << v;
    }
  }

  // Minute rows are gzip-packed day texts of 1440 samples (or "NULLALL").
  const Table minute =
      run("SELECT * FROM DOZOZO.QZ_411_DYU_01 WHERE STARTDATE >= TO_DATE('20241201', 'yyyymmdd') AND STARTDATE < "
          "TO_DATE('20241231', 'yyyymmdd')+1");
  ASSERT_GT(minute.num_rows(), 30u);
  std::size_t nullall = 0;
  for (const auto& packed : minute.column("OBSVALUE").binaries()) {
    // Every packed value must be present; an all-missing day is still a gzip of "NULLALL".
    ASSERT_TRUE(packed.has_value());
    const std::string text = gunzip(*packed);
    if (text == "NULLALL") {
      ++nullall;
    } else {
      // 1439 spaces separate the 1440 minute values of one day.
      EXPECT_EQ(std::count(text.begin(), text.end(), ' '), 1439);
    }
  }
  EXPECT_GT(nullall, 0u);
  EXPECT_EQ(minute.column("SAMPLERATE").i64()[0], 1);
}

TEST_F(DemoDb, EventLogsAnswerTheLogQuery) {
  const auto tables =
      texts(run("\n                SELECT TABLE_NAME \n                FROM ALL_TABLES \n"
                "                WHERE TABLE_NAME LIKE '%' || :base_type_id || '%'\n"
                "                AND TABLE_NAME LIKE '%' || :method_id || '%'\n            ",
                {{"base_type_id", std::string("DLG")}, {"method_id", std::string("411")}}));
  // The LIKE tests on DLG and 411 must match exactly one table.
  ASSERT_EQ(tables, std::vector<std::string>{"QZ_411_DLG"});
  const Table t =
      run("\n            SELECT * FROM DOZOZO.QZ_411_DLG \n"
          "            WHERE STARTDATE >= TO_DATE('20241230', 'yyyymmdd') \n"
          "            AND STARTDATE < TO_DATE('20241231', 'yyyymmdd')+1\n"
          "            AND EVTID IN (:evt_id)\n        ",
          {{"evt_id", std::string("313")}});
  EXPECT_GT(t.num_rows(), 0u);
  // The bind was the text "313", while EVTID reads as int64. The filter therefore has to match the
  // text against integer 313.
  for (const auto id : t.column("EVTID").i64()) EXPECT_EQ(id, 313);
}

// Fixed columns: 0–13 hold the timestamp, 15–20 latitude, 21–26 longitude, 28–31 magnitude, and
// 32–38 must be blank.
TEST_F(DemoDb, CatalogueUsesTheFixedColumns) {
  std::ifstream in(out() / "demo_catalogue.txt");
  std::string line;
  std::size_t lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    // Requiring at least 40 characters keeps substr(32, 7) inside the line.
    ASSERT_GT(line.size(), 39u);
    EXPECT_FALSE(tessera::parse_timestamp(line.substr(0, 14), "%Y%m%d%H%M%S").is_nat());
    const double lat = tessera::parse_decimal(tessera::strip_whitespace(line.substr(15, 6)));
    const double lon = tessera::parse_decimal(tessera::strip_whitespace(line.substr(21, 6)));
    const double mag = tessera::parse_decimal(tessera::strip_whitespace(line.substr(28, 4)));
    EXPECT_TRUE(lat >= 29 && lat <= 39 && lon >= 113 && lon <= 123 && mag >= 2 && mag < 7) << line;
    EXPECT_EQ(line.substr(32, 7), "       ");
  }
  EXPECT_GT(lines, 100u);
}

// A month of 13, a seed that is not a number, and no arguments at all must each give a nonzero
// exit, and no output directory may be left behind.
TEST(DemoDbTool, BadArgumentsWriteNothing) {
  db_test::TempDir dir;
  EXPECT_NE(run_tool("'" + (dir.path() / "out").string() + "' --end 2024-13-01"), 0);
  EXPECT_NE(run_tool("'" + (dir.path() / "out").string() + "' --seed x"), 0);
  EXPECT_NE(run_tool(""), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

}  // namespace
