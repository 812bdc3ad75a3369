#pragma once
/// \file
/// `MetadataFetcher` (元数据获取类): names to identifiers through the
/// dictionary tables of the observation database, with the local metadata
/// cache answering whenever the database cannot; the data tables of a method;
/// and the network metadata. Also the module functions `timeseries_info` and
/// `refresh_metadata_cache`.
///
/// Name matching differs between the two paths, by design:
/// - database: `NAME LIKE '%' || :name || '%'`, a case-sensitive substring
///   match in which '%' and '_' of the caller's text are wildcards;
/// - cache: the caller's text is a regular expression (PCRE2 syntax) searched
///   anywhere in the name, case-sensitively; plain text therefore matches as
///   a substring. A missing name never matches.
///
/// Nothing here logs or keeps state between calls.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tessera/core/table.hpp"
#include "tessera/db.hpp"
#include "tessera/fetching/catalogues.hpp"
#include "tessera/metadata_cache.hpp"
#include "tessera/visibility/fetching.hpp"

namespace tessera::fetching {

/// A name or a list of names.
using NameOrNames = std::variant<std::string, std::vector<std::string>>;

/// The look-ups. Static operations only; never instantiated.
///
/// `conn` may be absent (`std::nullopt`): the database step then fails and the
/// cache answers. `cache_dir` goes unchanged to `metadata_cache::MetadataCache`
/// (nullopt: its default directory). Every identifier result is a table of
/// one lower-case column; its row labels carry no meaning.
struct TESSERA_FETCHING_API MetadataFetcher {
  MetadataFetcher() = delete;

  /// The method digit "417" is never returned by the discipline, "全部" or
  /// cache paths of `get_method_ids`.
  static constexpr std::string_view kExcludedMethod = "417";
  /// Product table names must also hold one of these.
  static constexpr std::string_view kProductKeywords[] = {"AVG", "INS"};
  /// Table names holding this are never returned.
  static constexpr std::string_view kDevelopmentMarker = "_DEV_";
  /// Start of the runtime error of `get_timeseries_info` without a cache.
  static constexpr std::string_view kNoCacheMessage =
      "未找到本地元数据缓存，请先联网执行 refresh_metadata_cache()。缓存目录: ";

  /// 获取时间序列元数据信息: `MetadataCache::get_timeseries_info(conn,
  /// cache_dir, refresh_cache)` unchanged.
  /// \throws RuntimeError kNoCacheMessage + the resolved cache directory when
  /// there is no cache to answer from (the cache's FileNotFoundError is
  /// nested in it: `std::rethrow_if_nested`). Other errors pass unchanged.
  static metadata_cache::TimeseriesInfo get_timeseries_info(
      const std::optional<db::Connection>& conn = std::nullopt,
      const std::optional<std::filesystem::path>& cache_dir = std::nullopt, bool refresh_cache = false);

  /// 获取站点ID列表，数据库不可用时回退到本地缓存。 The `stationid` of every
  /// station whose name matches `station_name`; nullopt for "全部" (nothing is
  /// read). Database: "SELECT STATIONID FROM DOZOZO.QZ_DICT_STATIONS WHERE
  /// STATIONNAME LIKE '%' || :stationname || '%'". Any failure there: the
  /// cache's "stations" by the cache rule. A database answer without rows is
  /// an answer (the cache is not asked).
  /// \throws the cache's errors (FileNotFoundError, KeyError, ValueError for a
  /// name that is not a valid pattern), of the same type, their message
  /// followed by the database step's error that sent the question to the cache.
  static std::optional<Table> get_station_ids(const std::optional<db::Connection>& conn,
                                              std::string_view station_name = kAll,
                                              const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

  /// 获取方法ID列表，数据库不可用时回退到本地缓存。 The `methodid` table of
  /// `method_name`: a discipline ("形变", "电磁", "流体") gives the first three
  /// characters of the station-items' `ITEMID` values starting with its digit,
  /// "全部" those of every station item, any other text the `METHODID` of the
  /// methods whose name matches (database: returned as the database answers).
  /// Except for that last database answer, the result is de-duplicated
  /// (first occurrence kept), without "417" and missing values, as text.
  /// \throws the cache's errors when the database step failed, as
  /// `get_station_ids` does.
  static Table get_method_ids(const std::optional<db::Connection>& conn, std::string_view method_name = kAll,
                              const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

  /// 获取监测项ID列表，数据库不可用时回退到本地缓存。 The `itemid` of the
  /// items whose name matches `item_name` (a text, by the path's rule) or
  /// equals one of its elements (a list, exact and case-sensitive); nullopt
  /// for the text "全部". The list goes to the database as bound values
  /// (`ITEMNAME IN (:p0, :p1, ...)`), so a quote in a name is just a
  /// character.
  /// \throws the cache's errors when the database step failed, as
  /// `get_station_ids` does.
  static std::optional<Table> get_item_ids(const std::optional<db::Connection>& conn,
                                           const NameOrNames& item_name = std::string(kAll),
                                           const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

  /// 获取表名列表: the `table_name` of every table of `ALL_TABLES` whose name
  /// holds `base_type_id`, `sample_rate_id` and a method id, one query per row
  /// of `method_ids` (column `methodid`) in order, results concatenated; for
  /// "CP" the name must also hold "AVG" or "INS". Names holding "_DEV_" are
  /// dropped; nothing is de-duplicated. nullopt when `method_ids` has no rows
  /// (no query is run). No cache fallback.
  /// \throws DatabaseError when `conn` is absent or a query fails; KeyError
  /// when `method_ids` has no `methodid` column.
  static std::optional<Table> get_table_names(const std::optional<db::Connection>& conn, const Table& method_ids,
                                              std::string_view base_type_id, std::string_view sample_rate_id);

  /// Upper-cases the column names (ASCII letters) and a non-empty index name
  /// of each table, in place.
  /// \throws ValueError when two columns of a table would get the same name;
  /// that table is left unchanged (the ones before it are done).
  static void _normalize_dataframe_columns(std::span<Table> dataframes);
};

/// 获取时间序列信息: `MetadataFetcher::get_timeseries_info(conn, cache_dir,
/// refresh_cache)` unchanged.
TESSERA_FETCHING_API metadata_cache::TimeseriesInfo timeseries_info(
    const std::optional<db::Connection>& conn = std::nullopt,
    const std::optional<std::filesystem::path>& cache_dir = std::nullopt, bool refresh_cache = false);

/// 刷新本地元数据缓存。 `MetadataCache::refresh_cache(conn, cache_dir, tables)`
/// unchanged: copies the dictionary tables (all, or those named) into the
/// cache. \throws as `MetadataCache::refresh_cache`.
TESSERA_FETCHING_API metadata_cache::RefreshResult refresh_metadata_cache(
    const std::optional<db::Connection>& conn, const std::optional<std::filesystem::path>& cache_dir = std::nullopt,
    const std::optional<std::vector<std::string>>& tables = std::nullopt);

}  // namespace tessera::fetching
