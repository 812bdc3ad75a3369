/*
 * Finds the user's home directory and derives the application's data, log, cache and config
 * directories from it. Platform::current records the platform name, an environment reader and the
 * home found at that moment. The other functions read only the Platform they are given. The home
 * comes from HOME and then the password database on POSIX, and from USERPROFILE and then HOMEDRIVE
 * plus HOMEPATH on Windows. An empty home makes home_directory throw OSError, which every derived
 * directory passes on, while expand_home returns the path unchanged.
 */
#include "tessera/core/platform_dirs.hpp"

#include <cerrno>
#include <cstdlib>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "tessera/core/errors.hpp"

namespace tessera {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowsPlatformName = "nt";
#ifdef _WIN32
constexpr const char* kCurrentPlatformName = kWindowsPlatformName;
#else
constexpr const char* kCurrentPlatformName = "posix";
#endif
constexpr const char* kLocalAppDataVariable = "LOCALAPPDATA";

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An empty variable counts as unset, so an empty HOME falls through to the password database.
std::optional<std::string> non_empty_variable(const std::string& name) {
  auto value = environment_variable(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

#ifdef _WIN32
fs::path current_home() {
  if (auto profile = non_empty_variable("USERPROFILE")) return fs::path(*profile);
  auto home_path = non_empty_variable("HOMEPATH");
  if (!home_path) return {};
  // Without HOMEDRIVE the path is built from HOMEPATH alone.
  return fs::path(non_empty_variable("HOMEDRIVE").value_or("")) / *home_path;
}
#else
fs::path password_database_home() {
  // sysconf gives -1 when there is no known limit; 16384 bytes is then the starting size.
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  int status = 0;
  // getpwuid_r returns ERANGE when the buffer is too small; the buffer doubles until the entry
  // fits.
  while ((status = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  // A null result means the uid has no entry; the empty path that results is rejected later by
  // home_directory.
  if (status != 0 || result == nullptr || result->pw_dir == nullptr) return {};
  return fs::path(result->pw_dir);
}

fs::path current_home() {
  // HOME wins even when it differs from the password database.
  if (auto home = non_empty_variable("HOME")) return fs::path(*home);
  return password_database_home();
}
#endif

}  // namespace

Platform Platform::current() {
  Platform platform;
  platform.name = kCurrentPlatformName;
  // This reader does not filter empty values, so data_directory checks for an empty LOCALAPPDATA
  // itself.
  platform.getenv = environment_variable;
  platform.home = current_home();
  return platform;
}

fs::path home_directory(const Platform& platform) {
  if (platform.home.empty()) {
    // Not a failed call on a path, so not os_error_message: there is no path to name.
    throw OSError(
        "cannot determine the home directory: HOME is not set and the user has no home in the password database",
        ENOENT);
  }
  return platform.home;
}

fs::path data_directory(const Platform& platform) {
  // On Windows, LOCALAPPDATA is used when it is set and non-empty; otherwise home/AppData/Local is
  // used.
  if (platform.name == kWindowsPlatformName) {
    std::optional<std::string> local_app_data;
    if (platform.getenv) local_app_data = platform.getenv(kLocalAppDataVariable);
    const fs::path base = (local_app_data && !local_app_data->empty()) ? fs::path(*local_app_data)
                                                                       : home_directory(platform) / "AppData" / "Local";
    return base / kApplicationDirectoryName;
  }
  return home_directory(platform) / ".local" / "share" / kApplicationDirectoryName;
}

fs::path log_directory(const Platform& platform) { return data_directory(platform) / kLogDirectoryName; }

fs::path cache_directory(const Platform& platform) { return data_directory(platform) / kCacheDirectoryName; }

fs::path config_directory(const Platform& platform) { return home_directory(platform) / kConfigDirectoryName; }

fs::path expand_home(const fs::path& path, const Platform& platform) {
  const std::string text = path.string();
  // With home /home/u, "~" gives /home/u and "~/logs" gives /home/u/logs, while "~bob/x", "x" or
  // any path when no home is known comes back unchanged.
  if (platform.home.empty() || text.empty() || text[0] != '~') return path;
  if (text.size() == 1) return platform.home;
  // "/" everywhere, and the system's own separator where it differs (Windows).
  constexpr auto kNativeSeparator = static_cast<char>(fs::path::preferred_separator);
  const bool separator = text[1] == '/' || (kNativeSeparator != '/' && text[1] == kNativeSeparator);
  if (!separator) return path;  // ~user stays
  // substr(2) drops "~/"; for "~/" alone the empty rest appends a trailing separator to the home.
  return platform.home / text.substr(2);
}

}  // namespace tessera
