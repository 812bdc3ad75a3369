#pragma once
/// \file
/// RODA: the exchange format of observation data. A RODA table is an Arrow
/// table whose schema metadata starts with `format_name` = "RODA" and
/// `format_version` = "1.0.0" and carries the caller's descriptive metadata
/// (station and item records, sample rate, export time) as JSON texts. It is
/// written as a Parquet file (`export_roda`) or a Feather version 2 file
/// (`export_to_feather`); a reader recognises it by the `format_name` entry.
///
/// All three operations log on `journalkit::fetching_logger()` (a logger
/// named "export" when logging cannot be set up).

#include <filesystem>
#include <string_view>

#include "tessera/columnar.hpp"
#include "tessera/core/json.hpp"
#include "tessera/core/table.hpp"
#include "tessera/visibility/export.hpp"

namespace tessera::export_ {

/// Key of the format tag, the first metadata entry of every RODA table.
inline constexpr std::string_view kFormatNameKey = "format_name";
/// Value of the format tag.
inline constexpr std::string_view kFormatName = "RODA";
/// Key of the format version, the second metadata entry.
inline constexpr std::string_view kFormatVersionKey = "format_version";
/// Version of the RODA layout written by this library.
inline constexpr std::string_view kFormatVersion = "1.0.0";
/// Name of the logger used when the "fetching" logger cannot be set up.
inline constexpr std::string_view kFallbackLoggerName = "export";

/// The fixed RODA entries, in order: `format_name` = "RODA",
/// `format_version` = "1.0.0", as plain texts (not JSON).
TESSERA_EXPORT_API columnar::KeyValueMetadata roda_base_meta();

/// Converts `df` into a RODA table. The columns keep the table's order and
/// become the Arrow types that hold their values (float64 double, float32
/// float, int64 int64, bool bool, string utf8, binary binary, timestamp
/// timestamp[ns] without time zone); NaN, NaT and absent texts become nulls.
/// A non-default row index (such as the sample time index STARTDATE) is one
/// more, last column named after the index ("index" when unnamed).
///
/// The schema metadata is the fixed entries (`roda_base_meta`) followed by one
/// entry per key of `metadata`, in its order, whose value is the JSON text of
/// the caller's value (`Json::dump`: pure ASCII, so a text of Chinese
/// characters is stored as a quoted string of `\uXXXX` escapes). A caller key
/// `format_name` or `format_version` replaces the fixed value in its place.
/// An empty `metadata` adds nothing.
///
/// On any failure logs "转换 Arrow Table 失败: " + the error's text at ERROR
/// and rethrows the same error; no partial table is returned.
/// \throws tessera::ValueError when a metadata key or text is not valid UTF-8,
/// or when two columns would share a name (a row index named like a column);
/// tessera::TypeError for a column the conversion cannot represent.
TESSERA_EXPORT_API columnar::ArrowTable to_roda(const Table& df, const JsonObject& metadata = {});

/// Writes `to_roda(df, metadata)` as a Parquet file at `file_path` (Snappy
/// compression, dictionary encoding, statistics; the metadata goes into the
/// file's key-value metadata together with the Arrow schema), then logs at
/// INFO "数据已导出至 " + `file_path` + " (RODA 格式)".
///
/// The file is written under a temporary name in the same directory and
/// renamed over `file_path` once complete, so a failed write leaves neither a
/// partial file nor a damaged earlier file at `file_path`; a symbolic link at
/// `file_path` is followed, and the file it names is replaced. The directory
/// must exist; it is not created. A failed write logs nothing.
/// \throws what `to_roda` throws (already logged); tessera::FileNotFoundError
/// when the directory does not exist; tessera::OSError for other write
/// failures (both name `file_path`).
TESSERA_EXPORT_API void export_roda(const Table& df, const std::filesystem::path& file_path,
                                    const JsonObject& metadata = {});

/// Writes `to_roda(df, metadata)` as a Feather version 2 file (Arrow IPC
/// file, LZ4 frame compression) at `file_path`, then logs at INFO
/// "数据已导出至 " + `file_path`. Replaces files and fails as `export_roda`.
TESSERA_EXPORT_API void export_to_feather(const Table& df, const std::filesystem::path& file_path,
                                          const JsonObject& metadata = {});

}  // namespace tessera::export_
