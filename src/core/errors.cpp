#include "tessera/core/errors.hpp"

#include <utility>

namespace tessera {

KeyError::KeyError(std::string key, const std::string& message)
    : Error(message.empty() ? "'" + key + "'" : message), key_(std::move(key)) {}

KeyError KeyError::missing_column(const std::string& name) {
  return KeyError(name, "column '" + name + "' not found");
}

}  // namespace tessera
