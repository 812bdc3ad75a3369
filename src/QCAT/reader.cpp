// Catalogue reader: fixed code-point columns, one event per line, tolerant fields.
//
// The file is read whole and closed before any parsing, then checked as UTF-8
// once; lines are views into that buffer, so a line costs no allocation beyond
// its place name (interned in the dictionary of the `name` column).

#include "tessera/QCAT.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "tessera/core/column.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/files.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/text.hpp"
#include "tessera/core/time_text.hpp"

namespace tessera::QCAT {

namespace {

constexpr std::string_view kIndexName = "ind";
constexpr std::string_view kTimeFormat = "%Y%m%d%H%M%S";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Field layout in code points: [first, first + count). Positions 14, 27 and
// 32-38 separate the fields and are never read.
struct FieldRange {
  std::size_t first;
  std::size_t count;
};
constexpr FieldRange kTimeField{0, 14};
constexpr FieldRange kLatField{15, 6};
constexpr FieldRange kLonField{21, 6};
constexpr FieldRange kMagnitudeField{28, 4};
constexpr std::size_t kNameFirst = 39;

/// Calls f(line, line_number) for each line of `text`, line ends removed. "\n",
/// "\r\n" and a lone "\r" end a line, as a text-mode reader with universal
/// newlines splits them. UTF-8 continuation bytes are never '\r' or '\n', so
/// splitting bytes splits characters nowhere.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::size_t next = end;
    if (end == std::string_view::npos) {
      end = next = text.size();
    } else {
      next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    f(text.substr(start, end - start), ++number);
    start = next;
  }
}

[[noreturn]] void throw_decode_error(const std::filesystem::path& path, std::string_view text) {
  std::size_t bad_line = 0;
  for_each_line(text, [&](std::string_view line, std::size_t number) {
    if (bad_line == 0 && !is_valid_utf8(line)) bad_line = number;
  });
  throw ValueError("cannot decode the catalogue '" + path.string() + "' as UTF-8: invalid byte sequence on line " +
                   std::to_string(bad_line));
}

std::string_view field(std::string_view line, FieldRange range) noexcept {
  return strip_whitespace(utf8_substr(line, range.first, range.count));
}

/// The origin time, or NaT when the text does not match the pattern as a whole.
Timestamp read_time(std::string_view text) {
  if (text.empty()) return NaT;
  try {
    return parse_timestamp(text, kTimeFormat);
  } catch (const ValueError&) {
    return NaT;  // no match, text left over, or a field out of range (2023-02-30)
  }
}

}  // namespace

Table read_QCAT(const std::filesystem::path& qcat_dir) {
  const std::string bytes = read_file(qcat_dir, "cannot read the catalogue");
  std::string_view text = bytes;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (!is_valid_utf8(text)) throw_decode_error(qcat_dir, text);

  std::vector<Timestamp> times;
  std::vector<double> lat;
  std::vector<double> lon;
  std::vector<double> magnitude;
  StringColumn name;
  for_each_line(text, [&](std::string_view line, std::size_t) {
    if (strip_whitespace(line).empty()) return;
    times.push_back(read_time(field(line, kTimeField)));
    lat.push_back(parse_decimal(field(line, kLatField)));
    lon.push_back(parse_decimal(field(line, kLonField)));
    magnitude.push_back(parse_decimal(field(line, kMagnitudeField)));
    const std::string_view place = strip_whitespace(utf8_substr(line, kNameFirst, std::string_view::npos));
    if (place.empty()) {
      name.push_null();
    } else {
      name.push_back(place);
    }
  });

  Table table;
  table.set_column("lon", Column(std::move(lon)));
  table.set_column("lat", Column(std::move(lat)));
  table.set_column("magnitude", Column(std::move(magnitude)));
  table.set_column("name", Column(std::move(name)));
  table.set_index_labels(Column(std::move(times)), std::string(kIndexName));
  return table;
}

}  // namespace tessera::QCAT
