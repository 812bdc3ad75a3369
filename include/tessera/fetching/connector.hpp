#pragma once
/// \file
/// `DatabaseConnector` (数据库连接管理类): opens the observation database
/// named by a section of `default.conf`.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tessera/core/platform_dirs.hpp"
#include "tessera/db.hpp"
#include "tessera/visibility/fetching.hpp"

namespace tessera::fetching {

/// Opens connections from the configuration file. Static operations only;
/// never instantiated.
///
/// The file is looked for as `default.conf` in the working directory and as
/// `.tessel/default.conf` in the home directory; both are read when present,
/// the home one winning key by key (see `IniConfig` for the format). A section
/// names one database with the keys `HOST`, `PORT`, `USERNAME`, `PASSWORD` and
/// `TNSNAME`, from which the URL
/// "oracle+cx_oracle://USERNAME:PASSWORD@HOST:PORT/TNSNAME" is built (values
/// inserted verbatim), or with `URL`, an engine URL used as it is (for
/// instance `sqlite:///path/demo.db`).
struct TESSERA_FETCHING_API DatabaseConnector {
  DatabaseConnector() = delete;

  /// Name of the configuration file.
  static constexpr std::string_view kConfigFileName = "default.conf";
  /// Directory below the home directory that holds the second configuration
  /// file (`tessera::config_directory()`).
  static constexpr std::string_view kHomeConfigDirectory = kConfigDirectoryName;
  /// Scheme of the URLs built from HOST, PORT, ...
  static constexpr std::string_view kOracleScheme = "oracle+cx_oracle://";

  /// The configuration files in reading order: `default.conf` in the working
  /// directory, then `.tessel/default.conf` in the home directory (HOME, or
  /// the user profile on Windows; left out when no home is known).
  static std::vector<std::filesystem::path> config_files();

  /// 连接到Oracle数据库: opens a connection to the database of section `db`
  /// of the files of `config_files()`. Returns nullopt, after logging on the
  /// "fetching" logger at ERROR, when the files hold no section at all or no
  /// section `db` ("数据库配置文件缺失或不完整，请检查default.conf"), or when
  /// reading a key, building the URL or connecting fails
  /// ("数据库连接错误: " + the reason; the password never appears in it). On
  /// success logs "<host> 已连接..." at DEBUG. The connection belongs to the
  /// caller.
  /// \throws ValueError when a configuration file cannot be parsed (see
  /// `IniConfig::read`), OSError when one exists but cannot be read.
  static std::optional<db::Connection> connect_to_oracle(std::string_view db);

  /// `connect_to_oracle(db)` reading `files` (in that order, later winning)
  /// instead of `config_files()`.
  static std::optional<db::Connection> connect_to_oracle(std::string_view db,
                                                         std::span<const std::filesystem::path> files);
};

/// 连接到Oracle数据库: the same as `DatabaseConnector::connect_to_oracle(db)`.
TESSERA_FETCHING_API std::optional<db::Connection> conn_to_Oracle(std::string_view db);

}  // namespace tessera::fetching
