/*
 * A write-only file that collects bytes in one 1 MiB buffer and hands full buffers, or oversized
 * writes, to write_all, which loops over partial writes and EINTR. position counts every byte
 * accepted, including bytes still buffered. close must be called to flush: the destructor only
 * closes the descriptor, so buffered bytes are dropped when close is never reached. Any write
 * after close throws.
 */
#include "file_sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tessera/core/errors.hpp"

namespace tessera::columnar::detail {

namespace {
constexpr std::size_t kBufferBytes = 1 << 20;
}

FileSink::FileSink(std::filesystem::path path) : path_(std::move(path)) {
  // The 0666 mode is reduced by the process umask, and O_CLOEXEC keeps the descriptor out of child
  // processes.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw_os_error("cannot create", errno, path_);
  buffer_.resize(kBufferBytes);
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::write(const void* data, std::size_t n) {
  if (fd_ < 0) throw RuntimeError("write to '" + path_.string() + "' after it was closed");
  // The position advances before buffering, so it is the logical file offset that the writers
  // record as page and block offsets.
  position_ += static_cast<std::int64_t>(n);
  if (used_ + n <= buffer_.size()) {
    if (n) std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
    return;
  }
  // For example, with 1,000,000 bytes used and n = 100,000, the buffer is flushed and the new
  // bytes become its start. A write of 1 MiB or more bypasses the buffer.
  flush();
  const char* p = static_cast<const char*>(data);
  if (n < buffer_.size()) {
    std::memcpy(buffer_.data(), p, n);
    used_ = n;
    return;
  }
  write_all(p, n);
}

void FileSink::write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw_os_error("cannot write", errno, path_);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void FileSink::write_zeros(std::size_t n) {
  static constexpr char kZeros[64] = {};
  while (n > 0) {
    const std::size_t k = n < sizeof kZeros ? n : sizeof kZeros;
    write(kZeros, k);
    n -= k;
  }
}

void FileSink::flush() {
  write_all(buffer_.data(), used_);
  used_ = 0;
}

void FileSink::close() {
  if (fd_ < 0) throw RuntimeError("'" + path_.string() + "' is already closed");
  flush();
  // fd_ is cleared before ::close, so a failing close still leaves the sink closed and the
  // destructor does not close the descriptor again.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw_os_error("cannot write", errno, path_);
}

}  // namespace tessera::columnar::detail
