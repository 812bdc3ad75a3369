/*
 * Turns each Record into one newline-terminated line and writes it under the sink's mutex,
 * flushing after every line. FileSink opens its path for appending when it is constructed, throws
 * an OS error if that fails, and closes the file when it is destroyed. FileSink::write turns a
 * short write or a failed flush into an OS error. StreamSink writes to its stream in the same way
 * but ignores the results.
 */
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "internal.hpp"

namespace tessera::journalkit {

namespace {

std::string line_of(const Record& record) {
  std::string line = format_record(record);
  line += '\n';
  return line;
}

std::FILE* open_for_append(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"a");
#else
  // Through open(2) so the descriptor is not inherited by programs the host starts.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    // close() may overwrite errno, and the FileSink constructor reads errno to build its error, so
    // the value from fdopen is restored.
    const int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
#endif
}

}  // namespace

Sink::~Sink() = default;

FileSink::FileSink(std::filesystem::path path) : path_(std::move(path)) {
  // Cleared so that a failure that leaves errno unset is reported with 0 rather than an earlier,
  // unrelated error.
  errno = 0;
  file_ = open_for_append(path_);
  if (file_ == nullptr) {
    throw_os_error("cannot open log file", errno, path_);
  }
}

FileSink::~FileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

void FileSink::write(const Record& record) {
  // The line is formatted before the lock is taken, so the locked section covers only the write
  // and the flush.
  const std::string line = line_of(record);
  std::lock_guard lock(mutex_);
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
  const bool flushed = std::fflush(file_) == 0;
  if (!written || !flushed) {
    const int error_number = errno;
    // Resets the stream's error flag so that the next write is not affected by this failure.
    std::clearerr(file_);
    throw_os_error("cannot write to log file", error_number, path_);
  }
}

void StreamSink::write(const Record& record) {
  const std::string line = line_of(record);
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
}

}  // namespace tessera::journalkit
