/*
 * Tests read_QCAT against fixed-column text files, written into a fresh temporary directory for
 * each test. The event helper lays out fields by character position so that lines holding wide
 * characters still line up, and expect_rows compares each parsed row field by field, allowing for
 * NaN and for missing names. The tests expect every non-blank line to become a row, with
 * unreadable fields becoming NaN, NaT or a missing name rather than errors. Line endings and a
 * byte order mark must not change the table, empty files must still give the four typed columns,
 * and file or encoding errors must name the file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessera/QCAT.hpp"
#include "tessera/core.hpp"

using tessera::DType;
using tessera::NaT;
using tessera::Table;
using tessera::Timestamp;
using tessera::QCAT::read_QCAT;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// A fresh directory for the catalogue files of one test, removed afterwards.
class CatalogueFiles : public ::testing::Test {
protected:
  // mkdtemp fills in the XXXXXX of the writable string in place and creates the directory; a null
  // result stops the test in SetUp.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-qcat-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload, so a failed removal does not throw from TearDown.
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    const auto path = dir_ / name;
    // Binary mode writes "\r\n" and lone "\r" bytes as given; the temporary stream is closed, and
    // the file complete, before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path dir_;
};

/// One catalogue line laid out in its columns: time 0-13, a blank, latitude 15-20,
/// longitude 21-26, a blank, magnitude 28-31, seven blanks, the place name from 39.
/// Widths count characters, so wide characters keep the columns where they belong.
std::string event(const std::string& time, const std::string& lat, const std::string& lon, const std::string& mag,
                  const std::string& name) {
  // Right-aligns by adding leading spaces counted in UTF-8 characters; a field already as wide or
  // wider is left as it is, e.g. "4.1" in width 4 becomes " 4.1".
  const auto pad = [](const std::string& s, std::size_t width) {
    const std::size_t n = tessera::utf8_length(s);
    return n >= width ? s : std::string(width - n, ' ') + s;
  };
  // Widths 14, 1, 6, 6, 1, 4 and 7 put the name at character 39.
  return pad(time, 14) + " " + pad(lat, 6) + pad(lon, 6) + " " + pad(mag, 4) + "       " + name;
}

Timestamp ts(const char* text) { return tessera::parse_timestamp(text); }

void expect_number(double got, double expected, const std::string& what) {
  // NaN never equals itself, so an expected NaN is checked with isnan.
  if (std::isnan(expected)) EXPECT_TRUE(std::isnan(got)) << what << " = " << got;
  else
    EXPECT_DOUBLE_EQ(got, expected) << what;
}

struct Row {
  Timestamp time;
  double lat;
  double lon;
  double magnitude;
  std::optional<std::string> name;
};

void expect_rows(const Table& t, const std::vector<Row>& rows) {
  ASSERT_EQ(t.num_rows(), rows.size()) << t;
  const auto& times = t.time_index();
  const auto& names = t.column("name").strings();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string where = "row " + std::to_string(i);
    EXPECT_EQ(times[i], rows[i].time) << where << ": " << tessera::format_timestamp(times[i]);
    expect_number(t.column("lat").f64()[i], rows[i].lat, where + " lat");
    expect_number(t.column("lon").f64()[i], rows[i].lon, where + " lon");
    expect_number(t.column("magnitude").f64()[i], rows[i].magnitude, where + " magnitude");
    const auto name = names.get(i);
    // Names are compared as optionals, so a missing name must match std::nullopt, not an empty
    // string.
    EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, rows[i].name) << where;
  }
}

TEST_F(CatalogueFiles, ReadsEveryNonBlankLineWithTolerantFields) {
  // Traced rows: "Ms" gives a NaN magnitude, a letter in the time gives NaT, the header becomes a
  // row of NaT, NaNs and the name "NAME", and an empty name becomes a missing one; the other
  // fields are still read in each case.
  const std::string text = event("20230105061232", "39.86", "116.35", "4.1", "北京市昌平区") + "\n" +
                           // Inner blanks of a name stay; surrounding ones (ASCII and ideographic) go.
                           event("20230106000000", "-12.5", "-77.25", "5", "  Near  Coast of Peru \t\u3000") + "\n" +
                           "   \t  \n" +  // blanks only: skipped
                           "\u3000\n" +   // an ideographic space only: skipped
                           event("20230107120000", "40.1", "115.9", "Ms", "magnitude is a label") + "\n" +
                           event("2023O107120000", "40.1", "115.9", "3.0", "letter O in the time") + "\n" +
                           event("", "40.1", "115.9", "3.0", "") + "\n" +     // no time, no name
                           event("DATE", "LAT", "LON", "M", "NAME") + "\n" +  // a header is a row too
                           // Wide characters in the time field: columns are characters, not bytes.
                           event("二〇二三年一月五日六时十二分", "39.86", "116.35", "4.1", "宽字符") + "\n" +
                           "20230108010203  30.5 103.0  3.\n" +  // ends before 39: no name
                           "20230109010203  30.5 103.0\n" +      // ends before 28: no magnitude
                           "20230110010203  30.5 10\n" +         // longitude cut short
                           "\n";
  // Ten of the thirteen lines become rows; the three blank ones, the final empty line included,
  // are dropped.
  const Table t = read_QCAT(write("catalogue.txt", text));

  EXPECT_EQ(t.column_names(), (std::vector<std::string>{"lon", "lat", "magnitude", "name"}));
  EXPECT_EQ(t.index_name(), "ind");
  expect_rows(t, {
                     {ts("2023-01-05 06:12:32"), 39.86, 116.35, 4.1, "北京市昌平区"},
                     {ts("2023-01-06 00:00:00"), -12.5, -77.25, 5.0, "Near  Coast of Peru"},
                     {ts("2023-01-07 12:00:00"), 40.1, 115.9, kNaN, "magnitude is a label"},
                     {NaT, 40.1, 115.9, 3.0, "letter O in the time"},
                     {NaT, 40.1, 115.9, 3.0, std::nullopt},
                     {NaT, kNaN, kNaN, kNaN, "NAME"},
                     {NaT, 39.86, 116.35, 4.1, "宽字符"},
                     {ts("2023-01-08 01:02:03"), 30.5, 103.0, 3.0, std::nullopt},
                     {ts("2023-01-09 01:02:03"), 30.5, 103.0, kNaN, std::nullopt},
                     {ts("2023-01-10 01:02:03"), 30.5, 10.0, kNaN, std::nullopt},
                 });
}

TEST_F(CatalogueFiles, OriginTimeFollowsTheStrptimePattern) {
  struct Case {
    const char* field;  // positions 0-13
    Timestamp expected;
  };
  // " 2023010506123" shows that leading blanks are stripped and a one-digit second is accepted;
  // each impossible calendar value or separator gives NaT rather than an error.
  const std::vector<Case> cases = {
      {"20230105061232", ts("2023-01-05 06:12:32")},
      {" 2023010506123", ts("2023-01-05 06:12:03")},  // one-digit second after stripping
      {"2023 105061232", NaT},                        // an inner blank
      {"19700101000000", ts("1970-01-01 00:00:00")},
      {"20230230061232", NaT},  // 30 February
      {"20231305061232", NaT},  // month 13
      {"20230105241232", NaT},  // hour 24
      {"20230105061260", NaT},  // second 60
      {"2023-01-05 06:", NaT},  // separators are not in the pattern
      {"15000105061232", NaT},  // outside the timestamp range
  };
  std::string text;
  // The other fields are fixed valid values, so only the time varies from row to row.
  for (const auto& c : cases) text += event(c.field, "1", "2", "3", "x") + "\n";
  const Table t = read_QCAT(write("times.txt", text));
  ASSERT_EQ(t.num_rows(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(t.time_index()[i], cases[i].expected)
        << "'" << cases[i].field << "' read as " << tessera::format_timestamp(t.time_index()[i]);
  }
}

TEST_F(CatalogueFiles, LineEndsAndByteOrderMarkDoNotChangeTheTable) {
  const std::vector<std::string> lines = {
      event("20230105061232", "39.86", "116.35", "4.1", "北京"),
      event("20230106061232", "30.1", "103.2", "5.5", "四川 汶川"),
  };
  // Each join puts an empty line between the two events, so blank lines must be skipped under
  // every line ending.
  const auto join = [&](const std::string& end) { return lines[0] + end + end + lines[1] + end; };
  const Table unix_lines = read_QCAT(write("lf.txt", join("\n")));
  ASSERT_EQ(unix_lines.num_rows(), 2u) << unix_lines;
  EXPECT_EQ(unix_lines.column("name").strings().get(1), "四川 汶川");
  // CRLF, lone CR, a UTF-8 byte order mark and a missing final newline must all give a table equal
  // to the LF one.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"crlf.txt", join("\r\n")},
           {"cr.txt", join("\r")},
           {"bom.txt", "\xEF\xBB\xBF" + join("\n")},
           {"no-final-end.txt", lines[0] + "\n" + lines[1]},
       }) {
    const Table t = read_QCAT(write(name, bytes));
    EXPECT_TRUE(t.equals(unix_lines)) << name << "\n" << t;
  }
}

TEST_F(CatalogueFiles, EmptyOrBlankFileGivesEmptyTableWithTheColumns) {
  // Both the empty file and one of only blanks, tabs and CRLF give zero rows, float64 and string
  // columns, and a time index that can still be read.
  for (const std::string bytes : {"", "\n\n  \r\n\t\n"}) {
    const Table t = read_QCAT(write("empty.txt", bytes));
    EXPECT_EQ(t.num_rows(), 0u);
    EXPECT_EQ(t.column_names(), (std::vector<std::string>{"lon", "lat", "magnitude", "name"}));
    EXPECT_EQ(t.column("lat").dtype(), DType::float64);
    EXPECT_EQ(t.column("name").dtype(), DType::string);
    EXPECT_EQ(t.index_name(), "ind");
    EXPECT_NO_THROW(t.time_index());
  }
}

TEST_F(CatalogueFiles, FileErrorsNameTheFile) {
  const auto missing = dir_ / "no-such-catalogue.txt";
  try {
    read_QCAT(missing);
    FAIL() << "no error for a missing file";
  } catch (const tessera::FileNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
    // e.code() carries the errno value, ENOENT for a missing path.
    EXPECT_EQ(e.code(), ENOENT);
  }

  // A directory is not a missing file, but it is not a catalogue either.
  try {
    // Handlers are tried in order, so a directory reported as FileNotFoundError fails the test
    // before the OSError handler is reached; the OSError must name the directory.
    read_QCAT(dir_);
    FAIL() << "no error for a directory";
  } catch (const tessera::FileNotFoundError& e) {
    FAIL() << "a directory reported as missing: " << e.what();
  } catch (const tessera::OSError& e) {
    EXPECT_NE(std::string(e.what()).find(dir_.string()), std::string::npos) << e.what();
  }

  // Invalid UTF-8 on line 3 (a blank line 2 still counts): the file and line are named.
  const auto bad = write("latin1.txt", event("20230105061232", "39.86", "116.35", "4.1", "ok") + "\n\n" +
                                           event("20230105061232", "39.86", "116.35", "4.1", "caf\xE9") + "\n");
  try {
    read_QCAT(bad);
    FAIL() << "no error for invalid UTF-8";
  } catch (const tessera::ValueError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(bad.string()), std::string::npos) << what;
    EXPECT_NE(what.find("line 3"), std::string::npos) << what;
  }
}

}  // namespace
