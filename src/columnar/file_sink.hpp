#pragma once
// The byte sink of the writers: a file opened for replacement, written
// through one buffer, that knows its position and refuses use after close.
// Format logic stays in the writers; failures here name the path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tessera::columnar::detail {

class FileSink {
public:
  /// Opens `path` for writing, truncating an existing file. Throws FileNotFoundError when the
  /// directory does not exist, OSError otherwise.
  explicit FileSink(std::filesystem::path path);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  /// Closes quietly when `close` was not reached (an exception is on its way).
  ~FileSink();

  void write(const void* data, std::size_t n);
  void write(std::string_view s) { write(s.data(), s.size()); }
  void write_zeros(std::size_t n);
  /// Bytes written so far.
  std::int64_t position() const noexcept { return position_; }
  /// Flushes and closes; throws OSError when the data could not be written.
  void close();

private:
  void flush();
  void write_all(const char* p, std::size_t n);

  std::filesystem::path path_;
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace tessera::columnar::detail
