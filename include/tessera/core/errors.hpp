#pragma once
/// \file
/// The error types of tessera. Every error derives from tessera::Error, so a
/// caller can catch the whole family at once; the leaves mirror the kinds of
/// failure the documented behaviour names (missing key, invalid value, ...).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// Base of every error thrown by tessera.
class TESSERA_CORE_API Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// A column, key or name that is not there. `key()` is the missing key.
class TESSERA_CORE_API KeyError : public Error {
public:
  /// \param key the missing key; \param message the full text (default: "'<key>'").
  explicit KeyError(std::string key, const std::string& message = {});
  /// Missing column `name` of a table: "column 'NAME' not found".
  static KeyError missing_column(const std::string& name);
  const std::string& key() const noexcept { return key_; }

private:
  std::string key_;
};

/// A value that is not acceptable (bad text, bad argument).
class TESSERA_CORE_API ValueError : public Error {
public:
  using Error::Error;
};

/// A value of the wrong kind, e.g. a column that is not timestamps.
class TESSERA_CORE_API TypeError : public Error {
public:
  using Error::Error;
};

/// A failure at run time that fits no narrower kind.
class TESSERA_CORE_API RuntimeError : public Error {
public:
  using Error::Error;
};

/// An operating-system failure (file, directory). `code()` is the errno value, 0 if unknown.
class TESSERA_CORE_API OSError : public Error {
public:
  OSError(const std::string& message, int code) : Error(message), code_(code) {}
  int code() const noexcept { return code_; }

private:
  int code_;
};

/// A file that does not exist.
class TESSERA_CORE_API FileNotFoundError : public OSError {
public:
  using OSError::OSError;
};

/// A failure reported by the observation database or its driver.
class TESSERA_CORE_API DatabaseError : public Error {
public:
  using Error::Error;
};

/// Text of a failed operating-system call on `path`: "[Errno N] <reason>: '<path>'",
/// preceded by "<context>: " when `context` is not empty. The reason is the
/// platform's text for `error_number` (`std::generic_category()`).
TESSERA_CORE_API std::string os_error_message(std::string_view context, int error_number,
                                              const std::filesystem::path& path);

/// Throws the error of a failed operating-system call on `path`, with the text
/// of `os_error_message`: FileNotFoundError for ENOENT, OSError otherwise. An
/// `error_number` of 0 (a call that failed without saying why) is reported as EIO.
/// The one way the library reports a failed file operation.
[[noreturn]] TESSERA_CORE_API void throw_os_error(std::string_view context, int error_number,
                                                  const std::filesystem::path& path);

}  // namespace tessera
