/*
 * Covers the connection layer: how database URLs open SQLite files or memory databases with their
 * tables reachable as DOZOZO, how errors hide passwords and quote only the first SQL line, how
 * named binds are filled, how result columns get their types, echo logging, and Julian-day
 * conversion. Each test builds its connection through create_engine(...).connect(). Copies of a
 * Connection share one database.
 */
#include <gtest/gtest.h>

#include "log_capture.hpp"  // tests/support

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db_test_support.hpp"
#include "tessera/core.hpp"
#include "tessera/db.hpp"
#include "tessera/journalkit.hpp"

using db_test::error_text;
using db_test::TempDir;
using tessera::Column;
using tessera::DatabaseError;
using tessera::DType;
using tessera::Table;
using tessera::Timestamp;
using tessera::db::Binds;
using tessera::db::Connection;
using tessera::db::create_engine;

namespace {

// Each call opens a new in-memory database that is separate from the others.
Connection memory() { return create_engine("sqlite:///:memory:").connect(); }

TEST(Engine, ConnectErrorsNeverCarryThePassword) {
  struct Case {
    const char* url;
    const char* expected;
  };
  // Each password contains '@' and '/'. The message must show the user followed by *** and then
  // the host, and no part of the password.
  const Case cases[] = {
      {"oracle+cx_oracle://scott:S3cr@t/pw@db.example:1521/ORCL", "no driver"},
      {"mysql://scott:S3cr@t/pw@db.example/test", "unknown database URL scheme 'mysql'"},
      {"sqlite://scott:S3cr@t/pw@db.example/missing.db", "database file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto engine = create_engine(c.url);
    const std::string message = error_text<DatabaseError>([&] { (void)engine.connect(); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_NE(message.find("scott:***@db.example"), std::string::npos) << message;
    EXPECT_EQ(message.find("S3cr"), std::string::npos) << message;
  }
  // SQLite ignores the credentials but must not show them either.
  EXPECT_EQ(create_engine("sqlite://scott:S3cr@t/pw@/:memory:").connect().url(), "sqlite://scott:***@/:memory:");
}

TEST(Engine, MissingOrForeignFileIsAnErrorAndNothingIsCreated) {
  TempDir dir;
  const auto missing = dir.path() / "missing.db";
  const std::string message =
      error_text<DatabaseError>([&] { (void)create_engine("sqlite:///" + missing.string()).connect(); });
  EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(missing));

  const auto text_file = dir.path() / "notes.db";
  std::ofstream(text_file) << "this is not a database, only some text that is long enough to have a header\n";
  EXPECT_THROW((void)create_engine("sqlite:///" + text_file.string()).connect(), DatabaseError);

  // A directory is rejected just like a file that is not a database.
  EXPECT_THROW((void)create_engine("sqlite:///" + dir.path().string()).connect(), DatabaseError);
}

TEST(Engine, FileDatabaseIsAttachedAsDozozoAndKeepsWrites) {
  TempDir dir;
  // A file name that needs escaping in a SQLite URI.
  const auto path = dir.path() / "obs 100%?#.db";
  std::ofstream(path).close();  // an empty file is an empty database
  const std::string url = "sqlite:///" + path.string();
  {
    const Connection conn = create_engine(url).connect();
    conn.execute(
        "CREATE TABLE DOZOZO.QZ_DICT_STATIONS (STATIONID TEXT, STATIONNAME TEXT);"
        "INSERT INTO DOZOZO.QZ_DICT_STATIONS VALUES ('12001', '郯城');");
    EXPECT_EQ(conn.url(), url);
  }
  // A second engine reads the row written by the first connection, which has already closed, and
  // the file size shows it really reached disk.
  const Table t = create_engine(url).connect().execute("SELECT STATIONNAME FROM DOZOZO.QZ_DICT_STATIONS");
  ASSERT_EQ(t.num_rows(), 1u);
  EXPECT_EQ(t.column("STATIONNAME").strings().get(0), "郯城");
  EXPECT_GT(std::filesystem::file_size(path), 0u);
}

TEST(Engine, InMemoryConnectionsAreSeparateAndCopiesShareOne) {
  const Connection a = memory();
  const Connection b = memory();
  const Connection a2 = a;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
  a.execute("CREATE TABLE DOZOZO.X (V INTEGER); INSERT INTO DOZOZO.X VALUES (7)");
  EXPECT_EQ(a2.execute("SELECT V FROM DOZOZO.X").column("V").i64(), std::vector<std::int64_t>{7});
  // b is a different memory database, so the table does not exist there.
  EXPECT_THROW(b.execute("SELECT V FROM DOZOZO.X"), DatabaseError);
}

TEST(Engine, FailedStatementQuotesDatabaseMessageAndFirstLine) {
  const Connection conn = memory();
  // The message quotes the first line of the SQL that is not blank (the leading newline is
  // skipped), and no later line.
  const std::string sql = "\n            SELECT * FROM DOZOZO.NO_SUCH_TABLE \n            WHERE X = 1\n        ";
  const std::string message = error_text<DatabaseError>([&] { conn.execute(sql); });
  EXPECT_NE(message.find("no such table: DOZOZO.NO_SUCH_TABLE"), std::string::npos) << message;
  EXPECT_NE(message.find("SELECT * FROM DOZOZO.NO_SUCH_TABLE"), std::string::npos) << message;
  EXPECT_EQ(message.find("WHERE"), std::string::npos) << message;

  // A failure in the middle of reading rows (a function error) is reported as well.
  EXPECT_THROW(conn.execute("SELECT TO_DATE('2024-13-01', 'yyyy-mm-dd')"), DatabaseError);
  // "mon" is not accepted inside this format.
  EXPECT_THROW(conn.execute("SELECT TO_DATE('20240101', 'yyyymondd')"), DatabaseError);
}

TEST(Engine, BindsAreNamedAndMustAllBeGiven) {
  const Connection conn = memory();
  const Table t = conn.execute("SELECT :a AS A, :b AS B, :c AS C, :n AS N, :t AS T, :a || :B AS AB",
                               {{"a", std::string("x'y")},
                                {"b", std::int64_t{42}},
                                {"c", 2.5},
                                {"n", std::monostate{}},
                                {"t", tessera::parse_timestamp("2024-03-01 12:00")}});
  ASSERT_EQ(t.num_rows(), 1u);
  EXPECT_EQ(t.column("A").strings().get(0), "x'y");  // binds are data, never SQL text
  EXPECT_EQ(t.column("B").i64()[0], 42);
  EXPECT_EQ(t.column("C").f64()[0], 2.5);
  EXPECT_TRUE(t.column("N").is_null(0));
  // A Timestamp bind is passed in as a Julian day number, so it reads back as float64.
  EXPECT_EQ(t.column("T").f64()[0], tessera::db::julian_day(tessera::parse_timestamp("2024-03-01 12:00")));
  EXPECT_EQ(t.column("AB").strings().get(0), "x'y42");  // bind names match regardless of case

  // The error names the bind that is missing.
  const std::string missing = error_text<DatabaseError>([&] { conn.execute("SELECT :a, :zz", {{"a", 1.0}}); });
  EXPECT_NE(missing.find(":zz"), std::string::npos) << missing;
  // A positional '?' cannot be filled from named binds.
  EXPECT_THROW(conn.execute("SELECT ?", {{"a", 1.0}}), DatabaseError);
}

TEST(Engine, ResultColumnsAreTypedByTheirValues) {
  const Connection conn = memory();
  conn.execute(R"(
    CREATE TABLE DOZOZO.T (I INTEGER, IN_ INTEGER, R REAL, S TEXT, B BLOB, D DATE, M, IR, E TEXT, ND DATE);
    INSERT INTO DOZOZO.T VALUES (1, 1,    0.5,  'a', x'1f8b0000', TO_DATE('20240101', 'yyyymmdd'), 1,     1,   NULL, NULL);
    INSERT INTO DOZOZO.T VALUES (2, NULL, NULL, 'b', NULL,        TO_DATE('2024-01-01 08:30:15', 'yyyy-mm-dd hh24:mi:ss'), '37005H', 2.5, NULL, NULL);
    INSERT INTO DOZOZO.T VALUES (3, 3,    1.5,  'a', x'00ff',     NULL, 2.25, 3, NULL, NULL);
  )");
  const Table t = conn.execute("SELECT * FROM DOZOZO.T ORDER BY I");
  ASSERT_EQ(t.num_rows(), 3u);
  EXPECT_EQ(t.column_names(), (std::vector<std::string>{"I", "IN_", "R", "S", "B", "D", "M", "IR", "E", "ND"}));

  EXPECT_EQ(t.column("I").i64(), (std::vector<std::int64_t>{1, 2, 3}));
  const auto& in = t.column("IN_").f64();  // a missing integer makes the column float64
  EXPECT_EQ(in[0], 1.0);
  EXPECT_TRUE(std::isnan(in[1]));
  EXPECT_EQ(in[2], 3.0);
  EXPECT_TRUE(std::isnan(t.column("R").f64()[1]));

  const auto& s = t.column("S").strings();
  // The three rows a, b, a share two dictionary entries.
  EXPECT_EQ(s.dictionary().size(), 2u);  // texts are interned
  EXPECT_EQ(s.get(2), "a");

  const auto& b = t.column("B").binaries();
  // The length is given explicitly, so the embedded zero bytes stay part of the value.
  EXPECT_EQ(b[0], std::string("\x1f\x8b\x00\x00", 4));
  EXPECT_FALSE(b[1].has_value());
  EXPECT_EQ(b[2], std::string("\x00\xff", 2));

  const auto& d = t.column("D").timestamps();
  EXPECT_EQ(d[0], Timestamp::from_date(2024, 1, 1));
  EXPECT_EQ(d[1], tessera::parse_timestamp("2024-01-01 08:30:15"));
  // A null date reads as NaT.
  EXPECT_TRUE(d[2].is_nat());

  // Mixed kinds: numbers meet text as text, integers meet reals as float64.
  const auto& m = t.column("M").strings();
  // M has no declared type. It holds 1, '37005H' and 2.25, so each value is read back as text.
  EXPECT_EQ(m.get(0), "1");
  EXPECT_EQ(m.get(1), "37005H");
  EXPECT_EQ(m.get(2), "2.25");
  EXPECT_EQ(t.column("IR").f64(), (std::vector<double>{1.0, 2.5, 3.0}));

  // Columns without a value take their kind from the declared type.
  EXPECT_EQ(t.column("E").dtype(), DType::string);
  // All three values are null and are counted as nulls.
  EXPECT_EQ(t.column("E").null_count(), 3u);
  EXPECT_EQ(t.column("ND").dtype(), DType::timestamp);
}

TEST(Engine, EmptyResultsAndStatementsWithoutRows) {
  const Connection conn = memory();
  // DDL returns no rows and no columns.
  const Table ddl = conn.execute("CREATE TABLE DOZOZO.T (ID INTEGER, NAME TEXT, AT DATE, V REAL, B BLOB)");
  EXPECT_EQ(ddl.num_columns(), 0u);
  const Table t = conn.execute("SELECT ID, NAME, AT, V, B, SUBSTR(NAME, 1, 3) AS methodid FROM DOZOZO.T");
  EXPECT_EQ(t.num_rows(), 0u);
  // With no rows, each column's kind comes from its declared type: INTEGER gives int64, TEXT
  // string, DATE timestamp, REAL float64 and BLOB binary. The SUBSTR expression has no declared
  // type and is expected as string.
  ASSERT_EQ(t.num_columns(), 6u);
  EXPECT_EQ(t.column("ID").dtype(), DType::int64);
  EXPECT_EQ(t.column("NAME").dtype(), DType::string);
  EXPECT_EQ(t.column("AT").dtype(), DType::timestamp);
  EXPECT_EQ(t.column("V").dtype(), DType::float64);
  EXPECT_EQ(t.column("B").dtype(), DType::binary);
  EXPECT_EQ(t.column("methodid").dtype(), DType::string);  // the spelling of the alias is kept

  // Two columns named A cannot both be kept by name, so the query is rejected.
  EXPECT_THROW(conn.execute("SELECT 1 AS A, 2 AS A"), DatabaseError);  // a column would be lost
}

TEST(Engine, TextThatIsNotADateInADateColumnIsAnError) {
  const Connection conn = memory();
  conn.execute("CREATE TABLE DOZOZO.T (D DATE); INSERT INTO DOZOZO.T VALUES ('2024-02-03 04:05:06')");
  // Text in timestamp form inside a DATE column is read as a timestamp.
  EXPECT_EQ(conn.execute("SELECT D FROM DOZOZO.T").column("D").timestamps()[0],
            tessera::parse_timestamp("2024-02-03 04:05:06"));
  conn.execute("INSERT INTO DOZOZO.T VALUES ('soon')");
  // One bad text fails the whole query, and the message quotes the value.
  const std::string message = error_text<DatabaseError>([&] { conn.execute("SELECT D FROM DOZOZO.T"); });
  EXPECT_NE(message.find("'soon'"), std::string::npos) << message;
}

TEST(Engine, EchoLogsEachStatementWithItsBinds) {
  std::vector<tessera::journalkit::Record> records;
  {
    tessera_test::LogCapture log(tessera::journalkit::get_logger("db"));
    // The second argument turns on echo. The memory() connection below has no echo, so exactly one
    // record is expected.
    create_engine("sqlite:///:memory:", true).connect().execute("SELECT :x AS X", {{"x", std::string("313")}});
    memory().execute("SELECT 'quiet'");
    // The records are copied before the capture goes out of scope.
    records = log.records();
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].message.find("SELECT :x AS X"), std::string::npos);
  // Binds are logged as name='value'.
  EXPECT_NE(records[0].message.find("x='313'"), std::string::npos);
}

TEST(JulianDay, RoundTripsToTheMillisecond) {
  // Covers the epoch, a leap-day millisecond, dates before 1970 and far from it, and a time one
  // second before the epoch.
  const char* texts[] = {"1970-01-01", "2024-02-29 23:59:59.999", "1900-03-01 00:00:00.001", "2099-12-31 12:00",
                         "1969-12-31 23:59:59"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Timestamp t = tessera::parse_timestamp(text);
    EXPECT_EQ(tessera::db::timestamp_from_julian_day(tessera::db::julian_day(t)), t);
  }
  // Noon on 2000-01-01 is Julian day 2451545.0.
  EXPECT_EQ(tessera::db::julian_day(Timestamp::from_date(2000, 1, 1) + tessera::Duration::hours(12)), 2451545.0);
  EXPECT_TRUE(std::isnan(tessera::db::julian_day(tessera::NaT)));
  EXPECT_TRUE(tessera::db::timestamp_from_julian_day(std::nan("")).is_nat());
  // A day number far out of range comes back as NaT instead of a wrapped time.
  EXPECT_TRUE(tessera::db::timestamp_from_julian_day(1e12).is_nat());
}

}  // namespace
