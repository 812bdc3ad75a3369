// The reader of default.conf on arbitrary text, read over a DEFAULT section
// that holds a password: reading and interpolating either succeed or raise
// ValueError / KeyError, never quote the password, and `has_option` agrees
// with `get`.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"
#include "tessera/fetching/ini_config.hpp"

namespace {

constexpr std::string_view kPassword = "pw-Zq7xK2";
constexpr std::string_view kSecretText = "[DEFAULT]\npassword = pw-Zq7xK2\n";
// Nested references multiply a value's length at every level; the size of an
// interpolated value is not capped yet, so inputs with many references are
// left out to keep the run's memory bounded.
constexpr std::size_t kMaxReferences = 16;
// Interpolation costs up to a few megabytes per value: probe a bounded number.
constexpr std::size_t kMaxLookups = 256;

std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Candidate keys: the text before the first '=' or ':' of each line, in lower case.
std::set<std::string> probe_keys(std::string_view text) {
  std::set<std::string> keys{"password", "url", "missing"};
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const auto delimiter = line.find_first_of("=:");
    if (delimiter == std::string_view::npos) continue;
    const std::string_view key = tessera::strip_whitespace(line.substr(0, delimiter));
    if (!key.empty()) keys.insert(tessera::to_lower_ascii(key));
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (count_of(text, "%(") > kMaxReferences) return -1;  // keep out of the corpus
  // Where the input itself names the password (as a key, say), an error may rightly quote it.
  const bool check_secret = tessera::to_lower_ascii(text).find(tessera::to_lower_ascii(kPassword)) == std::string::npos;
  const auto no_secret = [&](const std::exception& e) {
    if (check_secret) FUZZ_CHECK(std::string_view(e.what()).find(kPassword) == std::string_view::npos, e.what());
  };

  tessera::fetching::IniConfig config;
  config.read_string(kSecretText, "secret");
  try {
    config.read_string(text, "fuzz.conf");
  } catch (const tessera::ValueError& e) {
    no_secret(e);
    return 0;
  }

  std::size_t lookups = 0;
  const std::set<std::string> keys = probe_keys(text);
  for (const std::string& section : config.sections()) {
    FUZZ_CHECK(config.has_section(section), section);
    for (const std::string& key : keys) {
      if (++lookups > kMaxLookups) return 0;
      const bool has = config.has_option(section, key);
      try {
        (void)config.get(section, key);
        FUZZ_CHECK(has, "get found an option has_option denies: " + key);
      } catch (const tessera::KeyError& e) {
        FUZZ_CHECK(!has, "get denied an option has_option finds: " + key);
        no_secret(e);
      } catch (const tessera::ValueError& e) {
        FUZZ_CHECK(has, "a missing option failed to interpolate: " + key);
        no_secret(e);
      }
    }
  }
  return 0;
}
