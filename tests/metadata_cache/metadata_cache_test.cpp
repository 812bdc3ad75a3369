/*
 * Tests the on-disk dictionary copy kept by MetadataCache. Each fixture builds an in-memory SQLite
 * dictionary from SQL text, refreshes a copy into its own temporary directory, and reads it back
 * through get_table and get_timeseries_info. The checks cover how the refresh reorders and
 * uppercases columns, its row counts, partial refreshes that keep other tables, failed refreshes
 * that leave the earlier file untouched, and damaged files that a later refresh replaces. The last
 * test sets HOME and XDG_CACHE_HOME to check how the cache directory is resolved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "environment_override.hpp"  // tests/support
#include "log_capture.hpp"           // tests/support
#include "tessera/core.hpp"
#include "tessera/db.hpp"
#include "tessera/journalkit.hpp"
#include "tessera/metadata_cache.hpp"

namespace fs = std::filesystem;
using tessera::DatabaseError;
using tessera::DType;
using tessera::FileNotFoundError;
using tessera::KeyError;
using tessera::Table;
using tessera::ValueError;
using tessera::db::Connection;
using tessera::metadata_cache::MetadataCache;

namespace {

// A dictionary database made from SQL text. Column order and case differ from
// the cache's on purpose: the refresh must fix both.
const char* const kDictionarySql = R"sql(
CREATE TABLE DOZOZO.QZ_DICT_STATIONS (stationid TEXT, Latitude REAL, stationname TEXT, longitude REAL, REMARK TEXT);
INSERT INTO DOZOZO.QZ_DICT_STATIONS VALUES ('12001', 34.6, '郯城', 118.3, NULL), ('37005H', 36.1, '泰安', 117.1, 'well');
CREATE TABLE DOZOZO.QZ_DICT_POINTS (STATIONID TEXT, POINTID TEXT);
INSERT INTO DOZOZO.QZ_DICT_POINTS VALUES ('12001', '1'), ('12001', '2');
CREATE TABLE DOZOZO.QZ_DICT_ITEMS (ITEMNAME TEXT, SAMPLES INTEGER, ITEMID TEXT, UNITCODE TEXT);
INSERT INTO DOZOZO.QZ_DICT_ITEMS VALUES ('水位', 1440, '4112', 'm'), ('地电阻率', NULL, '3211', 'Ωm');
CREATE TABLE DOZOZO.QZ_DICT_METHODS (METHODID TEXT, METHODNAME TEXT);
INSERT INTO DOZOZO.QZ_DICT_METHODS VALUES ('411', '水位'), ('321', '直流单装置地电阻率');
CREATE TABLE DOZOZO.QZ_DICT_STATIONITEMS (STATIONID TEXT, ITEMID TEXT);
INSERT INTO DOZOZO.QZ_DICT_STATIONITEMS VALUES ('12001', '4112'), ('37005H', '3211');
)sql";

// The tests rely on each call giving a separate database holding the original rows, so changes
// made through one connection never reach another. The SQL text runs as one script of several
// statements.
Connection dictionary_database() {
  Connection conn = tessera::db::create_engine("sqlite:///:memory:").connect();
  conn.execute(kDictionarySql);
  return conn;
}

// Gives each test its own directory and removes it, with everything in it, afterwards. files()
// lets a test assert that no temporary file survives a refresh.
class CacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessera-cache-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in pattern's buffer with the name it created, which is why dir_
    // is taken from pattern afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Yields names only, in whatever order the iterator gives. Every comparison is against a
  // one-element list, so order never matters here.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// Null entries become nullopt rather than an empty string, so a NULL REMARK stays distinguishable
// from an empty one.
std::vector<std::optional<std::string>> texts(const Table& t, const std::string& column) {
  std::vector<std::optional<std::string>> out;
  const auto& c = t.column(column).strings();
  for (std::size_t i = 0; i < c.size(); ++i) {
    auto v = c.get(i);
    out.push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
  }
  return out;
}

TEST_F(CacheTest, RefreshCopiesTheDictionaryWithTheColumnsInTheirPlaces) {
  // With no table list, every dictionary table is refreshed. refreshed pairs each table name with
  // the number of rows copied.
  const auto result = MetadataCache::refresh_cache(dictionary_database(), dir_);
  EXPECT_EQ(result.file, dir_ / "metadata.sqlite");
  EXPECT_EQ(result.refreshed, (std::vector<std::pair<std::string, std::size_t>>{
                                  {"stations", 2}, {"points", 2}, {"items", 2}, {"methods", 2}, {"stationitems", 2}}));
  EXPECT_EQ(files(), std::vector<std::string>{"metadata.sqlite"});

  // A null connection means no refresh: the three tables are read only from the copy just written.
  const auto [stations, points, items] = MetadataCache::get_timeseries_info(std::nullopt, dir_);
  // Name at 1, longitude and latitude at 2 and 3; the rest after them.
  EXPECT_EQ(stations.column_names(),
            (std::vector<std::string>{"STATIONID", "STATIONNAME", "LONGITUDE", "LATITUDE", "REMARK"}));
  // The source spelled these columns stationid, Latitude and longitude; the copy reports all of
  // them in upper case.
  EXPECT_EQ(texts(stations, "STATIONID"), (std::vector<std::optional<std::string>>{"12001", "37005H"}));
  EXPECT_EQ(texts(stations, "REMARK"), (std::vector<std::optional<std::string>>{std::nullopt, "well"}));
  EXPECT_EQ(stations.column("LONGITUDE").f64(), (std::vector<double>{118.3, 117.1}));
  EXPECT_EQ(points.num_rows(), 2u);
  // Name at 1, unit code at 2; an integer column with a gap comes back as reals with NaN.
  EXPECT_EQ(items.column_names(), (std::vector<std::string>{"ITEMID", "ITEMNAME", "UNITCODE", "SAMPLES"}));
  EXPECT_EQ(texts(items, "UNITCODE"), (std::vector<std::optional<std::string>>{"m", "Ωm"}));
  // ASSERT so that the element checks below run only when the column really holds reals.
  ASSERT_EQ(items.column("SAMPLES").dtype(), DType::float64);
  EXPECT_EQ(items.column("SAMPLES").f64()[0], 1440.0);
  EXPECT_TRUE(std::isnan(items.column("SAMPLES").f64()[1]));

  // methods is not among the three tables get_timeseries_info returns, so it is read by name.
  const Table methods = MetadataCache::get_table("methods", dir_);
  EXPECT_EQ(texts(methods, "METHODNAME"), (std::vector<std::optional<std::string>>{"水位", "直流单装置地电阻率"}));
}

// Each case changes a station name and then breaks the source. A refresh that wrote even partly
// would show 'changed'. The old names, the unchanged modification time and the single file show
// that the copy was never touched.
TEST_F(CacheTest, AFailedRefreshLeavesThePreviousCopyIntact) {
  Connection conn = dictionary_database();
  MetadataCache::refresh_cache(conn, dir_);
  const auto before = fs::last_write_time(dir_ / "metadata.sqlite");

  struct Case {
    const char* label;
    const char* sql;  // what breaks the database between refreshes
  };
  const Case cases[] = {
      {"a dictionary table is gone", "DROP TABLE DOZOZO.QZ_DICT_POINTS"},
      {"a needed column is gone",
       "DROP TABLE DOZOZO.QZ_DICT_METHODS; CREATE TABLE DOZOZO.QZ_DICT_METHODS (METHODID TEXT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Connection broken = dictionary_database();
    // This update is what would reach the copy if stations were written before the broken table
    // was found.
    broken.execute("UPDATE DOZOZO.QZ_DICT_STATIONS SET stationname = 'changed'");
    broken.execute(c.sql);
    EXPECT_ANY_THROW(MetadataCache::refresh_cache(broken, dir_));
    EXPECT_EQ(texts(MetadataCache::get_table("stations", dir_), "STATIONNAME"),
              (std::vector<std::optional<std::string>>{"郯城", "泰安"}));
    EXPECT_EQ(fs::last_write_time(dir_ / "metadata.sqlite"), before);
    EXPECT_EQ(files(), std::vector<std::string>{"metadata.sqlite"});  // no temporary file left
  }
  // A missing connection is a DatabaseError and an unknown table name a ValueError. The final
  // check shows that neither touches the copy.
  EXPECT_THROW(MetadataCache::refresh_cache(std::nullopt, dir_), DatabaseError);
  EXPECT_THROW(MetadataCache::refresh_cache(conn, dir_, std::vector<std::string>{"stations", "nope"}), ValueError);
  EXPECT_EQ(texts(MetadataCache::get_table("stations", dir_), "STATIONNAME"),
            (std::vector<std::optional<std::string>>{"郯城", "泰安"}));
}

// The first refresh copies stations alone, so items is absent from an existing file. That makes a
// KeyError, not a missing-file error.
TEST_F(CacheTest, PartialRefreshKeepsTheOtherTables) {
  Connection conn = dictionary_database();
  MetadataCache::refresh_cache(conn, dir_, std::vector<std::string>{"stations"});
  EXPECT_THROW(MetadataCache::get_table("items", dir_), KeyError);  // never copied yet

  MetadataCache::refresh_cache(conn, dir_);
  conn.execute(
      "UPDATE DOZOZO.QZ_DICT_STATIONS SET stationname = 'new'; UPDATE DOZOZO.QZ_DICT_ITEMS SET ITEMNAME = 'new'");
  // Both source tables now say 'new', but only stations is named. items therefore keeps the names
  // from the earlier full refresh.
  const auto result = MetadataCache::refresh_cache(conn, dir_, std::vector<std::string>{"stations"});
  EXPECT_EQ(result.refreshed, (std::vector<std::pair<std::string, std::size_t>>{{"stations", 2}}));
  EXPECT_EQ(texts(MetadataCache::get_table("stations", dir_), "STATIONNAME"),
            (std::vector<std::optional<std::string>>{"new", "new"}));
  EXPECT_EQ(texts(MetadataCache::get_table("items", dir_), "ITEMNAME"),
            (std::vector<std::optional<std::string>>{"水位", "地电阻率"}));
}

// Before any refresh the file does not exist. An uppercase table name is still refused as a
// ValueError, so names are checked before the file is looked for.
TEST_F(CacheTest, WithoutACopyTheLookupsSaySo) {
  EXPECT_THROW(MetadataCache::get_table("stations", dir_), FileNotFoundError);
  EXPECT_THROW(MetadataCache::get_timeseries_info(std::nullopt, dir_), FileNotFoundError);
  EXPECT_THROW(MetadataCache::get_table("STATIONS", dir_), ValueError);
  // refresh = true brings the copy first, into a directory made on the way.
  const auto nested = dir_ / "a" / "b";
  const auto info = MetadataCache::get_timeseries_info(dictionary_database(), nested, true);
  EXPECT_EQ(info.items_table.num_rows(), 2u);
  // With refresh requested but no connection, the call fails as a DatabaseError even though a copy
  // now exists at nested.
  EXPECT_THROW(MetadataCache::get_timeseries_info(std::nullopt, nested, true), DatabaseError);
}

// For each kind of damage, a whole copy is written, damaged, then read. The read must fail with an
// OSError that names the file and advises a refresh, and must not be reported as a missing file.
TEST_F(CacheTest, AnyRefreshReplacesACopyThatCannotBeRead) {
  const fs::path file = dir_ / "metadata.sqlite";
  struct Case {
    const char* label;
    void (*damage)(const fs::path&);
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path& f) {
         // The text replaces the whole file. The second case instead halves the real file, which
         // keeps its valid start.
         std::ofstream(f, std::ios::trunc) << "not a database, but long enough to look for a header in it\n";
       }},
      {"cut short", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a whole copy, since the previous case's partial refresh left only
    // items in the file.
    MetadataCache::refresh_cache(dictionary_database(), dir_);
    c.damage(file);
    try {
      (void)MetadataCache::get_table("stationitems", dir_);
      ADD_FAILURE() << "no error";
    } catch (const FileNotFoundError& e) {
      ADD_FAILURE() << "a damaged cache reported as missing: " << e.what();
    } catch (const tessera::OSError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_NE(message.find("a refresh of the metadata cache replaces it"), std::string::npos) << message;
    }

    // Refreshing one table rebuilds the file with that table alone, and says what it lacks.
    tessera_test::LogCapture log(tessera::journalkit::get_logger(tessera::metadata_cache::kLoggerName));
    MetadataCache::refresh_cache(dictionary_database(), dir_, std::vector<std::string>{"items"});
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(lines[0].rfind("WARNING the metadata cache '" + file.string() + "' cannot be read and is replaced", 0),
              0u)
        << lines[0];
    EXPECT_NE(lines[0].find("lacks: stations, points, methods, stationitems"), std::string::npos) << lines[0];
    EXPECT_EQ(MetadataCache::get_table("items", dir_).num_rows(), 2u);
    EXPECT_THROW(MetadataCache::get_table("stations", dir_), KeyError);
    EXPECT_EQ(files(), std::vector<std::string>{"metadata.sqlite"});
  }
}

// Only resolves paths and creates nothing. A leading ~ expands to HOME, a relative path is made
// absolute against the working directory with the '.' removed, and cache_file appends
// metadata.sqlite.
TEST(CacheDirectory, ResolvesDefaultHomeAndRelativePaths) {
  const fs::path home = std::getenv("HOME");
  EXPECT_EQ(MetadataCache::resolve_cache_dir(std::nullopt), home / ".local/share/tessera/cache");
  EXPECT_EQ(MetadataCache::resolve_cache_dir(fs::path("~/meta")), home / "meta");
  EXPECT_EQ(MetadataCache::resolve_cache_dir(fs::path("rel/./dir")), fs::current_path() / "rel/dir");
  EXPECT_EQ(MetadataCache::cache_file(fs::path("/x")), fs::path("/x/metadata.sqlite"));

  // The default follows the home it finds at the call, not the log directory's set-up, nor XDG.
  tessera_test::EnvironmentOverride other_home("HOME", "/srv/analyst");
  tessera_test::EnvironmentOverride xdg_cache("XDG_CACHE_HOME", "/srv/cache");
  // With HOME overridden, the default directory and a bare ~ both follow the new value, and the
  // XDG_CACHE_HOME override has no effect.
  EXPECT_EQ(MetadataCache::resolve_cache_dir(std::nullopt), fs::path("/srv/analyst/.local/share/tessera/cache"));
  EXPECT_EQ(MetadataCache::resolve_cache_dir(fs::path("~")), fs::path("/srv/analyst"));
}

}  // namespace
