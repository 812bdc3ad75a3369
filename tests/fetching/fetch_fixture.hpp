/*
 * Builds the SQL for an in-memory SQLite observation database that the fetcher tests read. gzip,
 * blob, samples, row and sql_text turn test values into SQL text: samples produces blank-separated
 * values, gzip packs them, blob turns the bytes into a hex literal, and row wraps a value in an
 * INSERT statement. minute_sql and other_rates_sql cover the minute, hourly, daily and second
 * tables, with rows inserted out of order and with NULL and "NULLALL" cases. database() runs the
 * dictionary, the data and the event-log scripts on one fresh connection, in that order.
 */
#pragma once
// A small observation database for the fetcher tests: the dictionary, data
// tables of every rate (minute and second values gzip-packed) and event logs.

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "tessera/core.hpp"
#include "tessera/db.hpp"

namespace fetch_fixture {

// gzip bytes of `text` (one member).
inline std::string gzip(std::string_view text) {
  // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
  z_stream z{};
  // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper; 8
  // is the usual memory level.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Sizing the buffer to deflateBound plus some slack lets one deflate call with Z_FINISH emit the
  // whole stream.
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
  // zlib's next_in is not const, but deflate only reads the input, so casting away const is
  // harmless here.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // total_out is the number of bytes actually written, which trims the zero padding.
  out.resize(z.total_out);
  // The stream is ended before rc is checked, so its state is freed on the failure path as well.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// SQL blob literal of `bytes`.
inline std::string blob(std::string_view bytes) {
  // Each byte becomes two uppercase hex digits, high nibble first; for example byte 0x1F gives
  // "1F", and empty input gives X''.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "X'";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out + "'";
}

// `n` blank-separated samples: "v0 v0+1 ..." with "NULL" at position `null_at` (if < n).
inline std::string samples(int n, double first, int null_at = -1) {
  std::string out;
  for (int k = 0; k < n; ++k) {
    if (k > 0) out += ' ';
    // For n = 3 and null_at = 1 the output is the text of first, then NULL, then the text of first
    // + 2. The default of -1, or any null_at >= n, never matches k, so no NULL appears.
    out += k == null_at ? std::string("NULL") : tessera::format_repr(first + k);
  }
  return out;
}

// Only station 12001 has an OPENED date and a point row. Items 3212 and 3213 and stations 370081
// and 370082 are partly or wholly unlinked.
inline const char* const kDictionarySql = R"sql(
CREATE TABLE DOZOZO.QZ_DICT_STATIONS (STATIONID TEXT, STATIONNAME TEXT, LONGITUDE REAL, OPENED DATE);
INSERT INTO DOZOZO.QZ_DICT_STATIONS VALUES
  ('12001', '甲台', 118.25, julianday('2009-06-01 08:30:00')), ('12002', '乙台', 118.5, NULL),
  ('37005H', '郯城马陵山井', 118.3, NULL), ('370082', '泰安台', 117.1, NULL), ('370081', '济南台', 117.0, NULL);
CREATE TABLE DOZOZO.QZ_DICT_POINTS (STATIONID TEXT, POINTID TEXT);
INSERT INTO DOZOZO.QZ_DICT_POINTS VALUES ('12001', '1');
CREATE TABLE DOZOZO.QZ_DICT_ITEMS (ITEMID TEXT, ITEMNAME TEXT, UNIT TEXT);
INSERT INTO DOZOZO.QZ_DICT_ITEMS VALUES ('2311', '北南分量', 'ms'), ('2312', '东西分量', 'ms'),
  ('4112', '静水位', 'm'), ('3211', 'NS向', 'Ωm'), ('3212', 'EW向', 'Ωm'), ('3213', 'NE向', 'Ωm');
CREATE TABLE DOZOZO.QZ_DICT_METHODS (METHODID TEXT, METHODNAME TEXT);
INSERT INTO DOZOZO.QZ_DICT_METHODS VALUES ('231', '水管倾斜'), ('411', '水位'), ('321', '直流单装置地电阻率');
CREATE TABLE DOZOZO.QZ_DICT_STATIONITEMS (STATIONID TEXT, ITEMID TEXT);
INSERT INTO DOZOZO.QZ_DICT_STATIONITEMS VALUES ('12001', '2311'), ('12001', '2312'), ('12002', '2311'),
  ('37005H', '4112'), ('370082', '3211');
)sql";

// The packed-values table layout of minute and second data.
inline const char* const kPackedColumns =
    "(STATIONID TEXT, POINTID TEXT, ITEMID TEXT, STARTDATE DATE, SAMPLERATE INTEGER, OBSVALUE BLOB)";
// Same layout as kPackedColumns except that OBSVALUE is TEXT; the hourly and daily tables use it.
inline const char* const kTextColumns =
    "(STATIONID TEXT, POINTID TEXT, ITEMID TEXT, STARTDATE DATE, SAMPLERATE INTEGER, OBSVALUE TEXT)";

// A row of a data table; `value` is SQL text (a quoted text, a blob literal or NULL).
inline std::string row(std::string_view table, std::string_view station, std::string_view point, std::string_view item,
                       std::string_view day, std::string_view rate, const std::string& value) {
  // Arguments are spliced in without escaping, so they must not contain quotes. The day is wrapped
  // in julianday(), and rate and value are inserted as raw SQL.
  return "INSERT INTO DOZOZO." + std::string(table) + " VALUES ('" + std::string(station) + "', '" +
         std::string(point) + "', '" + std::string(item) + "', julianday('" + std::string(day) + "'), " +
         std::string(rate) + ", " + value + ");\n";
}

// Embedded quotes are not doubled, which is enough for the sample lists and "NULLALL" used here.
inline std::string sql_text(std::string_view text) { return "'" + std::string(text) + "'"; }

// Minute data of method 231, packed: two stations, two items, two days,
// inserted out of order; 12002's second day is "NULLALL", 12001/2312's first day is missing.
inline std::string minute_sql() {
  std::string sql = std::string("CREATE TABLE DOZOZO.QZ_231_DYU_01 ") + kPackedColumns + ";\n";
  // The _DEV_ table has the same layout and holds a development copy of one row.
  sql += "CREATE TABLE DOZOZO.QZ_231_DYU_01_DEV_ " + std::string(kPackedColumns) + ";\n";
  sql += row("QZ_231_DYU_01", "12002", "1", "2311", "2024-03-02", "1", blob(gzip("NULLALL")));
  sql += row("QZ_231_DYU_01", "12001", "1", "2312", "2024-03-01", "1", "NULL");
  // 1440 values, one per minute of the day, with a NULL at position 5.
  sql += row("QZ_231_DYU_01", "12001", "1", "2311", "2024-03-02", "1", blob(gzip(samples(1440, 2000, 5))));
  sql += row("QZ_231_DYU_01", "12001", "1", "2311", "2024-03-01", "1", blob(gzip(samples(1440, 1000))));
  sql += row("QZ_231_DYU_01", "12002", "1", "2311", "2024-03-01", "1", blob(gzip(samples(1440, 3000))));
  sql += row("QZ_231_DYU_01", "12001", "1", "2312", "2024-03-02", "1", blob(gzip(samples(1440, 4000))));
  // The development row holds only three values, so a test can tell whether it read this table or
  // the main one.
  sql += row("QZ_231_DYU_01_DEV_", "12001", "1", "2311", "2024-03-01", "1", blob(gzip("1 2 3")));
  return sql;
}

// Hourly and daily text data; second data packed.
inline std::string other_rates_sql() {
  std::string sql = std::string("CREATE TABLE DOZOZO.QZ_231_DYU_60 ") + kTextColumns + ";\n";
  // 24 hourly values starting at 10, with a NULL at position 3.
  sql += row("QZ_231_DYU_60", "12001", "1", "2311", "2024-03-01", "60", sql_text(samples(24, 10, 3)));
  sql += row("QZ_231_DYU_60", "12001", "1", "2311", "2024-03-02", "60", sql_text("NULLALL"));
  sql += std::string("CREATE TABLE DOZOZO.QZ_231_DYU_90 ") + kTextColumns + ";\n";
  // One value per day, inserted in the order 2nd, 1st, 3rd; the 3rd is "NULLALL".
  sql += row("QZ_231_DYU_90", "12001", "1", "2311", "2024-03-02", "90", sql_text("2.5"));
  sql += row("QZ_231_DYU_90", "12001", "1", "2311", "2024-03-01", "90", sql_text("1.5"));
  sql += row("QZ_231_DYU_90", "12001", "1", "2311", "2024-03-03", "90", sql_text("NULLALL"));
  sql += std::string("CREATE TABLE DOZOZO.QZ_231_DYU_02 ") + kPackedColumns + ";\n";
  // 86400 values, one per second of the day, counting up from 0; item 2312 on the same day has a
  // NULL blob.
  sql += row("QZ_231_DYU_02", "12001", "1", "2311", "2024-03-01", "2", blob(gzip(samples(86400, 0))));
  sql += row("QZ_231_DYU_02", "12001", "1", "2312", "2024-03-01", "2", "NULL");
  return sql;
}

// Event logs: two of method 231 (one a development table) and one of 411.
inline const char* const kDialogSql = R"sql(
CREATE TABLE DOZOZO.QZ_231_DLG (STATIONID TEXT, POINTID TEXT, ITEMID TEXT, STARTDATE DATE, ENDDATE DATE,
  EVTID INTEGER, EVTDESC TEXT);
CREATE TABLE DOZOZO.QZ_231_DLG_DEV_ (STATIONID TEXT, POINTID TEXT, ITEMID TEXT, STARTDATE DATE, ENDDATE DATE,
  EVTID INTEGER, EVTDESC TEXT);
CREATE TABLE DOZOZO.QZ_411_DLG (STATIONID TEXT, POINTID TEXT, ITEMID TEXT, STARTDATE DATE, ENDDATE DATE,
  EVTID INTEGER, EVTDESC TEXT);
INSERT INTO DOZOZO.QZ_231_DLG VALUES
  ('12001', '1', '2311', julianday('2024-03-01 10:00'), julianday('2024-03-01 11:00'), 313, '标定'),
  ('12001', '1', '2311', julianday('2024-03-01 12:00'), julianday('2024-03-01 13:00'), 314, '断电'),
  ('12002', '1', '2311', julianday('2024-03-02 09:00'), julianday('2024-03-02 09:30'), 313, '标定'),
  ('12002', '1', '2311', julianday('2024-03-05 09:00'), julianday('2024-03-05 09:30'), 313, '标定');
INSERT INTO DOZOZO.QZ_231_DLG_DEV_ VALUES
  ('12001', '1', '2311', julianday('2024-03-01 10:00'), julianday('2024-03-01 11:00'), 313, 'dev');
INSERT INTO DOZOZO.QZ_411_DLG VALUES
  ('37005H', '1', '4112', julianday('2024-03-01 10:00'), julianday('2024-03-01 10:10'), 313, '洗井');
)sql";

// The whole fixture in a private in-memory database.
inline tessera::db::Connection database() {
  tessera::db::Connection conn = tessera::db::create_engine("sqlite:///:memory:").connect();
  // Each string holds several statements. The dictionary goes first, then the data tables, then
  // the event logs.
  conn.execute(kDictionarySql);
  conn.execute(minute_sql());
  conn.execute(other_rates_sql());
  conn.execute(kDialogSql);
  return conn;
}

}  // namespace fetch_fixture
