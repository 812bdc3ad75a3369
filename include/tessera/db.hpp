#pragma once
/// \file
/// The observation database client: engine URLs, engines and connections.
///
/// `create_engine("sqlite:///path/to/file.db")` opens the embedded database, a
/// SQLite file holding the schema `DOZOZO` (attached under that name), which
/// answers the SQL the library sends to the production database unchanged:
/// `TO_DATE(text, 'yyyymmdd')` and date + 1, `SUBSTR`, `||`, case-sensitive
/// `LIKE`, `ALL_TABLES`, `UNION ALL` and `:name` binds.
/// `oracle+cx_oracle://user:password\@host:port/service` is the production URL;
/// this build has no driver for it and says so when connecting.
///
/// No error text produced here ever carries a password.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/visibility/db.hpp"

namespace tessera::db {

/// The parts of an engine URL `scheme://user:password@host:port/database`.
/// The password may hold "@" and "/": the credentials end at the last "@".
/// Every scheme may carry credentials, sqlite too
/// (`sqlite://user:password@/path.db`; SQLite itself ignores them).
/// For `sqlite:///path`, `database` is the path (`:memory:` for a private
/// in-memory database) and the other parts are empty; such a path may hold
/// "@", but a sqlite URL that carries credentials may not.
struct TESSERA_DB_API Url {
  std::string scheme;  ///< "sqlite", "oracle+cx_oracle", ...
  std::string user;
  std::string password;
  std::string host;
  std::string port;      ///< as written; empty when absent
  std::string database;  ///< service name, or the SQLite file path

  /// Splits `text`. Throws `ValueError` (with the password masked) when there
  /// is no "scheme://".
  static Url parse(std::string_view text);

  /// The URL as text with the password replaced by "***": safe for messages.
  std::string masked() const;
};

/// A value bound to a `:name` placeholder. Absent binds as SQL NULL.
using BindValue = std::variant<std::monostate, std::int64_t, double, std::string, Timestamp>;

/// Named bind values, in any order; each name is written without the colon.
using Binds = std::vector<std::pair<std::string, BindValue>>;

namespace detail {
class Session;  // one open database session of a driver
}

/// An open connection. Copies share the same session (like a handle held by
/// several callers); the session closes when the last copy goes. A connection
/// is used by one thread at a time.
class TESSERA_DB_API Connection {
public:
  explicit Connection(std::shared_ptr<detail::Session> session);

  /// Runs one SQL text with named binds and reads the whole result.
  /// Columns carry the result's column names as the database spells them and
  /// are typed: integers as int64 (float64 when a value is missing), reals as
  /// float64, texts as string, blobs as binary, and date columns as timestamps.
  /// A statement without a result set (DDL, INSERT) returns an empty table.
  /// Throws `DatabaseError` with the database's message (and the statement's
  /// first line) when the statement fails, or a bind is missing.
  Table execute(std::string_view sql, const Binds& binds = {}) const;

  /// The URL this connection was opened from, with the password masked.
  std::string url() const;

private:
  std::shared_ptr<detail::Session> session_;
};

/// Makes connections to one database URL. Cheap to copy.
class TESSERA_DB_API Engine {
public:
  Engine(Url url, bool echo);

  /// Opens a new connection. Throws `DatabaseError` when the database cannot
  /// be opened or the URL's scheme has no driver in this build ("no driver").
  Connection connect() const;

  const Url& url() const { return url_; }
  /// When true, every statement is logged before it runs.
  bool echo() const { return echo_; }

private:
  Url url_;
  bool echo_;
};

/// Parses `url` and makes an engine for it. Opening happens in `connect()`.
/// Throws `ValueError` for a text that is not a URL.
TESSERA_DB_API Engine create_engine(std::string_view url, bool echo = false);

/// Name under which the embedded database file is attached, so that
/// `DOZOZO.QZ_DICT_STATIONS` resolves as on the production database.
inline constexpr std::string_view kSchemaName = "DOZOZO";

/// The embedded database keeps dates as Julian day numbers (REAL, days since
/// noon of 24 November 4714 BC, proleptic Gregorian), so that comparisons and
/// date + 1 (one day) work in plain SQL. A column is read back as timestamps
/// when its declared type names a date ("DATE", "DATETIME", "TIMESTAMP").
/// This gives the Julian day of `t` (naive local time); NaN for `NaT`.
TESSERA_DB_API double julian_day(Timestamp t) noexcept;

/// The timestamp of Julian day `jd`, rounded to the nearest millisecond (the
/// resolution a double keeps around the present era). `NaT` for NaN, infinite
/// values and days outside the range of `Timestamp`.
TESSERA_DB_API Timestamp timestamp_from_julian_day(double jd) noexcept;

}  // namespace tessera::db
