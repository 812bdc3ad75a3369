// A driver's open session: what a Connection holds.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tessera/db.hpp"

namespace tessera::db::detail {

class Session {
public:
  Session(std::string masked_url, bool echo) : masked_url_(std::move(masked_url)), echo_(echo) {}
  virtual ~Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Runs one SQL text (one or more statements) and returns the last statement's result.
  virtual Table execute(std::string_view sql, const Binds& binds) = 0;

  const std::string& masked_url() const noexcept { return masked_url_; }
  bool echo() const noexcept { return echo_; }

private:
  std::string masked_url_;
  bool echo_;
};

/// Opens the embedded database of `url` (file or ":memory:"). Throws DatabaseError.
std::shared_ptr<Session> open_sqlite_session(const Url& url, bool echo);

/// The first non-blank line of `sql`, trimmed and cut to a readable length: what error texts quote.
std::string first_line(std::string_view sql);

}  // namespace tessera::db::detail
