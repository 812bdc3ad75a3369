// Engine URLs: scheme://user:password@host:port/database.

#include <string>
#include <string_view>

#include "tessera/core/errors.hpp"
#include "tessera/db.hpp"

namespace tessera::db {

namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kPasswordMask = "***";

bool is_sqlite_scheme(std::string_view scheme) { return scheme == "sqlite" || scheme.starts_with("sqlite+"); }

}  // namespace

Url Url::parse(std::string_view text) {
  const auto sep = text.find(kSchemeSeparator);
  // The text itself is not quoted: a mistyped URL may still carry a password.
  if (sep == std::string_view::npos || sep == 0) {
    throw ValueError("not a database URL (expected scheme://...); the text is not shown as it may hold a password");
  }
  Url url;
  url.scheme = std::string(text.substr(0, sep));
  std::string_view rest = text.substr(sep + kSchemeSeparator.size());

  // Credentials come first, for every scheme. The password may hold '@' and '/', so they end at the
  // last '@'. A sqlite URL with an empty authority ("sqlite:///path") has none: its path may hold '@'.
  std::string_view location = rest;
  const bool sqlite = is_sqlite_scheme(url.scheme);
  if (!(sqlite && rest.starts_with('/'))) {
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
      const std::string_view credentials = rest.substr(0, at);
      location = rest.substr(at + 1);
      if (const auto colon = credentials.find(':'); colon != std::string_view::npos) {
        url.user = std::string(credentials.substr(0, colon));
        url.password = std::string(credentials.substr(colon + 1));
      } else {
        url.user = std::string(credentials);
      }
    }
  }

  if (sqlite) {
    // sqlite:///relative.db, sqlite:////absolute.db, sqlite:///:memory:, sqlite://
    const auto slash = location.find('/');
    url.host = std::string(location.substr(0, slash));
    if (slash != std::string_view::npos) url.database = std::string(location.substr(slash + 1));
    return url;
  }

  std::string_view host_port = location;
  if (const auto slash = location.find('/'); slash != std::string_view::npos) {
    host_port = location.substr(0, slash);
    url.database = std::string(location.substr(slash + 1));
  }
  // "[::1]:1521" keeps the brackets' colons in the host.
  const auto bracket = host_port.rfind(']');
  const auto colon = host_port.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    url.host = std::string(host_port.substr(0, colon));
    url.port = std::string(host_port.substr(colon + 1));
  } else {
    url.host = std::string(host_port);
  }
  return url;
}

std::string Url::masked() const {
  std::string out = scheme;
  out += kSchemeSeparator;
  if (!user.empty() || !password.empty()) {
    out += user;
    if (!password.empty()) {
      out += ':';
      out += kPasswordMask;
    }
    out += '@';
  }
  out += host;
  if (!port.empty()) {
    out += ':';
    out += port;
  }
  if (!database.empty() || is_sqlite_scheme(scheme)) {
    if (!database.empty() || !host.empty()) out += '/';
    out += database;
  }
  return out;
}

}  // namespace tessera::db
