/*
 * Tests MetadataFetcher's look-ups against two sources. One is a live connection, answered with
 * LIKE queries. The other is a local cache written by refresh_metadata_cache, answered with
 * regular expressions. Each test's fixture fills a cache in a fresh temporary directory from one
 * in-memory dictionary and opens a second one as db_. The cache is used when the connection is
 * absent or its query fails, while any database answer, even an empty one, is returned as it is.
 * Further tests cover the name "全部", errors naming both a database and a cache cause, table-name
 * discovery, time-series info and column-name normalisation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/db.hpp"
#include "tessera/fetching/metadata.hpp"

namespace fs = std::filesystem;
using tessera::Column;
using tessera::DatabaseError;
using tessera::FileNotFoundError;
using tessera::KeyError;
using tessera::RuntimeError;
using tessera::Table;
using tessera::ValueError;
using tessera::db::Connection;
using tessera::fetching::MetadataFetcher;
using tessera::fetching::NameOrNames;
using Texts = std::vector<std::optional<std::string>>;

namespace {

// The dictionary and a few data tables, from SQL text. Names are chosen so
// that LIKE and the regular expression of the cache disagree where they may.
const char* const kDatabaseSql = R"sql(
CREATE TABLE DOZOZO.QZ_DICT_STATIONS (STATIONID TEXT, STATIONNAME TEXT, LONGITUDE REAL, LATITUDE REAL);
INSERT INTO DOZOZO.QZ_DICT_STATIONS VALUES
  ('12001', '郯城_2', 118.3, 34.6), ('12002', '郯城X2', 118.4, 34.7), ('37005H', '泰.安', 117.1, 36.1),
  ('12003', '泰X安', 117.2, 36.2), ('12004', NULL, 0, 0);
CREATE TABLE DOZOZO.QZ_DICT_POINTS (STATIONID TEXT, POINTID TEXT);
CREATE TABLE DOZOZO.QZ_DICT_ITEMS (ITEMID TEXT, ITEMNAME TEXT, UNITCODE TEXT);
INSERT INTO DOZOZO.QZ_DICT_ITEMS VALUES ('4112', '水位', 'm'), ('4113', '水位埋深', 'm'), ('3211', 'N''S向', 'Ωm'),
  ('3212', 'EW向', 'Ωm');
CREATE TABLE DOZOZO.QZ_DICT_METHODS (METHODID TEXT, METHODNAME TEXT);
INSERT INTO DOZOZO.QZ_DICT_METHODS VALUES ('417', '水位'), ('411', '水位'), ('411', '静水位'), ('321', '地电阻率');
CREATE TABLE DOZOZO.QZ_DICT_STATIONITEMS (STATIONID TEXT, ITEMID TEXT);
INSERT INTO DOZOZO.QZ_DICT_STATIONITEMS VALUES ('12001', '4112'), ('12001', '3211'), ('12002', '4171'),
  ('12002', '3212'), ('12003', '4113'), ('12003', NULL), ('12004', '2101'), ('12004', '3221');
CREATE TABLE DOZOZO.QZ_DYU_90_411 (STARTDATE DATE, OBSVALUE TEXT);
CREATE TABLE DOZOZO.QZ_DYU_90_411_DEV_ (STARTDATE DATE, OBSVALUE TEXT);
CREATE TABLE DOZOZO.QZ_DYU_90_411_dev_x (STARTDATE DATE, OBSVALUE TEXT);
CREATE TABLE DOZOZO.QZ_DYU_01_411 (STARTDATE DATE, OBSVALUE TEXT);
CREATE TABLE DOZOZO.QZ_DYU_90_321 (STARTDATE DATE, OBSVALUE TEXT);
CREATE TABLE DOZOZO.QZ_CP_90_411_AVG (STARTDATE DATE, OBSVALUE TEXT);
CREATE TABLE DOZOZO.QZ_CP_90_411_INS (STARTDATE DATE, OBSVALUE TEXT);
CREATE TABLE DOZOZO.QZ_CP_90_411_RAW (STARTDATE DATE, OBSVALUE TEXT);
)sql";

// Each call opens its own SQLite in-memory database, so the cache and db_ hold separate copies,
// and changes made through db_ leave the cache as it was refreshed.
Connection database() {
  Connection conn = tessera::db::create_engine("sqlite:///:memory:").connect();
  conn.execute(kDatabaseSql);
  return conn;
}

// A connection whose dictionary is gone: every look-up query fails.
Connection broken_database() { return tessera::db::create_engine("sqlite:///:memory:").connect(); }

// Reads a column as optional texts in row order. A null cell becomes nullopt, a string column
// yields its stored text, and any other type yields its text_at rendering.
Texts texts(const Table& t, const std::string& column) {
  Texts out;
  const Column text = t.column(column);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.is_null(i)) out.emplace_back(std::nullopt);
    else if (text.dtype() == tessera::DType::string)
      out.emplace_back(std::string(*text.strings().get(i)));
    else
      out.emplace_back(text.text_at(i));
  }
  return out;
}

// Wraps method ids in the lower-case "methodid" column that get_table_names reads; a table without
// that column gives a KeyError.
Table method_table(const Texts& ids) {
  Table t;
  t.set_column("methodid", Column::strings(ids));
  return t;
}

// Every test gets a cache made from the same dictionary, in its own directory.
class MetadataTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the template lives in a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "tessera-meta-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    cache_dir_ = pattern;
    // The cache is filled from a dictionary of its own, not from db_.
    tessera::fetching::refresh_metadata_cache(database(), cache_dir_);
  }
  void TearDown() override { fs::remove_all(cache_dir_); }

  fs::path cache_dir_;
  Connection db_ = database();
};

TEST_F(MetadataTest, StationNamesMatchByLikeInTheDatabaseAndByPatternInTheCache) {
  struct Case {
    const char* name;
    Texts database;
    Texts cache;
  };
  const Case cases[] = {
      {"郯城", {"12001", "12002"}, {"12001", "12002"}},
      {"城_2", {"12001", "12002"}, {"12001"}},     // '_' is a wildcard only for LIKE
      {"泰.安", {"37005H"}, {"37005H", "12003"}},  // '.' is a wildcard only for the pattern
      {"",
       {"12001", "12002", "37005H", "12003"},
       {"12001", "12002", "37005H", "12003"}},  // a missing name never matches
      {"不存在", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto from_database = MetadataFetcher::get_station_ids(db_, c.name, cache_dir_);
    ASSERT_TRUE(from_database.has_value());
    EXPECT_EQ(from_database->column_names(), std::vector<std::string>{"stationid"});
    EXPECT_EQ(texts(*from_database, "stationid"), c.database);
    // An absent connection and one whose query fails must both fall back to the cache and give the
    // same answer.
    for (const std::optional<Connection>& offline : {std::optional<Connection>(), std::optional(broken_database())}) {
      const auto from_cache = MetadataFetcher::get_station_ids(offline, c.name, cache_dir_);
      ASSERT_TRUE(from_cache.has_value());
      EXPECT_EQ(from_cache->column_names(), std::vector<std::string>{"stationid"});
      EXPECT_EQ(texts(*from_cache, "stationid"), c.cache);
    }
  }
}

TEST_F(MetadataTest, AnEmptyDatabaseAnswerIsAnAnswer) {
  // Only db_ is emptied; the cache keeps its rows, so any match here would reveal a fallback.
  db_.execute("DELETE FROM DOZOZO.QZ_DICT_STATIONS; DELETE FROM DOZOZO.QZ_DICT_ITEMS");
  const auto stations = MetadataFetcher::get_station_ids(db_, "郯城", cache_dir_);  // the cache would match
  ASSERT_TRUE(stations.has_value());
  EXPECT_EQ(stations->num_rows(), 0u);
  EXPECT_EQ(stations->column_names(), std::vector<std::string>{"stationid"});
  // The item look-up likewise returns the empty database answer.
  EXPECT_EQ(MetadataFetcher::get_item_ids(db_, "水位", cache_dir_)->num_rows(), 0u);
}

TEST_F(MetadataTest, AllMeansNoRestrictionAndTouchesNothing) {
  // The path does not exist, so any cache read would throw FileNotFoundError.
  const fs::path nowhere = cache_dir_ / "no-cache-here";
  // "全部" gives nullopt without opening the cache, since reading the missing path would have
  // thrown.
  EXPECT_EQ(MetadataFetcher::get_station_ids(std::nullopt, "全部", nowhere), std::nullopt);
  EXPECT_EQ(MetadataFetcher::get_item_ids(std::nullopt, std::string("全部"), nowhere), std::nullopt);
  // Called with no name or path, get_item_ids also gives nullopt.
  EXPECT_EQ(MetadataFetcher::get_item_ids(std::nullopt), std::nullopt);
  // "全部" inside a list is a name like any other.
  EXPECT_EQ(MetadataFetcher::get_item_ids(db_, std::vector<std::string>{"全部"}, nowhere)->num_rows(), 0u);
}

TEST_F(MetadataTest, ItemNamesAsTextOrExactList) {
  struct Case {
    const char* label;
    NameOrNames name;
    Texts database;
    Texts cache;
  };
  // A single text matches any item whose name contains it, so "水位" also finds 水位埋深, while a list
  // matches whole names only. Ids come in dictionary order rather than list order: EW向 is listed
  // first, yet 4112 comes first.
  const Case cases[] = {
      {"text", std::string("水位"), {"4112", "4113"}, {"4112", "4113"}},
      {"list of whole names", std::vector<std::string>{"EW向", "水位"}, {"4112", "3212"}, {"4112", "3212"}},
      {"list with a quote, bound not pasted", std::vector<std::string>{"N'S向"}, {"3211"}, {"3211"}},
      {"list never matches part of a name", std::vector<std::string>{"水"}, {}, {}},
      {"empty list", std::vector<std::string>{}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto from_database = MetadataFetcher::get_item_ids(db_, c.name, cache_dir_);
    ASSERT_TRUE(from_database.has_value());
    EXPECT_EQ(texts(*from_database, "itemid"), c.database);
    const auto from_cache = MetadataFetcher::get_item_ids(std::nullopt, c.name, cache_dir_);
    ASSERT_TRUE(from_cache.has_value());
    EXPECT_EQ(from_cache->column_names(), std::vector<std::string>{"itemid"});
    EXPECT_EQ(texts(*from_cache, "itemid"), c.cache);
  }
}

TEST_F(MetadataTest, MethodIdsByDisciplineAllOrName) {
  struct Case {
    const char* name;
    Texts database;
    Texts cache;
  };
  // The expected ids are the first three characters of the item ids in QZ_DICT_STATIONITEMS, in
  // order of first appearance, without 417, the NULL item and repeats. By name, the database
  // returns every METHODS row whose name contains 水位, including the 411 of 静水位, while the cache
  // gives 411 once.
  const Case cases[] = {
      {"电磁", {"321", "322"}, {"321", "322"}},
      {"流体", {"411"}, {"411"}},  // "417" dropped, duplicates and the missing id too
      {"全部", {"411", "321", "210", "322"}, {"411", "321", "210", "322"}},
      {"水位", {"417", "411", "411"}, {"411"}},  // the database answer by name is returned as it is
      {"不存在", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Table from_database = MetadataFetcher::get_method_ids(db_, c.name, cache_dir_);
    EXPECT_EQ(from_database.column_names(), std::vector<std::string>{"methodid"});
    EXPECT_EQ(texts(from_database, "methodid"), c.database);
    // A connection with no dictionary forces the cache.
    const Table from_cache = MetadataFetcher::get_method_ids(broken_database(), c.name, cache_dir_);
    EXPECT_EQ(from_cache.column_names(), std::vector<std::string>{"methodid"});
    EXPECT_EQ(texts(from_cache, "methodid"), c.cache);
  }
}

TEST_F(MetadataTest, CachePathErrorsReachTheCaller) {
  const fs::path nowhere = cache_dir_ / "no-cache-here";
  // Without a cache directory, the fallback's FileNotFoundError reaches the caller.
  EXPECT_THROW((void)MetadataFetcher::get_station_ids(std::nullopt, "郯城", nowhere), FileNotFoundError);
  EXPECT_THROW((void)MetadataFetcher::get_method_ids(std::nullopt, "全部", nowhere), FileNotFoundError);
  try {
    (void)MetadataFetcher::get_station_ids(std::nullopt, "郯城(", cache_dir_);
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("'郯城('"), std::string::npos) << e.what();
  }
  // The same text is harmless for LIKE.
  EXPECT_EQ(MetadataFetcher::get_station_ids(db_, "郯城(", cache_dir_)->num_rows(), 0u);
  // A runaway pattern is cut short instead of hanging the look-up.
  db_.execute("INSERT INTO DOZOZO.QZ_DICT_ITEMS VALUES ('9999', '" + std::string(40, 'a') + "!', NULL)");
  // Only the items part of the cache is refreshed, so the new 41-character name reaches the cache.
  tessera::fetching::refresh_metadata_cache(db_, cache_dir_, std::vector<std::string>{"items"});
  // The nested alternation backtracks exponentially on forty a's followed by '!', so the look-up
  // must stop with a ValueError.
  EXPECT_THROW((void)MetadataFetcher::get_item_ids(std::nullopt, std::string("^(a|aa)+$"), cache_dir_), ValueError);
}

TEST_F(MetadataTest, WhenTheCacheFailsTooBothCausesAreNamed) {
  // A database without its dictionary and no local copy: the error keeps the
  // cache's type but must not hide that the database failed first.
  const fs::path nowhere = cache_dir_ / "no-cache-here";
  const Connection db = broken_database();
  struct Case {
    const char* label;
    std::function<void()> look_up;
    const char* database_cause;
  };
  const Case cases[] = {
      {"station", [&] { (void)MetadataFetcher::get_station_ids(db, "郯城", nowhere); }, "QZ_DICT_STATIONS"},
      {"item", [&] { (void)MetadataFetcher::get_item_ids(db, std::string("水位"), nowhere); }, "QZ_DICT_ITEMS"},
      {"item list", [&] { (void)MetadataFetcher::get_item_ids(db, std::vector<std::string>{"水位"}, nowhere); },
       "QZ_DICT_ITEMS"},
      {"method", [&] { (void)MetadataFetcher::get_method_ids(db, "电磁", nowhere); }, "QZ_DICT_STATIONITEMS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.look_up();
      ADD_FAILURE() << "no error";
    } catch (const FileNotFoundError& e) {
      const std::string what = e.what();
      // The SQLite error text for the missing table, the table's name and the cache path must all
      // appear in one message.
      EXPECT_NE(what.find("no such table"), std::string::npos) << what;
      EXPECT_NE(what.find(c.database_cause), std::string::npos) << what;
      EXPECT_NE(what.find(nowhere.string()), std::string::npos) << what;
    }
  }
  // A pattern the cache refuses keeps its kind and its text, and gains the database's cause.
  try {
    (void)MetadataFetcher::get_station_ids(db, "郯城(", cache_dir_);
    ADD_FAILURE() << "no error";
  } catch (const ValueError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("'郯城('"), std::string::npos) << what;
    EXPECT_NE(what.find("QZ_DICT_STATIONS"), std::string::npos) << what;
  }
}

TEST_F(MetadataTest, TableNamesOfKindRateAndMethods) {
  struct Case {
    const char* label;
    Texts methods;
    const char* base_type;
    const char* rate;
    Texts expected;
  };
  const Case cases[] = {
      {"preprocessed daily, _DEV_ dropped, lower case kept",
       {"411", "321"},
       "DYU",
       "90",
       {"QZ_DYU_90_411", "QZ_DYU_90_411_dev_x", "QZ_DYU_90_321"}},
      {"product needs AVG or INS", {"411"}, "CP", "90", {"QZ_CP_90_411_AVG", "QZ_CP_90_411_INS"}},
      {"no duplicates removed", {"411", "411"}, "DYU", "01", {"QZ_DYU_01_411", "QZ_DYU_01_411"}},
      {"nothing found", {"999"}, "DYS", "90", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto names = MetadataFetcher::get_table_names(db_, method_table(c.methods), c.base_type, c.rate);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->column_names(), std::vector<std::string>{"table_name"});
    auto got = texts(*names, "table_name");
    // Result order is not checked, so both lists are sorted before comparing.
    std::sort(got.begin(), got.end());
    auto expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
  // No methods gives nullopt and no connection gives a DatabaseError. A table without a methodid
  // column gives a KeyError, even on a failing connection.
  EXPECT_EQ(MetadataFetcher::get_table_names(db_, method_table({}), "DYU", "90"), std::nullopt);
  EXPECT_THROW((void)MetadataFetcher::get_table_names(std::nullopt, method_table({"411"}), "DYU", "90"), DatabaseError);
  EXPECT_THROW((void)MetadataFetcher::get_table_names(broken_database(), Table{}, "DYU", "90"), KeyError);
}

TEST_F(MetadataTest, TimeseriesInfoComesFromTheCache) {
  // With no connection, the three tables are read from the cache. The dictionary holds no points,
  // so that table is empty.
  const auto [stations, points, items] = tessera::fetching::timeseries_info(std::nullopt, cache_dir_);
  EXPECT_EQ(stations.column_names(), (std::vector<std::string>{"STATIONID", "STATIONNAME", "LONGITUDE", "LATITUDE"}));
  EXPECT_EQ(points.num_rows(), 0u);
  EXPECT_EQ(texts(items, "ITEMID"), (Texts{"4112", "4113", "3211", "3212"}));

  const fs::path nowhere = cache_dir_ / "no-cache-here";
  try {
    (void)MetadataFetcher::get_timeseries_info(std::nullopt, nowhere);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "未找到本地元数据缓存，请先联网执行 refresh_metadata_cache()。缓存目录: " + nowhere.string());
    // The cache's FileNotFoundError is nested inside the RuntimeError.
    EXPECT_THROW(std::rethrow_if_nested(e), FileNotFoundError);
  }
  // Refreshing first fills an empty directory.
  EXPECT_EQ(tessera::fetching::timeseries_info(db_, nowhere, true).items_table.num_rows(), 4u);
}

// Column names and the index name become upper case and the index values stay unchanged; the
// second table is handled in the same call.
TEST(NormalizeColumns, UpperCasesNamesAndIndexNamesInPlace) {
  std::vector<Table> tables(2);
  tables[0].set_column("stationid", Column::strings({"1"}));
  tables[0].set_column("Obsvalue", Column(std::vector<double>{1.0}));
  tables[0].set_index_labels(Column(std::vector<std::int64_t>{7}), "startdate");
  tables[1].set_column("itemid", Column::strings({"2"}));
  MetadataFetcher::_normalize_dataframe_columns(tables);
  EXPECT_EQ(tables[0].column_names(), (std::vector<std::string>{"STATIONID", "OBSVALUE"}));
  EXPECT_EQ(tables[0].index_name(), "STARTDATE");
  EXPECT_EQ(tables[0].index_column().i64(), std::vector<std::int64_t>{7});
  EXPECT_EQ(tables[1].column_names(), std::vector<std::string>{"ITEMID"});

  std::vector<Table> clash(1);
  clash[0].set_column("a", Column::strings({"x"}));
  clash[0].set_column("A", Column::strings({"y"}));
  // Upper-casing "a" and "A" would give two columns named A. A ValueError is raised instead, and
  // the names stay as they were.
  EXPECT_THROW(MetadataFetcher::_normalize_dataframe_columns(clash), ValueError);
  EXPECT_EQ(clash[0].column_names(), (std::vector<std::string>{"a", "A"}));
}

}  // namespace
