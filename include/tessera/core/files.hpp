#pragma once
/// \file
/// Writing a file so that readers never see half of it.

#include <filesystem>
#include <functional>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// Replaces `target` with the file that `write` creates.
///
/// `write` is called with a fresh path in the target's directory and must create
/// the complete file there; the file is then renamed over `target`. A failed
/// write (any exception) removes the temporary file and leaves an earlier
/// `target` intact. A symbolic link at `target` is written through: the file it
/// names is replaced. With `durable`, the new file and the directory entry are
/// flushed to disk before returning (for caches that must survive a crash).
///
/// \throws FileNotFoundError naming `target` when its directory does not exist;
/// OSError naming `target` when it names a directory or the rename fails.
/// `FileNotFoundError` and `OSError` thrown by `write` are rethrown with
/// `target` named in front of their message; other exceptions pass unchanged.
TESSERA_CORE_API void write_replacing(const std::filesystem::path& target,
                                      const std::function<void(const std::filesystem::path&)>& write,
                                      bool durable = false);

}  // namespace tessera
