#pragma once
/// \file
/// `IniConfig`: the reader of `default.conf`, an INI text of `[section]`
/// headers followed by `key = value` (or `key: value`) lines.
///
/// Rules (the strict reading of the common INI dialect):
/// - Key names are case-insensitive (kept in lower case); section names are
///   case-sensitive. Keys and values are stripped of surrounding blanks.
/// - Lines whose first non-blank character is '#' or ';' are comments. A line
///   indented deeper than its key continues that key's value (joined with a
///   line feed); blank lines inside a value are kept, trailing ones dropped.
/// - Within one text, a section or a key given twice, a key line before the
///   first section header, and a line that is neither header, key line,
///   comment nor blank are errors (`ValueError` naming the source and line).
///   Reading several texts merges them: later texts win, key by key.
/// - The section `DEFAULT` gives fallbacks for every section and is not listed
///   among the sections.
/// - Values are interpolated when read: `%(key)s` is replaced by that key of
///   the same section (or of `DEFAULT`), recursively up to 10 levels and up
///   to 64 KiB of result; `%%` is a literal '%'; any other '%' is an error.
///
/// Error texts name sources, lines, sections and keys but never quote a value
/// or a line, so a password cannot leak through them.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/visibility/fetching.hpp"

namespace tessera::fetching {

/// A merged INI configuration. A value type; no file stays open.
class TESSERA_FETCHING_API IniConfig {
public:
  /// Name of the section whose keys serve as fallbacks for every section.
  static constexpr std::string_view kDefaultSection = "DEFAULT";
  /// Deepest nesting of `%(key)s` references followed when reading a value.
  static constexpr int kMaxInterpolationDepth = 10;
  /// Longest value `get` builds by interpolation, in bytes. Each reference
  /// followed counts one byte besides the text it adds, so references to
  /// empty values are bounded too.
  static constexpr std::size_t kMaxInterpolatedLength = 64 * 1024;

  IniConfig() = default;

  /// Reads each of `files` that exists, in order, merging as described above.
  /// A file that does not exist is skipped. Returns the files that were read.
  /// Text is UTF-8; a leading byte-order mark and CR-LF line ends are accepted.
  /// \throws ValueError on a parse error (see the file comment), naming the
  /// file and line; what was merged before the failing file stays.
  /// \throws OSError naming the file when it exists but cannot be read (a
  /// directory, no permission) or cannot be looked at (a parent directory
  /// without search permission).
  std::vector<std::filesystem::path> read(std::span<const std::filesystem::path> files);

  /// Parses `text` as one file called `source` (used in error messages) and
  /// merges it. \throws ValueError on a parse error; nothing of `text` is
  /// merged then.
  void read_string(std::string_view text, std::string_view source = "<string>");

  /// Section names in order of first appearance, `DEFAULT` left out.
  std::vector<std::string> sections() const;

  /// Whether `section` was read (`DEFAULT` never counts).
  bool has_section(std::string_view section) const;

  /// Whether `key` (any case) is set in `section` or in `DEFAULT`. False when
  /// the section is missing.
  bool has_option(std::string_view section, std::string_view key) const;

  /// The interpolated value of `key` (any case) in `section`, falling back to
  /// `DEFAULT`.
  /// \throws KeyError "No section: 'name'" when the section is missing, and
  /// "No option 'key' in section: 'name'" (key in lower case) when the key is.
  /// \throws ValueError for a '%' that is neither `%%` nor `%(name)s`, a
  /// reference to a key that does not exist, references nested deeper than
  /// `kMaxInterpolationDepth`, or a result longer than
  /// `kMaxInterpolatedLength`; the message names the option and section, never
  /// the value.
  std::string get(std::string_view section, std::string_view key) const;

private:
  using Options = std::vector<std::pair<std::string, std::string>>;  // lower-case key, raw value
  struct Section {
    std::string name;
    Options options;
  };

  const Section* find_section(std::string_view name) const;
  void merge(std::vector<Section> parsed);
  // `budget`: bytes (and references) still allowed before kMaxInterpolatedLength is exceeded.
  void interpolate(std::string_view section, const std::string& option, std::string_view rest, std::string& out,
                   std::size_t& budget, int depth) const;
  const std::string* raw_value(std::string_view section, std::string_view lower_key) const;

  std::vector<Section> sections_;  // DEFAULT kept here too, filtered out by sections()
};

}  // namespace tessera::fetching
