// DataFetcher::to_roda and export_roda: an observation table as a RODA table
// or file, with the network's records of its stations and items.

#include <algorithm>
#include <string>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/export.hpp"
#include "tessera/fetching/data_fetcher.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::fetching {

namespace {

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

// The distinct texts of a column; none for a column of other values, which never equal the network's text ids.
std::vector<std::string> distinct_texts(const Column& column) {
  std::vector<std::string> out;
  if (column.dtype() != DType::string) return out;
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

}  // namespace

std::optional<columnar::ArrowTable> DataFetcher::to_roda(const std::optional<db::Connection>& conn, const Table& df,
                                                         const Json& sampling_rate) {
  if (df.empty()) return std::nullopt;
  const auto info = MetadataFetcher::get_timeseries_info(conn);
  const auto stations = distinct_texts(df.column(columns::kStationId));
  const auto items = distinct_texts(df.column(columns::kItemId));

  JsonObject record;
  record.set("station_info", matching_records(info.stations_table, columns::kStationId, stations));
  record.set("item_info", matching_records(info.items_table, columns::kItemId, items));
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
