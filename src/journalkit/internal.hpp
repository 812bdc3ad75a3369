#pragma once
// Helpers shared by the sources of journalkit; not part of the public API.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::journalkit {

namespace detail {

// Private door into Logger for the set-up, which must check the root for
// sinks and install its own under one lock, so a host adding a sink at the
// same moment cannot end up with both.
struct LoggerAccess {
  // Sets `level` and appends `sinks` when `logger` has no sink; returns whether it did.
  static bool configure_if_unset(Logger& logger, Level level, const std::vector<std::shared_ptr<Sink>>& sinks);
};

}  // namespace detail

}  // namespace tessera::journalkit
