// The JSON writer on arbitrary bytes: a text that is well-formed UTF-8 is
// written as printable ASCII that decodes back to the same text, as a value
// and as a key; any other text is refused with ValueError, as core's UTF-8
// check says.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/json.hpp"
#include "tessera/core/text.hpp"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the writer uses lower-case hex only
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text of one written JSON string that fills `s` whole, or nullopt when
// `s` is not one (raw bytes outside printable ASCII, an unknown escape, a
// lone surrogate, text after the closing quote).
std::optional<std::string> decode_string(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  std::string out;
  const auto read_u16 = [&](std::size_t at) -> int {
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
    int v = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
      const int h = hex_value(s[k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  };
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c < 0x20 || c > 0x7E || c == '"') return std::nullopt;
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return std::nullopt;
    const char e = s[i + 1];
    const char* const simple = "\"\\nrtbf";
    const char* const meaning = "\"\\\n\r\t\b\f";
    if (const char* p = std::char_traits<char>::find(simple, 7, e)) {
      out += meaning[p - simple];
      i += 2;
      continue;
    }
    const int u = read_u16(i);
    if (u < 0) return std::nullopt;
    i += 6;
    if (u >= 0xDC00 && u <= 0xDFFF) return std::nullopt;
    if (u >= 0xD800 && u <= 0xDBFF) {
      const int low = read_u16(i);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      i += 6;
      append_utf8(
          out, 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00));
      continue;
    }
    // A character with a short escape or a printable one is never written as \u.
    if (u >= 0x20 && u < 0x7F) return std::nullopt;
    if (u == '\n' || u == '\r' || u == '\t' || u == '\b' || u == '\f') return std::nullopt;
    append_utf8(out, static_cast<std::uint32_t>(u));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool utf8 = tessera::is_valid_utf8(text);
  std::string value_form;
  try {
    value_form = tessera::Json(text).dump();
  } catch (const tessera::ValueError&) {
    FUZZ_CHECK(!utf8, "well-formed UTF-8 was refused");
    try {
      (void)tessera::Json::object({{text, 1}}).dump();
      FUZZ_CHECK(false, "a key that is not UTF-8 was written");
    } catch (const tessera::ValueError&) {
    }
    return 0;
  }
  FUZZ_CHECK(utf8, "text that is not UTF-8 was written: " + value_form);
  const auto decoded = decode_string(value_form);
  FUZZ_CHECK(decoded.has_value(), "not a JSON string of printable ASCII: " + value_form);
  FUZZ_CHECK(*decoded == text, "the text does not decode back: " + value_form);
  const std::string map_form = tessera::Json::object({{text, 1}}).dump();
  FUZZ_CHECK(map_form == "{" + value_form + ": 1}", map_form);
  return 0;
}
