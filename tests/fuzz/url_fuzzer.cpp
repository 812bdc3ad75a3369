// Engine URLs: `Url::parse` on arbitrary text, and on URLs assembled from
// arbitrary parts, never lets the password into `masked()`.
//
// Input: a first byte choosing the form, then the text. Form 0 parses the
// text as it is; otherwise the text holds scheme, user, password, host, port
// and database separated by line feeds, assembled as
// scheme://user:password@host:port/database.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/db.hpp"

namespace {

using tessera::db::Url;

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto p = text.find(sep);
    parts.push_back(text.substr(0, p));
    if (p == std::string_view::npos) return parts;
    text.remove_prefix(p + 1);
  }
}

bool has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// A SQLite URL with an empty authority ("sqlite:///path") has no credentials: its path may hold '@'.
bool sqlite_path_only(std::string_view scheme, std::string_view rest) {
  return (scheme == "sqlite" || scheme.starts_with("sqlite+")) && rest.starts_with('/');
}

// The masked text does not depend on the password, only on whether there is one.
void check_masked(const Url& url) {
  if (url.password.empty()) return;
  Url other = url;
  other.password = url.password == "x" ? "y" : "x";
  FUZZ_CHECK(other.masked() == url.masked(), url.masked());
}

void check_raw(std::string_view text) {
  const auto sep = text.find("://");
  Url url;
  try {
    url = Url::parse(text);
  } catch (const tessera::ValueError&) {
    FUZZ_CHECK(sep == std::string_view::npos || sep == 0, "a URL with a scheme was refused");
    return;
  }
  FUZZ_CHECK(sep != std::string_view::npos && sep > 0, "a text without a scheme was read");
  FUZZ_CHECK(url.scheme == text.substr(0, sep), "another scheme was read");
  // The credentials end at the last '@', the user at their first ':'.
  const std::string_view rest = text.substr(sep + 3);
  std::string_view password;
  if (const auto at = rest.rfind('@'); at != std::string_view::npos && !sqlite_path_only(url.scheme, rest)) {
    const std::string_view credentials = rest.substr(0, at);
    if (const auto colon = credentials.find(':'); colon != std::string_view::npos) {
      password = credentials.substr(colon + 1);
    }
  }
  FUZZ_CHECK(url.password == password, "the password was not read as the password");
  check_masked(url);
}

void check_parts(std::string_view text) {
  const auto parts = split(text, '\n');
  if (parts.size() != 6) return;
  const std::string_view scheme = parts[0], user = parts[1], password = parts[2], host = parts[3], port = parts[4],
                         database = parts[5];
  // The rules that make the parts come back: the scheme ends at the first
  // "://", the user at the first ':', the credentials at the last '@', the
  // host at the first '/' and at the last ':' outside brackets.
  if (scheme.empty() || has(scheme, ":/") || has(user, ":") || has(user, "@") || password.empty() || has(host, "@") ||
      has(host, ":") || has(host, "/") || has(port, "@") || has(port, "/") || has(port, ":") || has(port, "]") ||
      has(database, "@")) {
    return;
  }
  // The SQLite form has no port (what follows the host up to the first '/' is the host), and a
  // text starting with '/' after "://" is a path without credentials.
  if ((scheme == "sqlite" || scheme.starts_with("sqlite+")) && (!port.empty() || user.starts_with('/'))) return;
  std::string text_url(scheme);
  text_url += "://";
  text_url += user;
  text_url += ':';
  text_url += password;
  text_url += '@';
  text_url += host;
  if (!port.empty()) (text_url += ':') += port;
  (text_url += '/') += database;

  const Url url = Url::parse(text_url);
  FUZZ_CHECK(url.scheme == scheme && url.user == user && url.password == password && url.host == host &&
                 url.port == port && url.database == database,
             "the parts did not come back");
  check_masked(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] == 0) {
    check_raw(text);
  } else {
    check_parts(text);
  }
  return 0;
}
