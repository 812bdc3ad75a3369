#include "tessera/fetching/connector.hpp"

#include <exception>
#include <string>
#include <system_error>

#include "tessera/core/platform_dirs.hpp"
#include "tessera/core/text.hpp"
#include "tessera/fetching/ini_config.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::fetching {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMissingConfigMessage = "数据库配置文件缺失或不完整，请检查default.conf";
constexpr std::string_view kConnectErrorPrefix = "数据库连接错误: ";
constexpr std::string_view kConnectedSuffix = " 已连接...";
constexpr std::string_view kPasswordMask = "***";

// The db layer masks passwords in its messages; this also covers any other
// text that might quote one (an interpolated key, a driver message).
std::string without_secret(std::string message, const std::string& secret) {
  std::string masked;
  if (secret.empty() || !replace_all(message, secret, kPasswordMask, masked)) return message;
  return masked;
}

}  // namespace

std::vector<fs::path> DatabaseConnector::config_files() {
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  files.push_back(ec ? fs::path(kConfigFileName) : cwd / kConfigFileName);
  // Without a known home there is only the working directory's file.
  const Platform platform = Platform::current();
  if (!platform.home.empty()) files.push_back(config_directory(platform) / kConfigFileName);
  return files;
}

std::optional<db::Connection> DatabaseConnector::connect_to_oracle(std::string_view db) {
  const auto files = config_files();
  return connect_to_oracle(db, files);
}

std::optional<db::Connection> DatabaseConnector::connect_to_oracle(std::string_view db,
                                                                   std::span<const fs::path> files) {
  IniConfig config;
  config.read(files);  // a file that cannot be parsed is the caller's to see
  auto& logger = journalkit::fetching_logger();
  if (config.sections().empty() || !config.has_section(db)) {
    logger.error(kMissingConfigMessage);
    return std::nullopt;
  }

  std::string password;
  try {
    std::string url;
    std::string host;
    if (config.has_option(db, "URL")) {
      url = config.get(db, "URL");
      const db::Url parts = db::Url::parse(url);
      password = parts.password;
      host = parts.host.empty() ? parts.masked() : parts.host;
    } else {
      host = config.get(db, "HOST");
      const std::string port = config.get(db, "PORT");
      const std::string user = config.get(db, "USERNAME");
      password = config.get(db, "PASSWORD");
      const std::string service = config.get(db, "TNSNAME");
      url = std::string(kOracleScheme) + user + ":" + password + "@" + host + ":" + port + "/" + service;
    }
    db::Connection connection = db::create_engine(url, false).connect();
    logger.debug(host + std::string(kConnectedSuffix));
    return connection;
  } catch (const std::exception& e) {
    logger.error(std::string(kConnectErrorPrefix) + without_secret(e.what(), password));
    return std::nullopt;
  }
}

std::optional<db::Connection> conn_to_Oracle(std::string_view db) { return DatabaseConnector::connect_to_oracle(db); }

}  // namespace tessera::fetching
