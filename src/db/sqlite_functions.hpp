// SQL functions that make the embedded database answer the production dialect.
#pragma once

#include <string_view>

struct sqlite3;

namespace tessera::db::detail {

/// Registers TO_DATE(text[, format]) and a case-sensitive like(). Returns a SQLite result code.
int register_dialect_functions(sqlite3* db);

/// `text` LIKE `pattern`, case-sensitive: '%' matches any run of characters,
/// '_' one code point, and `escape` (one code point or empty) makes the next
/// pattern character literal.
bool like_match(std::string_view pattern, std::string_view text, std::string_view escape = {}) noexcept;

}  // namespace tessera::db::detail
