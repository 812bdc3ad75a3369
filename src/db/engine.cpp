// Engines and connections: URL scheme to driver, statement echo.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "session.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"
#include "tessera/db.hpp"

namespace tessera::db {

namespace detail {

// Scans the text line by line and returns the first line that is not blank after trimming, whole
// if it has at most 200 bytes, otherwise cut and ended with "..."; empty or all-blank SQL gives an
// empty string.
std::string first_line(std::string_view sql) {
  constexpr std::size_t kMaxQuoted = 200;
  while (!sql.empty()) {
    const auto end = sql.find('\n');
    const std::string_view line = strip_whitespace(sql.substr(0, end));
    if (!line.empty()) {
      if (line.size() <= kMaxQuoted) return std::string(line);
      // Cut on a code point boundary.
      return std::string(utf8_substr(line, 0, kMaxQuoted)) + "...";
    }
    // No newline is left, so the blank line just checked was the last one.
    if (end == std::string_view::npos) break;
    sql.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace detail

Connection::Connection(std::shared_ptr<detail::Session> session) : session_(std::move(session)) {
  // A null session is refused here, so execute() and url() can use session_ without checks.
  if (!session_) throw DatabaseError("a connection needs an open session");
}

Table Connection::execute(std::string_view sql, const Binds& binds) const { return session_->execute(sql, binds); }

std::string Connection::url() const { return session_->masked_url(); }

Engine::Engine(Url url, bool echo) : url_(std::move(url)), echo_(echo) {}

// The scheme is compared in lower case, so "SQLite+x" opens the embedded session too; oracle
// schemes get their own error, and every message quotes the masked URL.
Connection Engine::connect() const {
  const std::string scheme = to_lower_ascii(url_.scheme);
  if (scheme == "sqlite" || scheme.starts_with("sqlite+")) {
    return Connection(detail::open_sqlite_session(url_, echo_));
  }
  if (scheme == "oracle" || scheme.starts_with("oracle+")) {
    throw DatabaseError("no driver for '" + url_.scheme + "' in this build: cannot connect to " + url_.masked());
  }
  throw DatabaseError("unknown database URL scheme '" + url_.scheme + "' in " + url_.masked() +
                      " (this build knows sqlite)");
}

Engine create_engine(std::string_view url, bool echo) { return Engine(Url::parse(url), echo); }

}  // namespace tessera::db
