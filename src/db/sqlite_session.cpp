// The embedded database driver: a private in-memory main database with the
// data file attached as DOZOZO, the dialect functions, and typed result reading.

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "session.hpp"
#include "sqlite_functions.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/text.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/db.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::db::detail {

namespace {

constexpr std::string_view kMemoryDatabase = ":memory:";
constexpr std::string_view kLoggerName = "db";
// Milliseconds SQLite keeps retrying a locked database before a statement fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// Oracle's catalogue view of tables, and DUAL, over the attached schema.
constexpr const char* kDialectViews =
    "CREATE TEMP VIEW ALL_TABLES AS SELECT name AS TABLE_NAME, 'DOZOZO' AS OWNER FROM DOZOZO.sqlite_master "
    "WHERE type = 'table' AND substr(name, 1, 7) <> 'sqlite_';"
    "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;";

journalkit::Logger& echo_logger() {
  journalkit::ensure_configured();
  journalkit::Logger& logger = journalkit::get_logger(kLoggerName);
  // A level set elsewhere is kept; an unset one becomes INFO so echoed statements, logged at info,
  // are shown.
  if (logger.level() == journalkit::Level::NOTSET) logger.set_level(journalkit::Level::INFO);
  return logger;
}

// Finalizes a prepared statement whenever its Statement owner goes away, including when an error
// is thrown.
struct StatementDeleter {
  void operator()(sqlite3_stmt* st) const noexcept { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

/// A path as a SQLite URI ("file:///abs/path?mode=rw"), so that ATTACH never creates a file.
std::string file_uri(const std::filesystem::path& path) {
  std::string out = "file:";
  const std::string text = path.generic_string();
  if (text.starts_with('/')) out += "//";
  for (const char c : text) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  out += "?mode=rw";
  return out;
}

/// The type affinity SQLite gives a declared type, plus dates.
enum class Declared : std::uint8_t { unknown, integer, real, numeric, text, blob, date };

// Checks run in this order, with dates first: "DATETIME" gives date, "BIGINT" integer, "VARCHAR"
// text, an empty type blob, "DOUBLE" real and "DECIMAL" numeric. A null declared type, as for
// expressions, gives unknown.
Declared declared_kind(const char* decltype_text) {
  if (decltype_text == nullptr) return Declared::unknown;
  const std::string t = to_upper_ascii(decltype_text);
  const auto has = [&t](std::string_view s) { return t.find(s) != std::string::npos; };
  if (has("DATE") || has("TIMESTAMP")) return Declared::date;
  if (has("INT")) return Declared::integer;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Declared::text;
  if (has("BLOB") || t.empty()) return Declared::blob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Declared::real;
  return Declared::numeric;
}

// The pointer is fetched before the byte count so the count refers to the same text form; a null
// pointer becomes an empty view.
std::string_view column_text(sqlite3_stmt* st, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return p == nullptr ? std::string_view{} : std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

std::string_view column_blob(sqlite3_stmt* st, int i) {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
  return p == nullptr ? std::string_view{} : std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

/// Reads one result column row by row, settling its kind as values arrive:
/// integers stay int64 (float64 once a value is missing), integers and reals
/// meet as float64, numbers and texts as text, anything and blobs as binary.
class ColumnReader {
public:
  ColumnReader(std::string name, Declared declared) : name_(std::move(name)), declared_(declared) {}

  // Date-declared columns skip the kind tracking and do not count rows_; rows_ grows only after a
  // push, so become() sees only earlier rows.
  void read(sqlite3_stmt* st, int i) {
    const int type = sqlite3_column_type(st, i);
    if (declared_ == Declared::date) {
      times_.push_back(date_value(st, i, type));
      return;
    }
    switch (type) {
      case SQLITE_NULL: push_null(); break;
      case SQLITE_INTEGER: push_integer(sqlite3_column_int64(st, i)); break;
      case SQLITE_FLOAT: push_real(sqlite3_column_double(st, i)); break;
      case SQLITE_TEXT: push_text(column_text(st, i)); break;
      default: push_blob(column_blob(st, i)); break;
    }
    ++rows_;
  }

  const std::string& name() const noexcept { return name_; }

  Column finish() {
    if (declared_ == Declared::date) return Column(std::move(times_));
    switch (kind_) {
      case Kind::none: return all_missing();
      case Kind::integer:
        // An integer column with any missing value becomes float64 with NaN, since int64 has no
        // missing value.
        if (int_nulls_.empty()) return Column(std::move(ints_));
        return Column(ints_as_reals());
      case Kind::real: return Column(std::move(reals_));
      case Kind::text: return Column(std::move(texts_));
      case Kind::blob: return Column(std::move(blobs_));
    }
    return {};
  }

private:
  enum class Kind : std::uint8_t { none, integer, real, text, blob };

  // Numbers are read as Julian days; text must parse as a timestamp, and a parse error is reported
  // with the column name and the text.
  Timestamp date_value(sqlite3_stmt* st, int i, int type) const {
    switch (type) {
      case SQLITE_NULL: return NaT;
      case SQLITE_INTEGER:
      case SQLITE_FLOAT: return timestamp_from_julian_day(sqlite3_column_double(st, i));
      case SQLITE_TEXT: {
        const std::string_view text = column_text(st, i);
        try {
          return parse_timestamp(text);
        } catch (const Error&) {
          throw DatabaseError("column '" + name_ + "' is declared as a date but holds the text '" + std::string(text) +
                              "'");
        }
      }
      default: throw DatabaseError("column '" + name_ + "' is declared as a date but holds a blob");
    }
  }

  // Every push keeps the storage of the current kind one value per row.
  void push_null() {
    // Before any value only a count is kept; the first missing integer creates int_nulls_ with a
    // zero for each earlier row so the flags stay aligned with ints_.
    switch (kind_) {
      case Kind::none: ++leading_nulls_; break;
      case Kind::integer:
        if (int_nulls_.empty()) int_nulls_.assign(ints_.size(), 0);
        ints_.push_back(0);
        int_nulls_.push_back(1);
        break;
      case Kind::real: reals_.push_back(std::numeric_limits<double>::quiet_NaN()); break;
      case Kind::text: texts_.push_null(); break;
      case Kind::blob: blobs_.emplace_back(std::nullopt); break;
    }
  }

  void push_integer(std::int64_t v) {
    switch (kind_) {
      // The first integer replays the counted leading nulls into integer storage, then falls
      // through to store the value.
      case Kind::none: become(Kind::integer); [[fallthrough]];
      case Kind::integer:
        ints_.push_back(v);
        if (!int_nulls_.empty()) int_nulls_.push_back(0);
        break;
      case Kind::real: reals_.push_back(static_cast<double>(v)); break;
      case Kind::text: texts_.push_back(std::to_string(v)); break;
      case Kind::blob: blobs_.emplace_back(std::to_string(v)); break;
    }
  }

  void push_real(double v) {
    // A real widens a new or integer column to float64; text and blob columns store the number
    // formatted.
    if (kind_ == Kind::none || kind_ == Kind::integer) become(Kind::real);
    switch (kind_) {
      case Kind::real: reals_.push_back(v); break;
      case Kind::text: texts_.push_back(format_repr(v)); break;
      case Kind::blob: blobs_.emplace_back(format_repr(v)); break;
      default: break;
    }
  }

  void push_text(std::string_view v) {
    // Text turns a number column into text; a blob column keeps the text as bytes.
    if (kind_ != Kind::text && kind_ != Kind::blob) become(Kind::text);
    if (kind_ == Kind::text) texts_.push_back(v);
    else
      blobs_.emplace_back(std::string(v));
  }

  void push_blob(std::string_view v) {
    if (kind_ != Kind::blob) become(Kind::blob);
    blobs_.emplace_back(std::string(v));
  }

  /// Moves the values read so far into the storage of `to` (a wider kind).
  void become(Kind to) {
    const Kind from = kind_;
    kind_ = to;
    // From no kind there are no earlier values, only counted missing rows, which push_null now
    // stores in the new kind.
    if (from == Kind::none) {
      for (std::size_t r = 0; r < leading_nulls_; ++r) push_null();
      return;
    }
    // E.g. integers [1, missing] meeting a text: rows 0 and 1 become "1" and a missing text, then
    // the caller pushes the text.
    const std::size_t n = rows_;
    const auto is_null = [&](std::size_t r) {
      return from == Kind::integer ? !int_nulls_.empty() && int_nulls_[r] != 0 : std::isnan(reals_[r]);
    };
    const auto number_text = [&](std::size_t r) {
      return from == Kind::integer ? std::to_string(ints_[r]) : format_repr(reals_[r]);
    };
    if (to == Kind::real) {  // only from integer
      reals_ = ints_as_reals();
    } else if (to == Kind::text) {  // from a number
      for (std::size_t r = 0; r < n; ++r) {
        if (is_null(r)) texts_.push_null();
        else
          texts_.push_back(number_text(r));
      }
    } else if (to == Kind::blob) {
      blobs_.reserve(n);
      for (std::size_t r = 0; r < n; ++r) {
        if (from == Kind::text) {
          const auto v = texts_.get(r);
          blobs_.emplace_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
        } else if (is_null(r)) {
          blobs_.emplace_back(std::nullopt);
        } else {
          blobs_.emplace_back(number_text(r));
        }
      }
      // Blob conversion from text copies each value, so the text storage is cleared afterwards.
      texts_ = StringColumn();
    }
    // The old storage is emptied, so only the current kind holds values.
    if (from == Kind::integer) {
      ints_ = {};
      int_nulls_ = {};
    } else if (from == Kind::real && to != Kind::real) {
      reals_ = {};
    }
  }

  std::vector<double> ints_as_reals() const {
    std::vector<double> out(ints_.size());
    for (std::size_t r = 0; r < ints_.size(); ++r) {
      out[r] = !int_nulls_.empty() && int_nulls_[r] != 0 ? std::numeric_limits<double>::quiet_NaN()
                                                         : static_cast<double>(ints_[r]);
    }
    return out;
  }

  /// A column without a single value: its kind comes from the declared type.
  Column all_missing() const {
    // An integer column with no rows stays int64, but with missing rows it becomes float64; the
    // default covers text and columns of unknown type.
    const std::size_t n = leading_nulls_;
    switch (declared_) {
      case Declared::integer: return n == 0 ? Column::empty(DType::int64) : Column::nulls(DType::float64, n);
      case Declared::real:
      case Declared::numeric: return Column::nulls(DType::float64, n);
      case Declared::blob: return Column::nulls(DType::binary, n);
      default: return Column::nulls(DType::string, n);  // texts, and expressions without a declared type
    }
  }

  std::string name_;
  Declared declared_;
  Kind kind_ = Kind::none;
  std::size_t rows_ = 0;
  std::size_t leading_nulls_ = 0;
  std::vector<std::int64_t> ints_;
  std::vector<std::uint8_t> int_nulls_;  // empty until the first missing integer
  std::vector<double> reals_;
  StringColumn texts_;
  BinaryColumn blobs_;
  std::vector<Timestamp> times_;
};

// Renders a bind value for the echo log only: strings in single quotes as they are, timestamps
// formatted.
std::string describe(const BindValue& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "NULL"; }
    std::string operator()(std::int64_t x) const { return std::to_string(x); }
    std::string operator()(double x) const { return format_repr(x); }
    std::string operator()(const std::string& x) const { return "'" + x + "'"; }
    std::string operator()(Timestamp x) const { return format_timestamp(x); }
  };
  return std::visit(Visitor{}, v);
}

class SqliteSession final : public Session {
public:
  SqliteSession(sqlite3* db, std::string masked_url, bool echo) : Session(std::move(masked_url), echo), db_(db) {}
  ~SqliteSession() override { sqlite3_close_v2(db_); }

  Table execute(std::string_view sql, const Binds& binds) override {
    // sqlite3_prepare_v2 takes the length as an int, so longer text is refused first.
    if (sql.size() > static_cast<std::size_t>(INT_MAX)) throw DatabaseError("SQL text too long");
    if (echo()) log_statement(sql, binds);
    Table result;
    const char* p = sql.data();
    const char* const end = sql.data() + sql.size();
    // Each pass prepares one statement and moves to the tail SQLite reports; every statement gets
    // the same binds, and only the last statement's table is returned.
    while (p < end) {
      sqlite3_stmt* raw = nullptr;
      const char* tail = nullptr;
      const int rc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &raw, &tail);
      Statement st(raw);
      const std::string_view text(p, static_cast<std::size_t>((tail != nullptr ? tail : end) - p));
      if (rc != SQLITE_OK) fail(text);
      p = tail != nullptr ? tail : end;
      // A segment holding only white space or a comment yields no statement and leaves the
      // previous result.
      if (!st) continue;  // white space or a comment
      bind_all(st.get(), binds, text);
      result = run(st.get(), text);
    }
    return result;
  }

private:
  // Raises with SQLite's latest error message for this connection.
  [[noreturn]] void fail(std::string_view statement) const { fail(sqlite3_errmsg(db_), statement); }
  [[noreturn]] static void fail(std::string_view message, std::string_view statement) {
    throw DatabaseError(std::string(message) + " (statement: " + first_line(statement) + ")");
  }

  void log_statement(std::string_view sql, const Binds& binds) const {
    std::string message(strip_whitespace(sql));
    if (!binds.empty()) {
      message += " [binds:";
      for (const auto& [name, value] : binds) message += " " + name + "=" + describe(value);
      message += "]";
    }
    echo_logger().info(message);
  }

  // An exact name wins; otherwise names are compared in ASCII upper case, and the first match in
  // binds is used.
  static const BindValue* find_bind(const Binds& binds, std::string_view name) {
    for (const auto& [n, v] : binds) {
      if (n == name) return &v;
    }
    // Bind names are not case-sensitive on the production database.
    for (const auto& [n, v] : binds) {
      if (to_upper_ascii(n) == to_upper_ascii(name)) return &v;
    }
    return nullptr;
  }

  void bind_all(sqlite3_stmt* st, const Binds& binds, std::string_view statement) const {
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count; ++i) {
      const char* raw = sqlite3_bind_parameter_name(st, i);
      // An anonymous "?" parameter has no name and is refused; named ones carry a one-character
      // prefix that is dropped.
      if (raw == nullptr) fail("positional parameters are not supported; use :name", statement);
      const std::string_view name = std::string_view(raw).substr(1);  // without ':'
      const BindValue* value = find_bind(binds, name);
      if (value == nullptr) fail("no value given for the bind parameter :" + std::string(name), statement);
      int rc = SQLITE_OK;
      if (const auto* s = std::get_if<std::string>(value)) {
        // SQLITE_STATIC does not copy: the string stays owned by binds, which outlive the
        // statement finalized inside execute().
        rc = sqlite3_bind_text64(st, i, s->data(), s->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else if (const auto* n = std::get_if<std::int64_t>(value)) {
        rc = sqlite3_bind_int64(st, i, *n);
      } else if (const auto* d = std::get_if<double>(value)) {
        rc = sqlite3_bind_double(st, i, *d);
      } else if (const auto* t = std::get_if<Timestamp>(value); t != nullptr && !t->is_nat()) {
        rc = sqlite3_bind_double(st, i, julian_day(*t));
      } else {
        rc = sqlite3_bind_null(st, i);
      }
      if (rc != SQLITE_OK) fail(statement);
    }
  }

  Table run(sqlite3_stmt* st, std::string_view statement) const {
    const int ncol = sqlite3_column_count(st);
    std::vector<ColumnReader> readers;
    readers.reserve(static_cast<std::size_t>(ncol));
    std::unordered_set<std::string> seen;
    for (int i = 0; i < ncol; ++i) {
      std::string name = sqlite3_column_name(st, i);
      // Columns are stored in the table by name, so two equal names are refused before any row is
      // read.
      if (!seen.insert(name).second) {
        fail("the result has two columns named '" + name + "'; give them distinct aliases", statement);
      }
      readers.emplace_back(std::move(name), declared_kind(sqlite3_column_decltype(st, i)));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      for (int i = 0; i < ncol; ++i) readers[static_cast<std::size_t>(i)].read(st, i);
    }
    // Any step result other than SQLITE_DONE is an error and carries SQLite's message.
    if (rc != SQLITE_DONE) fail(statement);
    Table table;
    for (ColumnReader& r : readers) table.set_column(r.name(), r.finish());
    return table;
  }

  sqlite3* db_;
};

}  // namespace

// The main database is always a private in-memory one; the data, a file or a fresh in-memory
// database when the URL names none, is attached as DOZOZO. Functions are registered, the file
// attached, its schema read and only then the views that refer to DOZOZO created.
std::shared_ptr<Session> open_sqlite_session(const Url& url, bool echo) {
  const std::string masked = url.masked();
  const bool in_memory = url.database.empty() || url.database == kMemoryDatabase;
  std::string attach_target(kMemoryDatabase);
  if (!in_memory) {
    // Never create an empty database by accident: the file must be there.
    const std::filesystem::path path(url.database);
    std::error_code ec;
    // The error_code form does not throw: any failure to check the path counts as a missing file.
    if (!std::filesystem::is_regular_file(path, ec)) {
      throw DatabaseError("database file not found: " + url.database + " (from " + masked + ")");
    }
    // The path is made absolute before it becomes a URI.
    attach_target = file_uri(std::filesystem::absolute(path, ec));
  }

  sqlite3* raw = nullptr;
  const int open_rc =
      sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  // The handle is owned here, so each failing check closes it; it is released only into the new
  // session.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
  const auto check = [&](int rc, std::string_view what) {
    if (rc == SQLITE_OK) return;
    // If opening left no handle, the message comes from the result code instead.
    std::string message = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
    throw DatabaseError("cannot open " + masked + ": " + std::string(what) + ": " + message);
  };
  check(open_rc, "open");
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  check(register_dialect_functions(db.get()), "registering functions");

  {
    sqlite3_stmt* raw_st = nullptr;
    check(sqlite3_prepare_v2(db.get(), "ATTACH DATABASE ?1 AS DOZOZO", -1, &raw_st, nullptr), "attach");
    Statement st(raw_st);
    sqlite3_bind_text(st.get(), 1, attach_target.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st.get());
    // ATTACH ends with SQLITE_DONE on success, which is mapped to SQLITE_OK for check.
    check(rc == SQLITE_DONE ? SQLITE_OK : rc, "attach");
  }
  // Reading the schema now turns "not a database" into a connect-time error.
  check(sqlite3_exec(db.get(), "SELECT count(*) FROM DOZOZO.sqlite_master", nullptr, nullptr, nullptr), "read schema");
  // The views are TEMP, so they live only in this connection; ALL_TABLES lists DOZOZO's tables
  // except SQLite's own "sqlite_" ones.
  check(sqlite3_exec(db.get(), kDialectViews, nullptr, nullptr, nullptr), "dialect views");
  return std::make_shared<SqliteSession>(db.release(), masked, echo);
}

}  // namespace tessera::db::detail
