// The catalogue reader on arbitrary file contents: every line that is not
// blank gives one row, or the whole file is refused as not UTF-8.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tessera/QCAT.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"

namespace {

// Non-blank lines. Whether "\r\n" ends one line or two does not matter here:
// the empty line between would be blank.
std::size_t count_non_blank_lines(std::string_view text) {
  std::size_t count = 0;
  for (;;) {
    const auto end = text.find_first_of("\r\n");
    if (!tessera::strip_whitespace(text.substr(0, end)).empty()) ++count;
    if (end == std::string_view::npos) return count;
    text.remove_prefix(end + 1);
  }
}

// One in-memory file for the whole run, rewritten per input: no disk traffic.
const std::string& file_path() {
  static const std::string path = [] {
    const int fd = memfd_create("qcat", 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& path = file_path();
  {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size))) std::abort();
    close(fd);
  }

  const bool utf8 = tessera::is_valid_utf8(text);
  try {
    const tessera::Table t = tessera::QCAT::read_QCAT(path);
    FUZZ_CHECK(utf8, "a file that is not UTF-8 was read");
    std::string_view body = text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    FUZZ_CHECK(t.num_rows() == count_non_blank_lines(body), "rows differ from the non-blank lines");
    FUZZ_CHECK(t.num_columns() == 4, "columns differ from lon, lat, magnitude, name");
    FUZZ_CHECK(t.time_index().size() == t.num_rows(), "the index is not one time per row");
  } catch (const tessera::ValueError&) {
    FUZZ_CHECK(!utf8, "a UTF-8 file was refused");
  }
  return 0;
}
