#include "tessera/fetching/data_fetcher.hpp"

#include <string>
#include <vector>

#include "cell_text.hpp"
#include "column_names.hpp"
#include "packed_values.hpp"
#include "tessera/cleaning.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"
#include "tessera/export_roda.hpp"
#include "tessera/fetching/query_builder.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::fetching {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::size_t kRateIdWidth = 2;
constexpr std::string_view kDialogTablesSql =
    "\n"
    "                SELECT TABLE_NAME \n"
    "                FROM ALL_TABLES \n"
    "                WHERE TABLE_NAME LIKE '%' || :base_type_id || '%'\n"
    "                AND TABLE_NAME LIKE '%' || :method_id || '%'\n"
    "            ";

const db::Connection& require(const std::optional<db::Connection>& conn, std::string_view operation) {
  if (!conn) {
    throw DatabaseError(std::string(operation) +
                        ": no database connection (the connection is none; did conn_to_Oracle fail?)");
  }
  return *conn;
}

bool is_all(const NameOrNames& name) {
  const auto* text = std::get_if<std::string>(&name);
  return text != nullptr && *text == kAll;
}

// Python's str.zfill: zeros after a sign, up to `width` characters.
std::string zero_fill(std::string text, std::size_t width) {
  if (text.size() >= width) return text;
  const std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  text.insert(at, width - text.size(), '0');
  return text;
}

// The interval in seconds: the first row's SAMPLERATE when the catalogue knows it.
std::int64_t sample_interval(const Table& t, std::size_t first_row, const RateConfig& requested) {
  if (!t.has_column("SAMPLERATE")) return requested.rate;
  const auto value = detail::cell_text(t.column("SAMPLERATE"), first_row);
  if (!value) return requested.rate;
  std::string id(strip_whitespace(*value));
  if (const auto dot = id.find('.'); dot != std::string::npos) id.resize(dot);
  id = zero_fill(std::move(id), kRateIdWidth);
  if (const auto seconds = SampleRateType::get_rate_by_id(std::string_view(id))) return *seconds;
  journalkit::fetching_logger().warning("无法识别数据库中的采样率ID: " + id + ", 采用请求配置值");
  return requested.rate;
}

// "NULL NULL ... NULL", one token per sample of a day.
std::string null_run(std::int64_t samples_per_day) {
  std::string run;
  if (samples_per_day <= 0) return run;
  const auto n = static_cast<std::size_t>(samples_per_day);
  run.reserve(n * (DataFetcher::kNullToken.size() + 1));
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) run += ' ';
    run += DataFetcher::kNullToken;
  }
  return run;
}

// "station 12001, point 1, item 2111, start 2024-12-01 00:00:00" of a query row.
std::string describe_row(const Table& t, std::size_t row) {
  const auto field = [&](std::string_view name) -> std::string {
    if (!t.has_column(name)) return "?";
    return t.column(name).text_at(row);
  };
  return "station " + field("STATIONID") + ", point " + field("POINTID") + ", item " + field("ITEMID") +
         ", start " + field("STARTDATE");
}

// The rows of `t` in `order`, with OBSVALUE unpacked from gzip and its whole-day gaps filled on the way.
Table take_unpacked(Table& t, const std::vector<std::size_t>& order, std::string_view nulls) {
  const std::size_t position = *t.column_position("OBSVALUE");
  StringColumn texts = detail::gunzip_texts(
      t.column("OBSVALUE"), order, [&t](std::size_t row) { return describe_row(t, row); },
      detail::Replacement{DataFetcher::kNullDay, nulls});
  t.remove_column("OBSVALUE");
  Table sorted = t.take(order);
  sorted.insert_column(position, "OBSVALUE", Column(std::move(texts)));
  return sorted;
}

std::vector<std::string> cell_texts(const Column& column) {
  std::vector<std::string> out;
  for (std::size_t row = 0; row < column.size(); ++row) {
    if (auto text = detail::cell_text(column, row)) out.push_back(std::move(*text));
  }
  return out;
}

// "2024-05-01T08:30:12", with ".123456" when the microseconds are not 0.
std::string iso_text(Timestamp t) {
  std::string text = format_timestamp(t, "%Y-%m-%dT%H:%M:%S");
  if (t.civil().nanosecond / 1000 != 0) text += format_timestamp(t, ".%f");
  return text;
}

// Json of one metadata cell: times as ISO text, missing values null.
Json cell_json(const Column& column, const std::string& name, std::size_t row) {
  if (column.is_null(row)) {
    return column.dtype() == DType::float64 || column.dtype() == DType::float32 ? Json(column.number_at(row)) : Json();
  }
  switch (column.dtype()) {
    case DType::float64:
    case DType::float32: return Json(column.number_at(row));
    case DType::int64: return Json(column.i64()[row]);
    case DType::boolean: return Json(column.bools()[row] != 0);
    case DType::timestamp: return Json(iso_text(column.timestamps()[row]));
    case DType::string: return Json(std::string(*column.strings().get(row)));
    case DType::binary: break;
  }
  throw TypeError("metadata column '" + name + "' holds bytes, which have no JSON form");
}

// The rows of `table` whose `key` equals one of `wanted` (texts), as records.
Json matching_records(const Table& table, std::string_view key, const std::vector<std::string>& wanted) {
  JsonList records;
  const Column& keys = table.column(key);
  // Identifiers match as texts only: a number never equals the text of a fetched id.
  if (keys.dtype() != DType::string) return Json(std::move(records));
  const StringColumn& texts = keys.strings();
  for (std::size_t row = 0; row < table.num_rows(); ++row) {
    const auto id = texts.get(row);
    if (!id || std::find(wanted.begin(), wanted.end(), *id) == wanted.end()) continue;
    JsonObject record;
    for (std::size_t c = 0; c < table.num_columns(); ++c) {
      const std::string& name = table.column_names()[c];
      record.set(name, cell_json(table.column_at(c), name, row));
    }
    records.push_back(Json(std::move(record)));
  }
  return Json(std::move(records));
}

std::vector<std::string> distinct_texts(const Column& column) {
  std::vector<std::string> out;
  if (column.dtype() == DType::string) {
    const StringColumn& s = column.strings();
    std::vector<std::uint8_t> used(s.dictionary().size(), 0);
    for (const std::int32_t code : s.codes()) {
      if (code >= 0) used[static_cast<std::size_t>(code)] = 1;
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i] != 0) out.push_back(s.dictionary()[i]);
    }
    return out;
  }
  for (auto& text : cell_texts(column)) {
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
  }
  return out;
}

}  // namespace

std::optional<Table> DataFetcher::fetch_data(const std::optional<db::Connection>& conn, DateLike start_date,
                                             DateLike end_date, std::string_view method_name,
                                             std::string_view station_name, std::string_view data_type,
                                             std::string_view base_type, const NameOrNames& item_name, bool gzip_flag,
                                             bool my_split_lines, std::string_view point_id) {
  auto& log = journalkit::fetching_logger();
  log.debug("开始获取数据...");
  const db::Connection& db = require(conn, "fetch_data");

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
  const auto item_ids = is_all(item_name) ? std::optional<Table>() : MetadataFetcher::get_item_ids(conn, item_name);

  const auto sql = QueryBuilder::build_data_query(*tables, start_date, end_date, station_ids, item_ids, point_id);
  if (!sql || sql->empty()) {
    log.error("未生成SQL查询!");
    return std::nullopt;
  }

  Table t = db.execute(*sql);
  detail::upper_case_columns(t);
  if (t.empty()) {
    log.debug("查询结果为空!");
    return t;
  }
  for (const char* id : {"STATIONID", "ITEMID", "POINTID"}) t.column(id) = detail::text_column(t.column(id));

  const auto order = t.sort_order({{"ITEMID"}, {"STATIONID"}, {"POINTID"}, {"STARTDATE"}});
  const std::int64_t interval = sample_interval(t, order.front(), *rate);
  const std::string nulls = null_run(interval > 0 ? kSecondsPerDay / interval : 0);
  // Unpacking reads the rows in sorted order, so the packed bytes are never copied,
  // and fills the gaps of the texts it makes; the other texts are filled after.
  const bool unpack = gzip_flag && interval <= kMaxPackedInterval;
  t = unpack ? take_unpacked(t, order, nulls) : t.take(order);
  for (std::size_t c = 0; c < t.num_columns(); ++c) {
    Column& column = t.column_at(c);
    if (column.dtype() == DType::string && !(unpack && t.column_names()[c] == "OBSVALUE")) {
      column.strings().replace_all(kNullDay, nulls);
    }
  }

  if (my_split_lines) {
    t = cleaning::split_lines(t, static_cast<double>(interval));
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

std::optional<Table> DataFetcher::fetch_dialog(const std::optional<db::Connection>& conn, DateLike start_date,
                                               DateLike end_date, std::string_view method_name,
                                               std::string_view station_name, const NameOrNames& item_name,
                                               std::string_view log_type) {
  auto& log = journalkit::fetching_logger();
  const db::Connection& db = require(conn, "fetch_dialog");
  const Table method_ids = MetadataFetcher::get_method_ids(conn, method_name);
  const auto station_ids =
      station_name != kAll ? MetadataFetcher::get_station_ids(conn, station_name) : std::optional<Table>();
  const auto item_ids = is_all(item_name) ? std::optional<Table>() : MetadataFetcher::get_item_ids(conn, item_name);

  std::vector<Table> found;
  for (std::string& method_id : cell_texts(method_ids.column("methodid"))) {
    Table part = db.execute(kDialogTablesSql, {{"base_type_id", std::string(kDialogTableId)},
                                               {"method_id", std::move(method_id)}});
    detail::lower_case_columns(part);
    // An answer without rows adds nothing; its untyped column must not meet the texts of the others.
    if (!part.empty()) found.push_back(std::move(part));
  }
  Table names;
  if (!found.empty()) names = Table::concat(found, true);
  if (!names.empty()) {
    const Column name_texts = detail::text_column(names.column("table_name"));
    std::vector<std::uint8_t> keep(names.num_rows(), 1);
    for (std::size_t row = 0; row < keep.size(); ++row) {
      const auto name = name_texts.strings().get(row);
      if (name && name->find(MetadataFetcher::kDevelopmentMarker) != std::string_view::npos) keep[row] = 0;
    }
    names = names.filter(keep);
  }
  if (names.empty()) {
    log.warning("未找到匹配的表名!");
    return std::nullopt;
  }

  const auto sql = QueryBuilder::build_dialog_query(names, start_date, end_date, log_type, station_ids, item_ids);
  if (!sql || sql->empty()) {
    log.error("未生成SQL查询!");
    return std::nullopt;
  }
  Table result = db.execute(*sql, {{"evt_id", std::string(log_type)}});
  detail::lower_case_columns(result);
  return result;
}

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
  return DataFetcher::fetch_dialog(conn, startdate, enddate, methodname, stationname, itemname, log_type);
}

std::optional<columnar::ArrowTable> DataFetcher::to_roda(const std::optional<db::Connection>& conn, const Table& df,
                                                         const Json& sampling_rate) {
  if (df.empty()) return std::nullopt;
  const auto info = MetadataFetcher::get_timeseries_info(conn);
  const auto stations = distinct_texts(df.column("STATIONID"));
  const auto items = distinct_texts(df.column("ITEMID"));

  JsonObject record;
  record.set("station_info", matching_records(info.stations_table, "STATIONID", stations));
  record.set("item_info", matching_records(info.items_table, "ITEMID", items));
  record.set("sampling_rate", sampling_rate);
  record.set("export_time", Json(iso_text(Timestamp::now())));
  return export_::to_roda(df, record);
}

std::optional<columnar::ArrowTable> DataFetcher::to_roda(const std::optional<db::Connection>& conn,
                                                         const std::optional<Table>& df, const Json& sampling_rate) {
  if (!df) return std::nullopt;
  return to_roda(conn, *df, sampling_rate);
}

void DataFetcher::export_roda(const std::optional<db::Connection>& conn, const Table& df,
                              const std::filesystem::path& file_path, const Json& sampling_rate) {
  const auto table = to_roda(conn, df, sampling_rate);
  auto& log = journalkit::fetching_logger();
  if (!table || table->num_rows() == 0) {
    log.error("导出失败：无法生成 RODA Table");
    return;
  }
  columnar::write_parquet(*table, file_path);
  log.info("数据已自动关联元数据并导出至: " + file_path.string());
}

void DataFetcher::export_roda(const std::optional<db::Connection>& conn, const std::optional<Table>& df,
                              const std::filesystem::path& file_path, const Json& sampling_rate) {
  if (!df) {
    journalkit::fetching_logger().error("导出失败：无法生成 RODA Table");
    return;
  }
  export_roda(conn, *df, file_path, sampling_rate);
}

}  // namespace tessera::fetching
