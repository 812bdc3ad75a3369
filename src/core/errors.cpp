/*
 * Builds the library's error values: a KeyError whose text defaults to the quoted key, and OS
 * failures whose message joins an optional context, the errno number, its generic description and
 * the path.
 */
#include "tessera/core/errors.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

namespace tessera {

KeyError::KeyError(std::string key, const std::string& message)
    : Error(message.empty() ? "'" + key + "'" : message), key_(std::move(key)) {}

KeyError KeyError::missing_column(const std::string& name) { return KeyError(name, "column '" + name + "' not found"); }

std::string os_error_message(std::string_view context, int error_number, const std::filesystem::path& path) {
  std::string text;
  if (!context.empty()) {
    text += context;
    text += ": ";
  }
  text += "[Errno " + std::to_string(error_number) + "] " + std::generic_category().message(error_number) + ": '" +
          path.string() + "'";
  return text;
}

void throw_os_error(std::string_view context, int error_number, const std::filesystem::path& path) {
  // A zero errno is reported as EIO, so a thrown error never carries code 0.
  if (error_number == 0) error_number = EIO;
  std::string message = os_error_message(context, error_number, path);
  // Only ENOENT becomes FileNotFoundError; every other errno becomes a plain OSError.
  if (error_number == ENOENT) throw FileNotFoundError(message, error_number);
  throw OSError(message, error_number);
}

}  // namespace tessera
