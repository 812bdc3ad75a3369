#pragma once
/// \file
/// File operations every module shares: reading a whole file, creating a
/// directory with its parents, and writing a file so that readers never see
/// half of it. Failures are reported through `throw_os_error`.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// The whole content of the file at `path`, as bytes. The file is closed
/// before returning, on every path out.
/// \throws FileNotFoundError when `path` does not exist; OSError when it
/// cannot be opened or read (a directory, no permission); both with the text
/// of `os_error_message(context, errno, path)`.
TESSERA_CORE_API std::string read_file(const std::filesystem::path& path, std::string_view context);

/// Creates `directory` and every missing parent, one component at a time; an
/// existing directory is not an error.
/// \throws OSError naming the very component that failed (a file in the way:
/// EEXIST; no permission: EACCES), with the text of
/// `os_error_message(context, errno, component)`.
TESSERA_CORE_API void create_directories(const std::filesystem::path& directory, std::string_view context);

/// Replaces `target` with the file that `write` creates.
///
/// `write` is called with a fresh path in the target's directory
/// (".<name>.tmp-<pid>-<n>") and must create the complete file there; the file
/// is then renamed over `target`. A failed write (any exception) removes the
/// temporary file and leaves an earlier `target` intact. A symbolic link at
/// `target` is written through: the file it names is replaced. With `durable`,
/// the new file and the directory entry are flushed to disk before returning
/// (for caches that must survive a crash).
///
/// An existing `target` is replaced only when it may be written: a file that
/// this process may not write, or that has no write permission bit at all
/// (refused to root too), is left alone. The new file takes the permission
/// bits of the file it replaces (not its owner).
///
/// Temporary files of earlier writers of `target` that were killed before
/// their rename are removed first: those of a process that no longer runs
/// once untouched for a minute, any once untouched for a day. Files of running
/// writers are never touched.
///
/// \throws FileNotFoundError naming `target` when its directory does not exist;
/// OSError naming `target` when it names a directory, when it may not be
/// written (EACCES, or EROFS), or when the rename fails.
/// `FileNotFoundError` and `OSError` thrown by `write` are rethrown with
/// `target` named in front of their message; other exceptions pass unchanged.
TESSERA_CORE_API void write_replacing(const std::filesystem::path& target,
                                      const std::function<void(const std::filesystem::path&)>& write,
                                      bool durable = false);

}  // namespace tessera
