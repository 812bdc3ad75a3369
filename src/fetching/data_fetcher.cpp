// DataFetcher::fetch_data and fetching_data: observation tables by plain names.

#include "tessera/fetching/data_fetcher.hpp"

#include <string>
#include <utility>
#include <vector>

#include "cell_text.hpp"
#include "column_names.hpp"
#include "day_rows.hpp"
#include "fetch_support.hpp"
#include "packed_values.hpp"
#include "tessera/cleaning.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/fetching/query_builder.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::fetching {

namespace {

// The interval in seconds: the first row's SAMPLERATE when the catalogue knows it.
std::int64_t sample_interval(const Table& t, std::size_t first_row, const RateConfig& requested) {
  if (!t.has_column(columns::kSampleRate)) return requested.rate;
  const auto value = detail::cell_text(t.column(columns::kSampleRate), first_row);
  if (!value) return requested.rate;
  const std::string id = normalize_sample_rate_id(*value);
  if (const auto seconds = SampleRateType::get_rate_by_id(std::string_view(id))) return *seconds;
  journalkit::fetching_logger().warning("无法识别数据库中的采样率ID: " + id + ", 采用请求配置值");
  return requested.rate;
}

// "station 12001, point 1, item 2111, start 2024-12-01 00:00:00" of a query row.
std::string describe_row(const Table& t, std::size_t row) {
  const auto field = [&](std::string_view name) -> std::string {
    if (!t.has_column(name)) return "?";
    return t.column(name).text_at(row);
  };
  return "station " + field(columns::kStationId) + ", point " + field(columns::kPointId) + ", item " +
         field(columns::kItemId) + ", start " + field(columns::kStartDate);
}

// The rows of `t` in `order`, with OBSVALUE unpacked from gzip and its whole-day gaps filled on the way.
Table take_unpacked(Table& t, const std::vector<std::size_t>& order, const detail::DayRows& day) {
  const std::size_t position = *t.column_position(columns::kObsValue);
  StringColumn texts = detail::gunzip_texts(
      t.column(columns::kObsValue), order, [&t](std::size_t row) { return describe_row(t, row); }, day);
  t.remove_column(columns::kObsValue);
  Table sorted = t.take(order);
  sorted.insert_column(position, std::string(columns::kObsValue), Column(std::move(texts)));
  return sorted;
}

}  // namespace

std::optional<Table> DataFetcher::fetch_data(const std::optional<db::Connection>& conn, DateLike start_date,
                                             DateLike end_date, std::string_view method_name,
                                             std::string_view station_name, std::string_view data_type,
                                             std::string_view base_type, const NameOrNames& item_name, bool gzip_flag,
                                             bool my_split_lines, std::string_view point_id) {
  auto& log = journalkit::fetching_logger();
  log.debug("开始获取数据...");
  const db::Connection& db = detail::require_connection(conn, "fetch_data");

  const Table method_ids = MetadataFetcher::get_method_ids(conn, method_name);
  const auto rate = SampleRateType::get_config(data_type);
  if (!rate) {
    log.error("未选择数据类型!");
    return std::nullopt;
  }
  const auto base_type_id = DatabaseType::get_id(base_type);
  if (!base_type_id) {
    log.error("未选择数据库类型!");
    return std::nullopt;
  }
  const auto tables = MetadataFetcher::get_table_names(conn, method_ids, *base_type_id, rate->id);
  if (!tables || tables->empty()) {
    log.debug("未找到匹配的表名!");
    return std::nullopt;
  }
  const auto station_ids =
      station_name != kAll ? MetadataFetcher::get_station_ids(conn, station_name) : std::optional<Table>();
  const auto item_ids =
      detail::is_all(item_name) ? std::optional<Table>() : MetadataFetcher::get_item_ids(conn, item_name);

  const auto sql = QueryBuilder::build_data_query(*tables, start_date, end_date, station_ids, item_ids, point_id);
  if (!sql || sql->empty()) {
    log.error("未生成SQL查询!");
    return std::nullopt;
  }
  detail::require_match(station_ids, "station", std::string(station_name));
  detail::require_match(item_ids, "item", item_name);

  Table t = db.execute(*sql);
  detail::upper_case_columns(t);
  if (t.empty()) {
    log.debug("查询结果为空!");
    return t;
  }
  for (std::string_view id : columns::kSeriesKey) t.column(id) = detail::text_column(t.column(id));

  const auto order = t.sort_order({{std::string(columns::kItemId)},
                                   {std::string(columns::kStationId)},
                                   {std::string(columns::kPointId)},
                                   {std::string(columns::kStartDate)}});
  const std::int64_t interval = sample_interval(t, order.front(), *rate);
  const detail::DayRows day(interval);
  // Unpacking reads the rows in sorted order, so the packed bytes are never copied,
  // and fills the gaps of the texts it makes; the other texts are filled after.
  const bool unpack = gzip_flag && interval <= kMaxPackedInterval;
  t = unpack ? take_unpacked(t, order, day) : t.take(order);
  day.fill_gaps(
      t, [&t](std::size_t row) { return describe_row(t, row); }, unpack ? columns::kObsValue : "");

  if (my_split_lines) {
    t = cleaning::split_lines(std::as_const(t), static_cast<double>(interval));
  } else {
    // The line form keeps each row's position in the query result as its label.
    t.set_index_labels(Column(std::vector<std::int64_t>(order.begin(), order.end())));
  }
  detail::upper_case_columns(t);
  log.debug("数据获取完成...");
  return t;
}

std::optional<Table> fetching_data(const std::optional<db::Connection>& conn, DateLike startdate, DateLike enddate,
                                   std::string_view methodname, std::string_view stationname,
                                   std::string_view data_type, std::string_view base_type, const NameOrNames& itemname,
                                   bool gzip_flag, bool my_split_lines, std::string_view pointid) {
  return DataFetcher::fetch_data(conn, startdate, enddate, methodname, stationname, data_type, base_type, itemname,
                                 gzip_flag, my_split_lines, pointid);
}

}  // namespace tessera::fetching
