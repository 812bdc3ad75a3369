#include "tessera/core/files.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "tessera/core/errors.hpp"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace tessera {

namespace fs = std::filesystem;

namespace {

// Bytes asked of the C library per read while a file is read whole.
constexpr std::size_t kReadChunk = 1 << 16;

// Temporary files of writers killed before their rename are removed by the next write to the same
// target: those of a process that no longer runs once untouched for kLeftoverGrace (the pid may be
// another machine's on a shared directory, whose writer is still busy), any once untouched for
// kLeftoverAge (the pid may have been reused).
constexpr auto kLeftoverGrace = std::chrono::minutes(1);
constexpr auto kLeftoverAge = std::chrono::hours(24);

constexpr std::string_view kTemporaryMark = ".tmp-";

int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(::getpid());
#endif
}

// ".<name>.tmp-": what the temporary files of writers of `target` begin with.
std::string temporary_prefix(const fs::path& target) {
  return "." + target.filename().string() + std::string(kTemporaryMark);
}

// A hidden name beside `target` that no other writer of this or another process uses.
fs::path temporary_sibling(const fs::path& target) {
  static std::atomic<unsigned long> counter{0};
  fs::path tmp = target;
  tmp.replace_filename(temporary_prefix(target) + std::to_string(process_id()) + "-" +
                       std::to_string(counter.fetch_add(1)));
  return tmp;
}

// The writer's pid of a temporary name's "<pid>-<n>" tail; nullopt for any other text.
std::optional<long long> writer_pid(std::string_view tail) {
  const auto dash = tail.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) return std::nullopt;
  const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1))) return std::nullopt;
  long long pid = 0;
  const auto [end, error] = std::from_chars(tail.data(), tail.data() + dash, pid);
  if (error != std::errc()) return std::nullopt;
  return pid;
}

bool process_runs([[maybe_unused]] long long pid) {
#ifdef _WIN32
  return true;  // not asked: the age rule alone applies
#else
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // EPERM: it runs, under another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

// Best effort: a leftover that cannot be looked at or removed stays.
void remove_leftovers(const fs::path& target) {
  const std::string prefix = temporary_prefix(target);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const auto pid = writer_pid(std::string_view(name).substr(prefix.size()));
    std::error_code entry_ec;
    if (!pid || !it->is_regular_file(entry_ec) || entry_ec) continue;
    const auto modified = fs::last_write_time(it->path(), entry_ec);
    if (entry_ec) continue;
    const auto idle = fs::file_time_type::clock::now() - modified;
    if (idle > kLeftoverAge || (idle > kLeftoverGrace && !process_runs(*pid))) fs::remove(it->path(), entry_ec);
  }
}

// Why writing `path` must be refused (an errno), or 0. The kernel's verdict for this process, and
// a file that no one may write is refused even to root: replacing it by rename would otherwise
// pass over write protection that a plain write respects for everyone else.
int write_refusal(const fs::path& path, fs::perms mode) {
  constexpr fs::perms kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((mode & kWriteBits) == fs::perms::none) return EACCES;
#ifndef _WIN32
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EROFS)) {
    return errno;
  }
#endif
  return 0;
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
  const fs::file_status old = fs::status(real, ec);
  if (fs::is_directory(old)) throw_os_error("cannot write", EISDIR, target);
  const bool replacing = fs::exists(old);
  if (replacing) {
    if (const int refusal = write_refusal(real, old.permissions()); refusal != 0) {
      throw_os_error("cannot write", refusal, target);
    }
  }

  remove_leftovers(real);
  const fs::path tmp = temporary_sibling(real);
  try {
    write(tmp);
    if (durable) flush_file(tmp);
    // The replacement keeps the permissions of the file it replaces (set last: they may forbid reading).
    if (replacing) {
      fs::permissions(tmp, old.permissions() & fs::perms::all, fs::perm_options::replace, ec);
      if (ec) throw_os_error("cannot set the permissions of", ec.value(), tmp);
    }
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
