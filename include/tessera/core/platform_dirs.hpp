#pragma once
/// \file
/// Where tessera keeps its per-user files: the home directory, the per-user
/// data directory and, inside it, the log and cache directories, and the
/// directory of the user's `default.conf`.
///
/// | place | Windows ("nt") | any other system |
/// |---|---|---|
/// | data | `%LOCALAPPDATA%/tessera` (home/AppData/Local/tessera when unset or empty) | home/.local/share/tessera |
/// | logs | data/logs | data/logs |
/// | cache | data/cache | data/cache |
/// | configuration | home/.tessel | home/.tessel |
///
/// The places are fixed: `XDG_DATA_HOME` and `XDG_CACHE_HOME` do not move
/// them, so the log file and the metadata cache are where the documentation
/// says on every machine. Nothing here creates a directory.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// Name of tessera's directory inside the per-user application data.
inline constexpr std::string_view kApplicationDirectoryName = "tessera";
/// Name of the log directory inside the data directory.
inline constexpr std::string_view kLogDirectoryName = "logs";
/// Name of the cache directory inside the data directory.
inline constexpr std::string_view kCacheDirectoryName = "cache";
/// Name of the directory below the home directory that holds the user's `default.conf`.
inline constexpr std::string_view kConfigDirectoryName = ".tessel";

/// What the per-user places depend on, gathered so that the rule of any
/// system can be exercised on any other.
struct TESSERA_CORE_API Platform {
  /// "nt" on Windows, "posix" elsewhere.
  std::string name;
  /// Reads an environment variable; nothing when it is not set. May be empty
  /// (then no variable is set).
  std::function<std::optional<std::string>(const std::string&)> getenv;
  /// The user's home directory; empty when it cannot be determined.
  std::filesystem::path home;

  /// The running system: its name, the process environment, and the home
  /// directory from HOME (on Windows USERPROFILE, then HOMEDRIVE and
  /// HOMEPATH), or from the password database entry of the user when the
  /// variable is unset or empty. Reads the environment afresh on every call.
  static Platform current();
};

/// The home directory of `platform`.
/// \throws OSError (ENOENT) when it cannot be determined (`platform.home` is empty).
TESSERA_CORE_API std::filesystem::path home_directory(const Platform& platform = Platform::current());

/// tessera's per-user data directory: on "nt" the directory named by
/// LOCALAPPDATA, or home/AppData/Local when it is unset or empty, followed by
/// `tessera`; on any other system home/.local/share/tessera.
/// \throws OSError when the rule needs the home directory and it is unknown.
TESSERA_CORE_API std::filesystem::path data_directory(const Platform& platform = Platform::current());

/// The log directory: `logs` in the data directory.
/// \throws OSError as `data_directory`.
TESSERA_CORE_API std::filesystem::path log_directory(const Platform& platform = Platform::current());

/// The default directory of the metadata cache: `cache` in the data directory.
/// \throws OSError as `data_directory`.
TESSERA_CORE_API std::filesystem::path cache_directory(const Platform& platform = Platform::current());

/// The directory of the user's configuration file: home/.tessel.
/// \throws OSError as `home_directory`.
TESSERA_CORE_API std::filesystem::path config_directory(const Platform& platform = Platform::current());

/// `path` with a leading "~" (alone or followed by a separator) replaced by
/// the home directory; any other path, or any path when the home directory is
/// unknown, is returned unchanged.
TESSERA_CORE_API std::filesystem::path expand_home(const std::filesystem::path& path,
                                                   const Platform& platform = Platform::current());

}  // namespace tessera
