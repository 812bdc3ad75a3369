/*
 * Saves an environment variable's value, then sets or removes the variable on construction. On
 * destruction it puts the saved value back, or removes the variable if it had none; copying is
 * deleted so the restore runs only once.
 */
#pragma once
// Sets or unsets an environment variable for the scope of the object.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace tessera_test {

class EnvironmentOverride {
public:
  EnvironmentOverride(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    set(value);
  }
  ~EnvironmentOverride() { set(saved_); }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
  void set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace tessera_test
