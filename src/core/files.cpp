#include "tessera/core/files.hpp"

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "tessera/core/errors.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessera {

namespace fs = std::filesystem;

namespace {

std::string errno_message(std::string_view context, int code, const fs::path& path) {
  return std::string(context) + ": [Errno " + std::to_string(code) + "] " + std::generic_category().message(code) +
         ": '" + path.string() + "'";
}

int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// A hidden name beside `target` that no other writer of this or another process uses.
fs::path temporary_sibling(const fs::path& target) {
  static std::atomic<unsigned long> counter{0};
  fs::path tmp = target;
  tmp.replace_filename("." + target.filename().string() + ".tmp-" + std::to_string(process_id()) + "-" +
                       std::to_string(counter.fetch_add(1)));
  return tmp;
}

// A file that cannot be flushed is an error: its data may not be on disk.
void flush_file([[maybe_unused]] const fs::path& path) {
#ifndef _WIN32
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    throw OSError(errno_message("cannot flush to disk", code, path), code);
  }
  ::close(fd);
#endif
}

// Best effort: the rename has happened; this only hastens it to disk.
void flush_directory([[maybe_unused]] const fs::path& dir) {
#ifndef _WIN32
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#endif
}

}  // namespace

void write_replacing(const fs::path& target, const std::function<void(const fs::path&)>& write, bool durable) {
  if (target.filename().empty()) throw OSError(errno_message("cannot write", EISDIR, target), EISDIR);
  std::error_code ec;
  fs::path real = target;
  if (fs::is_symlink(target, ec)) {
    if (fs::path resolved = fs::canonical(target, ec); !ec) real = std::move(resolved);
  }
  const fs::path dir = real.has_parent_path() ? real.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec)) {
    throw FileNotFoundError(errno_message("cannot write", ENOENT, target), ENOENT);
  }
  if (fs::is_directory(real, ec)) throw OSError(errno_message("cannot write", EISDIR, target), EISDIR);

  const fs::path tmp = temporary_sibling(real);
  try {
    write(tmp);
    if (durable) flush_file(tmp);
  } catch (const FileNotFoundError& e) {
    fs::remove(tmp, ec);
    throw FileNotFoundError("cannot write '" + target.string() + "': " + e.what(), e.code());
  } catch (const OSError& e) {
    fs::remove(tmp, ec);
    throw OSError("cannot write '" + target.string() + "': " + e.what(), e.code());
  } catch (...) {
    fs::remove(tmp, ec);
    throw;
  }
  fs::rename(tmp, real, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw OSError(errno_message("cannot write", ec.value(), target), ec.value());
  }
  if (durable) flush_directory(dir);
}

}  // namespace tessera
