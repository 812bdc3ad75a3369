/*
 * Stores Tables as SQLite tables and reads them back with the same column kinds. Writing creates a
 * new file, declares each column with declared_type, and inserts every row through one prepared
 * statement inside a single transaction. Reading checks sqlite_master for the table, selects all
 * of its rows, and uses one ColumnReader per column to rebuild a typed Column from its declared
 * type. unique_ptr deleters close the database and finalize statements. Every SQLite failure
 * passes through fail, which throws an OS error whose errno comes from failure_errno.
 */
#include "table_file.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

#include "tessera/core/errors.hpp"

namespace tessera::metadata_cache::detail {

namespace fs = std::filesystem;

namespace {

// Declared column types; reading maps them back to the Table kinds.
constexpr std::string_view kDeclInteger = "INTEGER";
// Reading maps exactly these declared names back to a kind; a column with any other declared type
// is read as text.
constexpr std::string_view kDeclReal = "REAL";
constexpr std::string_view kDeclFloat32 = "FLOAT32";
constexpr std::string_view kDeclBoolean = "BOOLEAN";
constexpr std::string_view kDeclTimestamp = "TIMESTAMP";  // int64 nanoseconds
constexpr std::string_view kDeclText = "TEXT";
constexpr std::string_view kDeclBlob = "BLOB";

struct DbCloser {
  void operator()(sqlite3* db) const noexcept { sqlite3_close(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The operating system's errno when SQLite failed in a system call, else EIO:
// SQLite's own verdicts ("file is not a database") have no errno of their own.
int failure_errno(sqlite3* db) {
  // sqlite3_open_v2 gives a null handle only when it could not allocate one, so this case is
  // reported as ENOMEM.
  if (db == nullptr) return ENOMEM;
  switch (sqlite3_errcode(db)) {
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_READONLY:
      // For example, an open refused by the operating system reports the system errno if SQLite
      // recorded one, and EIO otherwise.
      if (const int os = sqlite3_system_errno(db); os != 0) return os;
      return EIO;
    case SQLITE_FULL: return ENOSPC;
    case SQLITE_NOMEM: return ENOMEM;
    default: return EIO;
  }
}

[[noreturn]] void fail(sqlite3* db, const fs::path& path, std::string_view doing) {
  const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  throw_os_error("metadata cache: cannot " + std::string(doing) + " (" + reason + ")", failure_errno(db), path);
}

// Quotes inside the name are doubled, so a"b becomes "a""b" and any table or column name can be
// used as an identifier.
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string_view declared_type(DType kind) {
  switch (kind) {
    case DType::float64: return kDeclReal;
    case DType::float32: return kDeclFloat32;
    case DType::int64: return kDeclInteger;
    case DType::boolean: return kDeclBoolean;
    case DType::timestamp: return kDeclTimestamp;
    case DType::string: return kDeclText;
    case DType::binary: return kDeclBlob;
  }
  // Reached only for a DType value that none of the cases names.
  return kDeclText;
}

StatementHandle prepare(sqlite3* db, const std::string& sql, const fs::path& path) {
  sqlite3_stmt* raw = nullptr;
  // The length is passed and the tail is ignored, so only the first statement in sql is compiled.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    fail(db, path, "prepare a statement");
  }
  return StatementHandle(raw);
}

void exec(sqlite3* db, const std::string& sql, const fs::path& path) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, path, "write");
}

int bind_cell(sqlite3_stmt* s, int position, const Column& column, std::size_t row) {
  // A null is bound as NULL whatever the column's kind.
  if (column.is_null(row)) return sqlite3_bind_null(s, position);
  return std::visit(
      [&](const auto& values) -> int {
        using T = std::decay_t<decltype(values)>;
        if constexpr (std::is_same_v<T, StringColumn>) {
          const std::string_view text = *values.get(row);
          // SQLITE_STATIC makes SQLite use the buffer without copying. The buffer stays valid
          // because write_one steps the statement before the table or the row changes.
          return sqlite3_bind_text(s, position, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        } else if constexpr (std::is_same_v<T, BinaryColumn>) {
          const std::string& bytes = *values[row];
          return sqlite3_bind_blob(s, position, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        } else if constexpr (std::is_same_v<T, std::vector<Timestamp>>) {
          // A timestamp is stored as its int64 nanosecond count, matching kDeclTimestamp.
          return sqlite3_bind_int64(s, position, values[row].ns);
        } else if constexpr (std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<float>>) {
          // float32 values are widened to double here; ColumnReader narrows them back when the
          // declared type is FLOAT32.
          return sqlite3_bind_double(s, position, static_cast<double>(values[row]));
        } else {
          // Reached for int64 and boolean columns, so a boolean is stored as an integer.
          return sqlite3_bind_int64(s, position, static_cast<sqlite3_int64>(values[row]));
        }
      },
      column.storage());
}

void write_one(sqlite3* db, const fs::path& path, const std::string& name, const Table& table) {
  // CREATE TABLE with a name that already exists fails, so a name repeated in the tables to write
  // makes exec throw.
  std::string create = "CREATE TABLE " + quote_identifier(name) + " (";
  std::string insert = "INSERT INTO " + quote_identifier(name) + " VALUES (";
  for (std::size_t c = 0; c < table.num_columns(); ++c) {
    if (c > 0) {
      create += ", ";
      insert += ", ";
    }
    create += quote_identifier(table.column_names()[c]) + " " + std::string(declared_type(table.column_at(c).dtype()));
    insert += "?";
  }
  exec(db, create + ")", path);
  // With no columns there are no placeholders, so no insert statement is prepared.
  if (table.num_columns() == 0) return;
  const StatementHandle statement = prepare(db, insert + ")", path);
  for (std::size_t row = 0; row < table.num_rows(); ++row) {
    for (std::size_t c = 0; c < table.num_columns(); ++c) {
      // SQLite numbers placeholders from 1, so column c is bound to position c + 1.
      if (bind_cell(statement.get(), static_cast<int>(c + 1), table.column_at(c), row) != SQLITE_OK) {
        fail(db, path, "bind a value");
      }
    }
    if (sqlite3_step(statement.get()) != SQLITE_DONE) fail(db, path, "insert a row");
    // Resetting lets the same compiled statement insert the next row; the next row's bindings
    // replace these.
    sqlite3_reset(statement.get());
  }
}

// Collects one result column; the declared type decides the kind.
class ColumnReader {
public:
  // Any declared type not listed here, including a missing one, is read as text.
  explicit ColumnReader(std::string_view declared) {
    if (declared == kDeclInteger) kind_ = DType::int64;
    else if (declared == kDeclReal)
      kind_ = DType::float64;
    else if (declared == kDeclFloat32)
      kind_ = DType::float32;
    else if (declared == kDeclBoolean)
      kind_ = DType::boolean;
    else if (declared == kDeclTimestamp)
      kind_ = DType::timestamp;
    else if (declared == kDeclBlob)
      kind_ = DType::binary;
    else
      kind_ = DType::string;
  }

  void add(sqlite3_stmt* s, int c) {
    // NULL is checked before the value is read, because the value getters give 0 or 0.0 for NULL
    // and so cannot tell it apart.
    const bool null = sqlite3_column_type(s, c) == SQLITE_NULL;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    switch (kind_) {
      case DType::int64:
      case DType::boolean:
        // A NULL is stored as a placeholder 0, and nulls_ records which rows were NULL.
        ints_.push_back(null ? 0 : sqlite3_column_int64(s, c));
        nulls_.push_back(null ? 1 : 0);
        any_null_ = any_null_ || null;
        break;
      case DType::float64:
      // Real columns keep no null flags: a NULL is read as NaN.
      case DType::float32: reals_.push_back(null ? kNaN : sqlite3_column_double(s, c)); break;
      case DType::timestamp: times_.push_back(null ? Timestamp::NaT() : Timestamp{sqlite3_column_int64(s, c)}); break;
      case DType::binary:
        if (null) {
          blobs_.emplace_back();
        } else {
          const auto* data = static_cast<const char*>(sqlite3_column_blob(s, c));
          // sqlite3_column_blob returns null for a zero-length blob, so the guard reads it as an
          // empty string.
          blobs_.emplace_back(
              std::string(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
        }
        break;
      case DType::string:
        if (null) {
          texts_.push_null();
        } else {
          // The text is fetched before its byte count, in the order SQLite advises for these
          // calls.
          const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
          texts_.push_back(
              std::string_view(data == nullptr ? "" : data, static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
        }
        break;
    }
  }

  Column finish() {
    switch (kind_) {
      case DType::int64:
        // An integer column stays int64 only if it had no NULL. For example, 1, NULL, 3 comes back
        // as float64 1.0, NaN, 3.0.
        if (!any_null_) return Column(std::move(ints_));
        return widen_with_nulls();
      case DType::boolean: {
        // A boolean column with a NULL is also returned as float64, with NaN for the NULL rows.
        if (any_null_) return widen_with_nulls();
        std::vector<std::uint8_t> flags(ints_.size());
        for (std::size_t i = 0; i < ints_.size(); ++i) flags[i] = ints_[i] != 0 ? 1 : 0;
        return Column::booleans(std::move(flags));
      }
      case DType::float64: return Column(std::move(reals_));
      case DType::float32: {
        std::vector<float> narrow(reals_.size());
        // Values were read as double and are narrowed back to the float32 that was written.
        for (std::size_t i = 0; i < reals_.size(); ++i) narrow[i] = static_cast<float>(reals_[i]);
        return Column(std::move(narrow));
      }
      case DType::timestamp: return Column(std::move(times_));
      case DType::binary: return Column(std::move(blobs_));
      case DType::string: break;
    }
    // The string case breaks out of the switch so that this return is reached.
    return Column(std::move(texts_));
  }

private:
  // An integer column with a missing value holds it as NaN, like any table of the library.
  Column widen_with_nulls() {
    std::vector<double> values(ints_.size());
    for (std::size_t i = 0; i < ints_.size(); ++i) {
      values[i] = nulls_[i] != 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(ints_[i]);
    }
    return Column(std::move(values));
  }

  DType kind_;
  std::vector<std::int64_t> ints_;
  std::vector<std::uint8_t> nulls_;
  bool any_null_ = false;
  std::vector<double> reals_;
  std::vector<Timestamp> times_;
  BinaryColumn blobs_;
  StringColumn texts_;
};

}  // namespace

void write_table_file(const fs::path& path, const std::vector<std::pair<std::string, const Table*>>& tables) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE;
  const int rc = sqlite3_open_v2(path.string().c_str(), &raw, flags, nullptr);
  DbHandle db(raw);
  // A failed open can still leave a handle. fail reads its message, and DbHandle closes it while
  // the exception unwinds.
  if (rc != SQLITE_OK) fail(raw, path, "create the file");
  // The file is private until renamed into place, so no journal is needed; it is flushed below.
  exec(db.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", path);
  for (const auto& [name, table] : tables) write_one(db.get(), path, name, *table);
  exec(db.get(), "COMMIT", path);
  // The handle is released before sqlite3_close so that the deleter does not close it a second
  // time; a failed close is reported as EIO.
  if (sqlite3_close(db.release()) != SQLITE_OK) throw_os_error("metadata cache: cannot close the file", EIO, path);
}

std::optional<Table> read_table(const fs::path& path, std::string_view name) {
  std::error_code ec;
  // A missing path, or one that is not a regular file, is reported as ENOENT; the header documents
  // this case as FileNotFoundError.
  if (!fs::is_regular_file(path, ec)) {
    throw_os_error("metadata cache not found", ENOENT, path);
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  DbHandle db(raw);
  if (rc != SQLITE_OK) fail(raw, path, "open the file");

  const StatementHandle lookup =
      prepare(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", path);
  // The name is bound to ?1, so the lookup needs no quoting; SQLITE_STATIC holds because name
  // outlives the step.
  sqlite3_bind_text(lookup.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  const int found = sqlite3_step(lookup.get());
  // No row means the file has no table of that name, which is not an error.
  if (found == SQLITE_DONE) return std::nullopt;
  if (found != SQLITE_ROW) fail(db.get(), path, "read the table list");

  const StatementHandle select = prepare(db.get(), "SELECT * FROM " + quote_identifier(name), path);
  const int columns = sqlite3_column_count(select.get());
  std::vector<ColumnReader> readers;
  for (int c = 0; c < columns; ++c) {
    // SQLite gives no declared type for a column that is not a plain table column, and such a
    // column is read as text.
    const char* declared = sqlite3_column_decltype(select.get(), c);
    readers.emplace_back(declared == nullptr ? kDeclText : std::string_view(declared));
  }
  int step;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) readers[static_cast<std::size_t>(c)].add(select.get(), c);
  }
  // The loop stops at the first result other than a row; anything except DONE means the read
  // failed.
  if (step != SQLITE_DONE) fail(db.get(), path, "read table '" + std::string(name) + "'");

  Table table;
  for (int c = 0; c < columns; ++c) {
    // The column names come from SQLite, so they are the names write_one declared.
    table.set_column(sqlite3_column_name(select.get(), c), readers[static_cast<std::size_t>(c)].finish());
  }
  return table;
}

}  // namespace tessera::metadata_cache::detail
