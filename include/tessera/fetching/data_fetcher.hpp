#pragma once
/// \file
/// `DataFetcher` (数据获取类): observation tables and event logs by plain
/// names, and their export as RODA tables with the network's metadata; with
/// the module functions `fetching_data` and `fetching_dialog`.
///
/// Every operation logs on `journalkit::fetching_logger()` and lets database
/// errors through unchanged. An absent connection (`std::nullopt`, what
/// `conn_to_Oracle` returns when it cannot connect) is a `DatabaseError`
/// before anything is looked up.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "tessera/columnar.hpp"
#include "tessera/core/json.hpp"
#include "tessera/core/table.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/db.hpp"
#include "tessera/fetching/catalogues.hpp"
#include "tessera/fetching/metadata.hpp"
#include "tessera/visibility/fetching.hpp"

namespace tessera::fetching {

/// The fetches. Static operations only; never instantiated, no state.
struct TESSERA_FETCHING_API DataFetcher {
  DataFetcher() = delete;

  /// Event type of `fetch_dialog` when none is given.
  static constexpr std::string_view kDefaultLogType = "313";
  /// Identifier that event-log table names carry in place of a database kind.
  static constexpr std::string_view kDialogTableId = "DLG";
  /// The token of a missing sample, and the text of a wholly missing day.
  static constexpr std::string_view kNullToken = "NULL";
  static constexpr std::string_view kNullDay = "NULLALL";
  /// Gzip-packed values are unpacked only for intervals up to this many seconds.
  static constexpr std::int64_t kMaxPackedInterval = 60;
  /// Bytes one sample may take in an unpacked row text, its blank included:
  /// a packed row holds one day, so its text may take at most samples-per-day
  /// times this. The longest shortest-form double ("-2.2250738585072014e-308")
  /// takes 24 characters; 32 leaves room for padded or fixed-width writers.
  static constexpr std::size_t kMaxSampleBytes = 32;

  /// 获取数据的主函数. The observation table of the days `start_date` to
  /// `end_date` (inclusive) of the method `method_name` ("全部": all; a
  /// discipline "形变", "电磁" or "流体": its methods), the stations matching
  /// `station_name`, the items matching `item_name` (a name, or a list of exact
  /// names) and the point `point_id` ("": all points), at the sample rate
  /// `data_type` (a rate name or alias such as "分钟值" or "日值") from the
  /// store `base_type` ("原始库", "预处理库" or "产品库").
  ///
  /// All matching data tables are read with one UNION ALL statement. The
  /// result's column names are upper case, `STATIONID`, `ITEMID` and `POINTID`
  /// are texts, and the rows are ordered by item, station, point and start
  /// (stably). The sample interval is read from the first row's `SAMPLERATE`
  /// (its text trimmed, cut at ".", padded to two digits: 1 → "01"); an
  /// identifier the catalogue lacks logs WARNING "无法识别数据库中的采样率ID: "
  /// + identifier + ", 采用请求配置值" and the requested rate is used, as it
  /// is without that column or value.
  ///
  /// With `gzip_flag` and an interval of at most 60 s each `OBSVALUE` is gzip
  /// bytes holding UTF-8 text (several gzip members are read one after the
  /// other); a missing value becomes the empty text. Then "NULLALL" in any text
  /// cell becomes a day of "NULL" tokens (86400 / interval of them, blank
  /// separated). A row holds one day: an unpacked text longer than
  /// samples-per-day × `kMaxSampleBytes`, or a cell whose "NULLALL" filling
  /// would leave it more samples than one day (counted as
  /// `cleaning::line_sample_count` counts them), is refused before memory is
  /// taken for it. With `my_split_lines` the line rows are split into one row
  /// per sample (`cleaning::split_lines` with the interval), indexed by
  /// `STARTDATE`; otherwise the line form is returned, its unnamed index the
  /// row positions of the query result. Unpacking and splitting run on up to
  /// `tessera::thread_limit()` threads (tessera/core/parallel.hpp), all joined
  /// before the call returns.
  ///
  /// Returns nullopt, after logging, when the request cannot become a query:
  /// ERROR "未选择数据类型!" (unknown rate), ERROR "未选择数据库类型!" (unknown
  /// store), DEBUG "未找到匹配的表名!" (no data table), ERROR "未生成SQL查询!".
  /// A query without rows gives its empty table (DEBUG "查询结果为空!").
  /// \throws DatabaseError when `conn` is absent or a statement fails.
  /// \throws ValueError when a packed value is not gzip data or not UTF-8 text,
  /// or a row would hold more than one day as above (naming the row's station,
  /// point, item and start); when `station_name` or `item_name` matches no
  /// station or item ("no station matches the name '...'", instead of the
  /// database's syntax error on the empty restriction); or for ids the query
  /// builder refuses; TypeError when packed values are stored as texts;
  /// the look-ups' cache errors and `split_lines` errors pass unchanged.
  static std::optional<Table> fetch_data(const std::optional<db::Connection>& conn, DateLike start_date,
                                         DateLike end_date, std::string_view method_name, std::string_view station_name,
                                         std::string_view data_type, std::string_view base_type,
                                         const NameOrNames& item_name = std::string(kAll), bool gzip_flag = false,
                                         bool my_split_lines = true, std::string_view point_id = {});

  /// 获取日志数据. The rows of event type `log_type` (bound as text to
  /// `:evt_id`) of the event-log tables of the methods matching `method_name`,
  /// restricted as `fetch_data` restricts, over the days `start_date` to
  /// `end_date`. Log tables are those of `ALL_TABLES` whose names hold "DLG"
  /// and a method id, never those holding "_DEV_". Column names come back
  /// lower case; rows in the database's order, nothing converted.
  ///
  /// Returns nullopt after WARNING "未找到匹配的表名!" when no log table
  /// matches (or no method), or after ERROR "未生成SQL查询!".
  /// \throws DatabaseError when `conn` is absent or a statement fails;
  /// ValueError when `station_name` or `item_name` matches nothing, as for
  /// `fetch_data`.
  static std::optional<Table> fetch_dialog(const std::optional<db::Connection>& conn, DateLike start_date,
                                           DateLike end_date, std::string_view method_name = kAll,
                                           std::string_view station_name = kAll,
                                           const NameOrNames& item_name = std::string(kAll),
                                           std::string_view log_type = kDefaultLogType);

  /// The RODA table of an observation table (`export_::to_roda`) with the
  /// metadata record: `station_info` (the rows of the network's station table
  /// whose `STATIONID` equals one of `df`'s, as a list of column → value
  /// maps in the station table's order), `item_info` (the same for `ITEMID`
  /// and the item table), `sampling_rate` (as given) and `export_time` (now,
  /// "YYYY-MM-DDTHH:MM:SS" with ".ffffff" when the microseconds are not 0).
  /// In the records, times are ISO texts and missing values null.
  ///
  /// Returns nullopt, without logging or touching the database, when `df` is
  /// absent or has no rows.
  /// \throws KeyError when `df` lacks `STATIONID` or `ITEMID`; the metadata
  /// look-up's and the export's errors pass unchanged; TypeError for a byte
  /// column in a metadata table (bytes have no JSON form).
  static std::optional<columnar::ArrowTable> to_roda(const std::optional<db::Connection>& conn, const Table& df,
                                                     const Json& sampling_rate);
  /// `to_roda` for the result of a fetch, which may be absent.
  static std::optional<columnar::ArrowTable> to_roda(const std::optional<db::Connection>& conn,
                                                     const std::optional<Table>& df, const Json& sampling_rate);

  /// 一键导出函数：自动从数据库抓取元数据，打包并导出为 RODA 文件。 Writes
  /// `to_roda(conn, df, sampling_rate)` as a Parquet file at `file_path`
  /// (replacing it atomically) and logs INFO "数据已自动关联元数据并导出至: " +
  /// `file_path`. Without a table (absent or empty `df`) logs ERROR
  /// "导出失败：无法生成 RODA Table" and writes nothing.
  /// \throws as `to_roda`, and the Parquet writer's OSError/FileNotFoundError.
  static void export_roda(const std::optional<db::Connection>& conn, const Table& df,
                          const std::filesystem::path& file_path, const Json& sampling_rate);
  /// `export_roda` for the result of a fetch, which may be absent.
  static void export_roda(const std::optional<db::Connection>& conn, const std::optional<Table>& df,
                          const std::filesystem::path& file_path, const Json& sampling_rate);
};

/// 获取数据的兼容接口: `DataFetcher::fetch_data` with `itemname`, `gzip_flag`,
/// `my_split_lines` and `pointid` as its `item_name`, `gzip_flag`,
/// `my_split_lines` and `point_id`; the result unchanged (threads as there).
TESSERA_FETCHING_API std::optional<Table> fetching_data(const std::optional<db::Connection>& conn, DateLike startdate,
                                                        DateLike enddate, std::string_view methodname,
                                                        std::string_view stationname, std::string_view data_type,
                                                        std::string_view base_type,
                                                        const NameOrNames& itemname = std::string(kAll),
                                                        bool gzip_flag = false, bool my_split_lines = true,
                                                        std::string_view pointid = {});

/// The moment the library was loaded (local time), taken once: the default
/// end of `fetching_dialog`, whose default start is a day earlier.
TESSERA_FETCHING_API Timestamp library_load_time() noexcept;

/// 获取日志数据的兼容接口: `DataFetcher::fetch_dialog` with its arguments in
/// order. By default the log of the day before the library was loaded through
/// the load day (the defaults do not move with the clock).
TESSERA_FETCHING_API std::optional<Table> fetching_dialog(
    const std::optional<db::Connection>& conn, DateLike startdate = library_load_time() - Duration::days(1),
    DateLike enddate = library_load_time(), std::string_view methodname = kAll, std::string_view stationname = kAll,
    const NameOrNames& itemname = std::string(kAll), std::string_view log_type = DataFetcher::kDefaultLogType);

}  // namespace tessera::fetching
