/*
 * Parses INI text into sections of lower-cased keys with possibly multi-line values, merges each
 * parse into the stored sections, and answers look-ups with %(name)s substitution. read passes
 * each existing file to read_string, which parses the whole text before calling merge, so a text
 * with an error changes nothing stored, though files read before it stay merged. Look-ups try the
 * named section and then the default section; get resolves references through interpolate under a
 * depth limit and a byte budget shared by all levels.
 */
#include "tessera/fetching/ini_config.hpp"

#include <cstdio>
#include <system_error>

#include "tessera/core/errors.hpp"
#include "tessera/core/files.hpp"
#include "tessera/core/text.hpp"

namespace tessera::fetching {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\f\v";
constexpr std::string_view kReadFailure = "cannot read configuration file";

// All-blank input gives an empty view; otherwise both ends are trimmed. Newlines are not in
// kBlanks; a trailing '\r' is removed by the caller.
std::string_view strip_blanks(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

std::string in_quotes(std::string_view s) { return "'" + std::string(s) + "'"; }

// "[line  5]": the line number right-aligned in two columns, as the usual parser writes it.
std::string line_tag(std::size_t line) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "[line %2zu]", line);
  return buffer;
}

// Option values stay as separate lines until the whole text is parsed, so trailing empty
// continuation lines can be trimmed at the end.
struct ParsedSection {
  std::string name;
  std::vector<std::pair<std::string, std::vector<std::string>>> options;  // value lines
};

}  // namespace

std::vector<fs::path> IniConfig::read(std::span<const fs::path> files) {
  std::vector<fs::path> read_files;
  for (const auto& file : files) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // With an error code, a missing file reports not_found instead of throwing; any other status
    // error is thrown below.
    if (status.type() == fs::file_type::not_found) continue;  // a missing file is skipped without notice
    // One that cannot even be looked at (a directory without search permission) is not missing.
    if (ec) throw_os_error(kReadFailure, ec.value(), file);
    // The path becomes the source named in messages; a parse error here stops the loop, so later
    // files are not read.
    read_string(read_file(file, kReadFailure), file.string());
    read_files.push_back(file);
  }
  return read_files;
}

void IniConfig::read_string(std::string_view text, std::string_view source) {
  // A byte order mark is removed only at the very start of the text.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  std::vector<ParsedSection> parsed;
  ParsedSection* current = nullptr;
  // Non-null while the previous meaningful line was a key line or one of its continuations.
  std::vector<std::string>* value_lines = nullptr;  // the key a continuation line extends
  std::size_t key_indent = 0;
  std::vector<std::size_t> bad_lines;
  const auto prefix = [&](std::size_t line) {
    return "While reading from " + in_quotes(source) + " " + line_tag(line) + ": ";
  };

  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline consumes the rest of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    const std::string_view value = strip_blanks(line);
    if (value.empty()) {
      // A blank line inside a value is kept as an empty line of that value.
      if (value_lines != nullptr) value_lines->emplace_back();  // trailing ones are dropped at the end
      continue;
    }
    // Comment lines leave value_lines as it is, so a comment inside an indented value does not end
    // the value.
    if (value.front() == '#' || value.front() == ';') continue;

    const std::size_t indent = line.find_first_not_of(kBlanks);
    // A continuation needs more indent than its key line: after "key = a" at column 0, "  b" makes
    // the value "a\nb".
    if (value_lines != nullptr && indent > key_indent) {
      value_lines->emplace_back(value);
      continue;
    }
    // Any other line ends the current value and sets the indent that its own continuations must
    // exceed.
    key_indent = indent;
    value_lines = nullptr;

    if (value.front() == '[') {
      const auto close = value.rfind(']');
      // rfind takes the last ']', so "[a] x" names section "a"; "[]" (close == 1) is not a header
      // and falls through to key parsing.
      if (close != std::string_view::npos && close > 1) {
        std::string name(value.substr(1, close - 1));
        for (const auto& s : parsed) {
          // A section repeated in the same text throws; across separate texts merge combines them
          // instead.
          if (s.name == name) throw ValueError(prefix(line_number) + "section " + in_quotes(name) + " already exists");
        }
        parsed.push_back({std::move(name), {}});
        current = &parsed.back();
        continue;
      }
    }
    // A key line before any section header stops parsing at once with the file and line.
    if (current == nullptr) {
      throw ValueError("File contains no section headers.\nfile: " + in_quotes(source) +
                       ", line: " + std::to_string(line_number));
    }
    // The first '=' or ':' splits key from value; a line with neither, or with an empty key, is
    // recorded as bad and reported after the whole text is read.
    const auto delimiter = value.find_first_of("=:");
    const std::string key =
        delimiter == std::string_view::npos ? std::string() : to_lower_ascii(strip_blanks(value.substr(0, delimiter)));
    if (key.empty()) {
      bad_lines.push_back(line_number);
      continue;
    }
    // An option repeated within one section of the same text throws.
    for (const auto& [existing, lines] : current->options) {
      if (existing == key) {
        throw ValueError(prefix(line_number) + "option " + in_quotes(key) + " in section " + in_quotes(current->name) +
                         " already exists");
      }
    }
    // The key is non-empty here, so a delimiter was found; the trimmed text after it becomes the
    // value's first line.
    current->options.push_back({key, {std::string(strip_blanks(value.substr(delimiter + 1)))}});
    value_lines = &current->options.back().second;
  }

  if (!bad_lines.empty()) {
    // The lines themselves are not quoted: one of them may hold a password.
    std::string message = "Source contains parsing errors: " + in_quotes(source);
    // Every bad line is listed by number only.
    for (const auto line : bad_lines) message += "\n\t" + line_tag(line) + " neither a section header nor a key line";
    throw ValueError(message);
  }

  std::vector<Section> sections;
  sections.reserve(parsed.size());
  for (auto& p : parsed) {
    Section s{std::move(p.name), {}};
    for (auto& [key, lines] : p.options) {
      while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
      std::string joined;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
      }
      s.options.emplace_back(std::move(key), std::move(joined));
    }
    sections.push_back(std::move(s));
  }
  merge(std::move(sections));
}

// A new section is appended whole; for an existing one, keys already present take the new value
// and other keys are appended in their order.
void IniConfig::merge(std::vector<Section> parsed) {
  for (auto& incoming : parsed) {
    Section* target = nullptr;
    for (auto& s : sections_) {
      // The last section with the name wins; within sections_ names stay unique, since merge never
      // appends a name already present.
      if (s.name == incoming.name) target = &s;
    }
    if (target == nullptr) {
      sections_.push_back(std::move(incoming));
      continue;
    }
    for (auto& [key, value] : incoming.options) {
      bool replaced = false;
      for (auto& [existing, old_value] : target->options) {
        if (existing == key) {
          old_value = value;
          replaced = true;
        }
      }
      if (!replaced) target->options.emplace_back(key, std::move(value));
    }
  }
}

const IniConfig::Section* IniConfig::find_section(std::string_view name) const {
  for (const auto& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::vector<std::string> IniConfig::sections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) {
    // The default section exists only as a fallback and is never listed.
    if (s.name != kDefaultSection) names.push_back(s.name);
  }
  return names;
}

bool IniConfig::has_section(std::string_view section) const {
  // The default section is never reported as present.
  return section != kDefaultSection && find_section(section) != nullptr;
}

const std::string* IniConfig::raw_value(std::string_view section, std::string_view lower_key) const {
  // The named section is searched first, then the default section, so a key set in both takes the
  // named section's value.
  for (const auto* s : {find_section(section), find_section(kDefaultSection)}) {
    if (s == nullptr) continue;
    for (const auto& [key, value] : s->options) {
      if (key == lower_key) return &value;
    }
  }
  return nullptr;
}

bool IniConfig::has_option(std::string_view section, std::string_view key) const {
  // The named section must exist, even when the key is set only in the default section.
  if (find_section(section) == nullptr) return false;
  return raw_value(section, to_lower_ascii(key)) != nullptr;
}

std::string IniConfig::get(std::string_view section, std::string_view key) const {
  // The KeyError carries the section name as its key.
  if (find_section(section) == nullptr) throw KeyError(std::string(section), "No section: " + in_quotes(section));
  const std::string lower = to_lower_ascii(key);
  const std::string* raw = raw_value(section, lower);
  if (raw == nullptr) {
    throw KeyError(lower, "No option " + in_quotes(lower) + " in section: " + in_quotes(section));
  }
  std::string out;
  // The budget is passed by reference, so every nested interpolation draws from this single
  // allowance.
  std::size_t budget = kMaxInterpolatedLength;
  interpolate(section, lower, *raw, out, budget, 1);
  return out;
}

void IniConfig::interpolate(std::string_view section, const std::string& option, std::string_view rest,
                            std::string& out, std::size_t& budget, int depth) const {
  // Messages name the option and section only; the value (maybe a password) stays out of them.
  const auto where = [&] { return "option " + in_quotes(option) + " in section " + in_quotes(section); };
  // get starts at depth 1; each nested reference adds one.
  if (depth > kMaxInterpolationDepth) {
    throw ValueError("Recursion limit exceeded in value substitution: " + where());
  }
  // Nested references multiply: ten levels of a few references each reach gigabytes, or spin for
  // ever on empty values. Every byte written and every reference followed is paid for up front.
  const auto spend = [&](std::size_t cost) {
    if (cost > budget) {
      throw ValueError("Value substitution of " + where() + " exceeds " + std::to_string(kMaxInterpolatedLength) +
                       " bytes");
    }
    budget -= cost;
  };
  while (!rest.empty()) {
    const auto percent = rest.find('%');
    const std::string_view literal = rest.substr(0, percent);
    // The text up to the next '%', or all of it when there is none, is paid for and copied.
    spend(literal.size());
    out.append(literal);
    if (percent == std::string_view::npos) return;
    rest.remove_prefix(percent);
    // A lone '%' at the end gives '\0' and falls to the error branch.
    const char next = rest.size() > 1 ? rest[1] : '\0';
    if (next == '%') {
      spend(1);
      out += '%';
      rest.remove_prefix(2);
    } else if (next == '(') {
      const auto close = rest.find(')');
      // The name needs at least one character and ")s" after it: "%()s" and "%(x)" both throw.
      if (close == std::string_view::npos || close == 2 || close + 1 >= rest.size() || rest[close + 1] != 's') {
        throw ValueError("Bad interpolation variable reference in " + where() + ": expected %(name)s");
      }
      // Names are lower-cased like keys; rest moves past ")s".
      const std::string name = to_lower_ascii(rest.substr(2, close - 2));
      rest.remove_prefix(close + 2);
      // References resolve in the same section with the default section as fallback, using raw
      // values so their own references are expanded here.
      const std::string* value = raw_value(section, name);
      if (value == nullptr) {
        throw ValueError("Bad value substitution: " + where() + " refers to a key that is not set");
      }
      spend(1);  // a reference to an empty value still costs
      // A value without '%' is copied directly; any other value is interpolated one level deeper,
      // so "%%" inside it also becomes '%'.
      if (value->find('%') == std::string::npos) {
        spend(value->size());
        out += *value;
      } else {
        interpolate(section, option, *value, out, budget, depth + 1);
      }
    } else {
      throw ValueError("Bad interpolation in " + where() + ": '%' must be followed by '%' or '('");
    }
  }
}

}  // namespace tessera::fetching
