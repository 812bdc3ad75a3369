#include "tessera/core/files.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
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

// Bytes asked of the C library per read while a file is read whole.
constexpr std::size_t kReadChunk = 1 << 16;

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

#ifndef _WIN32
// An open descriptor, closed when the owner goes.
class Descriptor {
public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

private:
  int fd_;
};
#endif

// A file that cannot be flushed is an error: its data may not be on disk.
void flush_file([[maybe_unused]] const fs::path& path) {
#ifndef _WIN32
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0 || ::fsync(file.get()) != 0) throw_os_error("cannot flush to disk", errno, path);
#endif
}

// Best effort: the rename has happened; this only hastens it to disk.
void flush_directory([[maybe_unused]] const fs::path& dir) {
#ifndef _WIN32
  const Descriptor directory(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
#endif
}

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

std::string read_file(const fs::path& path, std::string_view context) {
  errno = 0;
#ifdef _WIN32
  const std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
#else
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
#endif
  if (!file) throw_os_error(context, errno, path);
  std::string bytes;
  std::size_t got = 0;
  do {
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + kReadChunk);
    got = std::fread(bytes.data() + old_size, 1, kReadChunk, file.get());
    bytes.resize(old_size + got);
  } while (got == kReadChunk);
  // A directory opens but does not read (EISDIR).
  if (std::ferror(file.get())) throw_os_error(context, errno, path);
  return bytes;
}

void create_directories(const fs::path& directory, std::string_view context) {
  std::error_code ec;
  if (fs::is_directory(directory, ec)) return;
  fs::path prefix;
  for (const fs::path& component : directory) {
    prefix /= component;
    if (fs::is_directory(prefix, ec)) continue;
    ec.clear();
    fs::create_directory(prefix, ec);
    if (ec) throw_os_error(context, ec.value(), prefix);
    // Another process may have made it meanwhile; only a directory will do.
    if (!fs::is_directory(prefix, ec)) throw_os_error(context, ENOTDIR, prefix);
  }
}

void write_replacing(const fs::path& target, const std::function<void(const fs::path&)>& write, bool durable) {
  if (target.filename().empty()) throw_os_error("cannot write", EISDIR, target);
  std::error_code ec;
  fs::path real = target;
  if (fs::is_symlink(target, ec)) {
    if (fs::path resolved = fs::canonical(target, ec); !ec) real = std::move(resolved);
  }
  const fs::path dir = real.has_parent_path() ? real.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec)) {
    throw_os_error("cannot write", ENOENT, target);
  }
  if (fs::is_directory(real, ec)) throw_os_error("cannot write", EISDIR, target);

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
    throw_os_error("cannot write", ec.value(), target);
  }
  if (durable) flush_directory(dir);
}

}  // namespace tessera
