// DataFetcher::fetch_dialog and fetching_dialog: the event logs of a method.

#include <string>
#include <vector>

#include "column_names.hpp"
#include "fetch_support.hpp"
#include "tessera/fetching/data_fetcher.hpp"
#include "tessera/fetching/query_builder.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::fetching {

namespace {

// Each bind is wrapped in '%', so a table qualifies when its name contains both the dialog table
// id and the method id; the query runs once per method id.
constexpr std::string_view kDialogTablesSql =
    "\n"
    "                SELECT TABLE_NAME \n"
    "                FROM ALL_TABLES \n"
    "                WHERE TABLE_NAME LIKE '%' || :base_type_id || '%'\n"
    "                AND TABLE_NAME LIKE '%' || :method_id || '%'\n"
    "            ";

}  // namespace

std::optional<Table> DataFetcher::fetch_dialog(const std::optional<db::Connection>& conn, DateLike start_date,
                                               DateLike end_date, std::string_view method_name,
                                               std::string_view station_name, const NameOrNames& item_name,
                                               std::string_view log_type) {
  auto& log = journalkit::fetching_logger();
  const db::Connection& db = detail::require_connection(conn, "fetch_dialog");
  // Method ids are always looked up; the station and item restrictions stay empty (no restriction)
  // when the name is kAll, so those look-ups never run.
  const Table method_ids = MetadataFetcher::get_method_ids(conn, method_name);
  const auto station_ids =
      station_name != kAll ? MetadataFetcher::get_station_ids(conn, station_name) : std::optional<Table>();
  const auto item_ids =
      detail::is_all(item_name) ? std::optional<Table>() : MetadataFetcher::get_item_ids(conn, item_name);

  std::vector<Table> answers;
  // cell_texts skips missing ids, so a method row without an id issues no query.
  for (std::string& method_id : detail::cell_texts(method_ids.column("methodid"))) {
    answers.push_back(db.execute(kDialogTablesSql,
                                 {{"base_type_id", std::string(kDialogTableId)}, {"method_id", std::move(method_id)}}));
  }
  // table_list leaves out answers without rows and drops names holding the development marker, so
  // an empty list means no table is left to read.
  const Table names = detail::table_list(std::move(answers));
  if (names.empty()) {
    log.warning("未找到匹配的表名!");
    return std::nullopt;
  }

  const auto sql = QueryBuilder::build_dialog_query(names, start_date, end_date, log_type, station_ids, item_ids);
  if (!sql || sql->empty()) {
    log.error("未生成SQL查询!");
    return std::nullopt;
  }
  // These checks run after the query is built and before it is executed: a restriction whose
  // look-up found no ids throws ValueError naming the station or item.
  detail::require_match(station_ids, "station", std::string(station_name));
  detail::require_match(item_ids, "item", item_name);
  // The log type is bound as evt_id; the table names and id restrictions are already in the built
  // SQL.
  Table result = db.execute(*sql, {{"evt_id", std::string(log_type)}});
  // Column names are lower-cased before the table is returned.
  detail::lower_case_columns(result);
  return result;
}

// The function-local static is set on the first call only; every later call returns that same
// timestamp.
Timestamp library_load_time() noexcept {
  static const Timestamp loaded = Timestamp::now();
  return loaded;
}

namespace {
// Taken while the library loads, so the defaults of fetching_dialog are the load day's.
[[maybe_unused]] const Timestamp kLoadTime = library_load_time();
}  // namespace

std::optional<Table> fetching_dialog(const std::optional<db::Connection>& conn, DateLike startdate, DateLike enddate,
                                     std::string_view methodname, std::string_view stationname,
                                     const NameOrNames& itemname, std::string_view log_type) {
  // Forwards every argument unchanged.
  return DataFetcher::fetch_dialog(conn, startdate, enddate, methodname, stationname, itemname, log_type);
}

}  // namespace tessera::fetching
