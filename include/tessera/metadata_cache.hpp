#pragma once
/// \file
/// The local copy of the network's dictionary tables, so that look-ups keep
/// working when the observation database cannot be reached.
///
/// The copy lives in one SQLite file, `metadata.sqlite`, in the cache
/// directory (by default `tessera::cache_directory()`, `cache` in the per-user
/// data directory: on Linux ~/.local/share/tessera/cache, on Windows
/// %LOCALAPPDATA%/tessera/cache; see tessera/core/platform_dirs.hpp).
/// It holds the tables "stations", "points", "items", "methods" and
/// "stationitems", copied from `DOZOZO.QZ_DICT_STATIONS`, `QZ_DICT_POINTS`,
/// `QZ_DICT_ITEMS`, `QZ_DICT_METHODS` and `QZ_DICT_STATIONITEMS` with upper-case
/// column names and the column kinds they had when read.
///
/// A refresh reads every requested table from the database first and then
/// writes a whole new file beside the old one, flushes it to disk and renames
/// it over the old one, so a refresh that fails at any point leaves the
/// previous copy as it was, and readers see either the old or the new copy.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/core/observation.hpp"
#include "tessera/core/table.hpp"
#include "tessera/db.hpp"
#include "tessera/visibility/metadata_cache.hpp"

namespace tessera::metadata_cache {

/// File name of the cache inside the cache directory.
inline constexpr std::string_view kCacheFileName = "metadata.sqlite";

/// Name of the logger (journalkit) on which a refresh warns that it replaces
/// a cache it cannot read.
inline constexpr std::string_view kLoggerName = "metadata_cache";

/// One cached dictionary table and where it comes from.
struct CachedTableSource {
  std::string_view name;         ///< name in the cache: "stations", ...
  std::string_view source;       ///< database table, schema included
  std::string_view id_column;    ///< identifier column, moved to position 0 ("" for none)
  std::string_view name_column;  ///< name column, moved to position 1 ("" for none)
  std::string_view required;     ///< columns a refresh insists on, separated by ','
};

/// The cached tables, in the order a full refresh writes them.
inline constexpr std::array<CachedTableSource, 5> kCachedTables = {{
    {"stations", "DOZOZO.QZ_DICT_STATIONS", columns::kStationId, "STATIONNAME", "STATIONID,STATIONNAME"},
    {"points", "DOZOZO.QZ_DICT_POINTS", "", "", ""},
    {"items", "DOZOZO.QZ_DICT_ITEMS", columns::kItemId, "ITEMNAME", "ITEMID,ITEMNAME"},
    {"methods", "DOZOZO.QZ_DICT_METHODS", "METHODID", "METHODNAME", "METHODID,METHODNAME"},
    {"stationitems", "DOZOZO.QZ_DICT_STATIONITEMS", "", "", columns::kItemId},
}};

/// Column names recognised as a station's longitude and latitude (moved to
/// positions 2 and 3 of "stations") and as an item's unit code (moved to
/// position 2 of "items"), first match wins. Other columns follow in the
/// database's order.
inline constexpr std::array<std::string_view, 4> kLongitudeColumns = {"LONGITUDE", "LON", "LNG", "LONG"};
inline constexpr std::array<std::string_view, 2> kLatitudeColumns = {"LATITUDE", "LAT"};
inline constexpr std::array<std::string_view, 4> kUnitColumns = {"UNITCODE", "UNIT_CODE", "UNIT", "UNITS"};

/// The network metadata: stations, measuring points and items, in this order,
/// so that `auto [stations, points, items] = ...` unpacks it.
struct TimeseriesInfo {
  Table stations_table;  ///< "stations": STATIONID, STATIONNAME, longitude, latitude, ...
  Table points_table;    ///< "points", as the database holds it
  Table items_table;     ///< "items": ITEMID, ITEMNAME, unit code, ...
};

/// What a refresh wrote.
struct RefreshResult {
  std::filesystem::path file;                                  ///< the cache file
  std::vector<std::pair<std::string, std::size_t>> refreshed;  ///< table name and rows, read from the database
};

/// The cache's operations. Static only; never instantiated.
struct TESSERA_METADATA_CACHE_API MetadataCache {
  MetadataCache() = delete;

  /// The default cache directory, `tessera::cache_directory()`: `cache` in
  /// tessera's per-user data directory (~/.local/share/tessera/cache; on
  /// Windows %LOCALAPPDATA%/tessera/cache). It does not follow the log directory.
  /// \throws OSError when the home directory cannot be determined.
  static std::filesystem::path default_cache_dir();

  /// The directory the cache uses for the caller's `cache_dir`: the default
  /// for nullopt, otherwise `cache_dir` with a leading "~" replaced by the
  /// home directory (`tessera::expand_home`), made absolute. Does not touch
  /// the file system.
  static std::filesystem::path resolve_cache_dir(const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

  /// The cache file for `cache_dir` (see `resolve_cache_dir`).
  static std::filesystem::path cache_file(const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

  /// The cached table `name` ("stations", "points", "items", "methods" or
  /// "stationitems"), with the upper-case columns it was stored with and the
  /// default row index.
  /// \throws ValueError for any other name.
  /// \throws FileNotFoundError when the cache file does not exist.
  /// \throws KeyError naming the table when this cache holds no copy of it.
  /// \throws OSError when the file cannot be read as a cache (the message
  /// says that a refresh replaces it).
  static Table get_table(std::string_view name, const std::optional<std::filesystem::path>& cache_dir = std::nullopt);

  /// The network metadata from the cache. With `refresh`, runs
  /// `refresh_cache(conn, cache_dir)` first (its errors propagate).
  /// \throws FileNotFoundError when there is no cache file to answer from,
  /// and the errors of `get_table`.
  static TimeseriesInfo get_timeseries_info(const std::optional<db::Connection>& conn = std::nullopt,
                                            const std::optional<std::filesystem::path>& cache_dir = std::nullopt,
                                            bool refresh = false);

  /// Copies `tables` (all five when nullopt) from the database into the cache
  /// of `cache_dir`, creating the directory if needed. Tables not named keep
  /// their earlier copy. An earlier cache that cannot be read is replaced by
  /// one holding only the tables named, after a WARNING on the logger
  /// `kLoggerName` naming the file and the tables it then lacks: any refresh
  /// repairs a damaged cache. Column names are upper-cased; "stations" and
  /// "items" have their columns ordered as described at `kLongitudeColumns`.
  /// \throws DatabaseError when `conn` is absent or a table cannot be read;
  /// \throws ValueError for an unknown table name, or a table that lacks a
  /// column the look-ups need or has two columns of one upper-case name;
  /// \throws OSError when the file cannot be written. In every case the
  /// previous cache file is left unchanged and no temporary file remains.
  static RefreshResult refresh_cache(const std::optional<db::Connection>& conn,
                                     const std::optional<std::filesystem::path>& cache_dir = std::nullopt,
                                     const std::optional<std::vector<std::string>>& tables = std::nullopt);
};

}  // namespace tessera::metadata_cache
