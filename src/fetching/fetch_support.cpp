#include "fetch_support.hpp"

#include "cell_text.hpp"
#include "tessera/core/errors.hpp"

namespace tessera::fetching::detail {

const db::Connection& require_connection(const std::optional<db::Connection>& conn, std::string_view operation) {
  if (!conn) {
    throw DatabaseError(std::string(operation) +
                        ": no database connection (the connection is none; did conn_to_Oracle fail?)");
  }
  return *conn;
}

bool is_all(const NameOrNames& name) {
  const auto* text = std::get_if<std::string>(&name);
  return text != nullptr && *text == kAll;
}

std::vector<std::string> cell_texts(const Column& column) {
  std::vector<std::string> out;
  for (std::size_t row = 0; row < column.size(); ++row) {
    if (auto text = cell_text(column, row)) out.push_back(std::move(*text));
  }
  return out;
}

}  // namespace tessera::fetching::detail
