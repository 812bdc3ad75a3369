/*
 * Builds the SQL text of data and event look-ups: one SELECT per table name, joined by
 * QueryBuilder::kUnionAll, each bounded to a day range of STARTDATE. Each branch is followed by
 * the same filter string of station, item and point clauses. Each value spliced into the text is
 * either checked against a character set or written as a quoted literal. An empty table list is
 * logged and gives std::nullopt instead of a query.
 */
#include "tessera/fetching/query_builder.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "cell_text.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::fetching {

namespace {

// Logged when there are no table names to query.
constexpr std::string_view kNoTablesMessage = "没有找到匹配的表名!";
// Eight digits, to match the 'yyyymmdd' mask given to TO_DATE.
constexpr std::string_view kDateFormat = "%Y%m%d";
// :evt_id is left as a named bind placeholder in the text.
constexpr std::string_view kEventLine = "AND EVTID IN (:evt_id)";

// Explicit ranges instead of std::isalnum, so the result does not depend on the locale and bytes
// above 127 never pass.
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Letters and digits only: anything else could end the number and start SQL.
bool is_plain_token(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!is_ascii_alnum(c)) return false;
  }
  return true;
}

bool is_all_digits(std::string_view s) {
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  // The empty string is not a number, so it is never written unquoted.
  return !s.empty();
}

// Table names are spliced unquoted after DOZOZO., so only letters, digits, _, $ and # are let
// through.
bool is_table_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    if (!is_ascii_alnum(c) && c != '_' && c != '$' && c != '#') return false;
  }
  return true;
}

// Inside '...' a quote is written twice, so an id can never close the literal.
std::string quote_literal(std::string_view s) {
  std::string out = "'";
  for (const char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// The id of one row as text. A whole real (an integer column that once held a
// missing value) is written as its digits, the way the id was stored.
std::string id_text(const Column& column, std::size_t row, std::string_view what) {
  if (column.dtype() == DType::float64 || column.dtype() == DType::float32) {
    const double v = column.number_at(row);
    constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53
    // 54511.0 becomes "54511", while 1.5 or NaN falls through to cell_text; from 2^53 up, a double
    // no longer holds every integer exactly.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < kExactIntegerLimit) {
      return std::to_string(static_cast<std::int64_t>(v));
    }
  }
  auto text = detail::cell_text(column, row);
  if (!text) throw ValueError("missing " + std::string(what) + " in row " + std::to_string(row));
  return std::move(*text);
}

std::string date_text(DateLike date, std::string_view which) {
  // A missing date throws instead of formatting NaT.
  if (date.timestamp().is_nat()) throw ValueError(std::string(which) + " is missing (NaT)");
  return format_timestamp(date.timestamp(), kDateFormat);
}

// With ids 54511 and 37005H, the clause is " AND (STATIONID=54511 OR STATIONID='37005H')"; with no
// table, there is no station filter.
std::string station_clause(const std::optional<Table>& station_ids) {
  if (!station_ids) return {};
  const Column& ids = station_ids->column("stationid");
  std::string clause = " AND (";
  for (std::size_t row = 0; row < ids.size(); ++row) {
    const std::string id = id_text(ids, row, "station id");
    if (!is_plain_token(id)) {
      throw ValueError("station id '" + id + "' is not an identifier of letters and digits");
    }
    if (row > 0) clause += " OR ";
    // Numeric ids go as they are; one with letters (37005H) would otherwise be
    // a syntax error or, all letters, a column name, so it goes as a text.
    clause += "STATIONID=" + (is_all_digits(id) ? id : quote_literal(id));
  }
  return clause + ")";
}

std::string item_clause(const std::optional<Table>& item_ids) {
  if (!item_ids) return {};
  const Column& ids = item_ids->column("itemid");
  std::string clause = " AND (";
  for (std::size_t row = 0; row < ids.size(); ++row) {
    if (row > 0) clause += " OR ";
    // Item ids are always quoted, whatever their characters, so the doubled quotes keep each one
    // inside its literal.
    clause += "ITEMID=" + quote_literal(id_text(ids, row, "item id"));
  }
  return clause + ")";
}

std::string point_clause(std::string_view point_id) {
  // An empty point id adds no filter.
  if (point_id.empty()) return {};
  return " AND (POINTID=" + quote_literal(point_id) + ")";
}

// The filter string is built once by the caller and appended to every branch, so all tables of the
// union share the same conditions.
std::optional<std::string> build(const Table& table_names, DateLike start_date, DateLike end_date, bool event_query,
                                 const std::string& clauses) {
  const Column& tables = table_names.column("table_name");
  const std::string start = date_text(start_date, "start date");
  const std::string end = date_text(end_date, "end date");
  const std::string indent(static_cast<std::size_t>(QueryBuilder::kIndent), ' ');
  const std::string trailing(static_cast<std::size_t>(QueryBuilder::kTrailingIndent), ' ');

  std::string sql;
  for (std::size_t row = 0; row < tables.size(); ++row) {
    const std::string table = id_text(tables, row, "table name");
    if (!is_table_identifier(table)) throw ValueError("table name '" + table + "' is not a plain identifier");
    if (row > 0) sql += QueryBuilder::kUnionAll;
    sql += "\n";
    sql += indent + "SELECT * FROM DOZOZO." + table + " \n";
    sql += indent + "WHERE STARTDATE >= TO_DATE('" + start + "', 'yyyymmdd') \n";
    // The +1 makes the end day inclusive: start 20240501 and end 20240502 keep every row of both
    // days.
    sql += indent + "AND STARTDATE < TO_DATE('" + end + "', 'yyyymmdd')+1\n";
    if (event_query) sql += indent + std::string(kEventLine) + "\n";
    // The trailing indent goes before the filters, each of which begins with " AND".
    sql += trailing;
    sql += clauses;
  }
  return sql;
}

// Returns true, after logging, when there is nothing to query; both public builders then return
// std::nullopt.
bool report_no_tables(const Table& table_names) {
  if (!table_names.empty()) return false;
  journalkit::fetching_logger().error(kNoTablesMessage);
  return true;
}

}  // namespace

std::optional<std::string> QueryBuilder::build_data_query(const Table& table_names, DateLike start_date,
                                                          DateLike end_date, const std::optional<Table>& station_ids,
                                                          const std::optional<Table>& item_ids,
                                                          std::string_view point_id) {
  if (report_no_tables(table_names)) return std::nullopt;
  return build(table_names, start_date, end_date, false,
               station_clause(station_ids) + item_clause(item_ids) + point_clause(point_id));
}

std::optional<std::string> QueryBuilder::build_dialog_query(const Table& table_names, DateLike start_date,
                                                            DateLike end_date, std::string_view /*log_type*/,
                                                            const std::optional<Table>& station_ids,
                                                            const std::optional<Table>& item_ids) {
  if (report_no_tables(table_names)) return std::nullopt;
  // The event form adds the EVTID line and has no point filter.
  return build(table_names, start_date, end_date, true, station_clause(station_ids) + item_clause(item_ids));
}

}  // namespace tessera::fetching
