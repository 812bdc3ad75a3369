#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "internal.hpp"

namespace tessera::journalkit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowsPlatformName = "nt";
#ifdef _WIN32
constexpr const char* kCurrentPlatformName = kWindowsPlatformName;
#else
constexpr const char* kCurrentPlatformName = "posix";
#endif
constexpr const char* kLocalAppDataVariable = "LOCALAPPDATA";
constexpr const char* kApplicationDirectory = "tessera";
constexpr const char* kLogsDirectory = "logs";
constexpr Level kLibraryLevel = Level::INFO;

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> non_empty_variable(const std::string& name) {
  auto value = environment_variable(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

#ifdef _WIN32
fs::path home_directory() {
  if (auto profile = non_empty_variable("USERPROFILE")) return fs::path(*profile);
  auto home_path = non_empty_variable("HOMEPATH");
  if (!home_path) return {};
  return fs::path(non_empty_variable("HOMEDRIVE").value_or("")) / *home_path;
}
#else
fs::path password_database_home() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  int status = 0;
  while ((status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0 || result == nullptr || result->pw_dir == nullptr) return {};
  return fs::path(result->pw_dir);
}

fs::path home_directory() {
  if (auto home = non_empty_variable("HOME")) return fs::path(*home);
  return password_database_home();
}
#endif

const fs::path& require_home(const Platform& platform) {
  if (platform.home.empty()) {
    throw OSError("cannot determine the home directory for the log directory: [Errno " +
                      std::to_string(ENOENT) + "] " + std::generic_category().message(ENOENT),
                  ENOENT);
  }
  return platform.home;
}

// Creates `directory` and its missing parents one by one, so that an error
// names the very component that failed (a file in the way, no permission).
void create_log_directory(const fs::path& directory) {
  std::error_code ec;
  if (fs::is_directory(directory, ec)) return;
  const std::string context = "cannot create log directory '" + directory.string() + "'";
  fs::path prefix;
  for (const fs::path& component : directory) {
    prefix /= component;
    if (fs::is_directory(prefix, ec)) continue;
    ec.clear();
    fs::create_directory(prefix, ec);
    if (ec) throw make_os_error(context, prefix, ec.value());
    // Another process may have made it meanwhile; only a directory will do.
    if (!fs::is_directory(prefix, ec)) throw make_os_error(context, prefix, ENOTDIR);
  }
}

struct Configuration {
  fs::path log_file;
  Logger* plotting;
  Logger* fetching;
  Logger* cleaning;
};

Logger& library_logger(std::string_view name) {
  Logger& logger = get_logger(name);
  logger.set_level(kLibraryLevel);
  return logger;
}

Configuration configure() {
  const fs::path directory = log_directory(Platform::current());
  create_log_directory(directory);
  fs::path log_file = directory / kLogFileName;
  // The file is opened even when the host keeps its own root sinks, so it always exists.
  auto file_sink = std::make_shared<FileSink>(log_file);
  auto stderr_sink = std::make_shared<StreamSink>(stderr);
  detail::LoggerAccess::configure_if_unset(root_logger(), kLibraryLevel, {file_sink, stderr_sink});
  Logger& plotting = library_logger(kPlottingLoggerName);
  Logger& fetching = library_logger(kFetchingLoggerName);
  Logger& cleaning = library_logger(kCleaningLoggerName);
  return Configuration{std::move(log_file), &plotting, &fetching, &cleaning};
}

// A function-local static: built once, thread-safe, and when configure()
// throws the exception reaches the caller and the next call tries again.
const Configuration& configuration() {
  static const Configuration instance = configure();
  return instance;
}

}  // namespace

Platform Platform::current() {
  Platform platform;
  platform.name = kCurrentPlatformName;
  platform.getenv = environment_variable;
  platform.home = home_directory();
  return platform;
}

fs::path log_directory(const Platform& platform) {
  if (platform.name == kWindowsPlatformName) {
    std::optional<std::string> local_app_data;
    if (platform.getenv) local_app_data = platform.getenv(kLocalAppDataVariable);
    const fs::path base = (local_app_data && !local_app_data->empty())
                              ? fs::path(*local_app_data)
                              : require_home(platform) / "AppData" / "Local";
    return base / kApplicationDirectory / kLogsDirectory;
  }
  return require_home(platform) / ".local" / "share" / kApplicationDirectory / kLogsDirectory;
}

void ensure_configured() { (void)configuration(); }

fs::path log_file_path() { return configuration().log_file; }

Logger& plotting_logger() { return *configuration().plotting; }

Logger& fetching_logger() { return *configuration().fetching; }

Logger& cleaning_logger() { return *configuration().cleaning; }

}  // namespace tessera::journalkit
