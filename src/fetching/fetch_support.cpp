/*
 * Helpers the fetchers and look-ups share: requiring a connection, reading name selectors, turning
 * an empty restriction look-up into an error that names the input, stacking table-name answers
 * into one list, and rewriting text cells. None of them keeps state; table_list and
 * replace_in_texts change the tables they are given.
 */
#include "fetch_support.hpp"

#include "cell_text.hpp"
#include "column_names.hpp"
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
  // Only a single string equal to kAll counts; a list never does, even one holding just kAll.
  return text != nullptr && *text == kAll;
}

void require_match(const std::optional<Table>& ids, std::string_view what, const NameOrNames& name) {
  // No look-up (nullopt) or a look-up that found rows passes; only a present but empty table
  // throws.
  if (!ids || !ids->empty()) return;
  std::string named;
  if (const auto* text = std::get_if<std::string>(&name)) {
    named = "the name '" + *text + "'";
  } else {
    const auto& names = std::get<std::vector<std::string>>(name);
    named = names.empty() ? "an empty list of names" : "any of the names";
    // For the list {"A", "B"} the message ends "any of the names 'A', 'B'".
    for (std::size_t i = 0; i < names.size(); ++i) named += (i > 0 ? ", '" : " '") + names[i] + "'";
  }
  throw ValueError("no " + std::string(what) + " matches " + named);
}

std::vector<std::string> cell_texts(const Column& column) {
  std::vector<std::string> out;
  for (std::size_t row = 0; row < column.size(); ++row) {
    // Missing cells give no text and are skipped, so the result can be shorter than the column.
    if (auto text = cell_text(column, row)) out.push_back(std::move(*text));
  }
  return out;
}

Table table_list(std::vector<Table> answers) {
  std::vector<Table> parts;
  for (Table& answer : answers) {
    // Answers without rows are left out before concat, and each kept answer has its column names
    // lower-cased so the columns line up.
    if (answer.empty()) continue;
    lower_case_columns(answer);
    parts.push_back(std::move(answer));
  }
  Table names;
  if (parts.empty()) {
    // With no rows anywhere, an empty string column still gives callers the table_name column they
    // read.
    names.set_column("table_name", Column::strings({}));
    return names;
  }
  names = Table::concat(parts, true);
  const Column& column = names.column("table_name");
  std::vector<std::uint8_t> keep(names.num_rows(), 1);
  for (std::size_t row = 0; row < keep.size(); ++row) {
    const auto name = cell_text(column, row);
    // Rows whose name contains the marker get 0 in the mask; missing names are kept.
    if (name && name->find(MetadataFetcher::kDevelopmentMarker) != std::string::npos) keep[row] = 0;
  }
  return names.filter(keep);
}

void replace_in_texts(Table& t, std::string_view from, std::string_view to, std::string_view except) {
  for (std::size_t c = 0; c < t.num_columns(); ++c) {
    Column& column = t.column_at(c);
    // Only string columns change; the column whose name equals `except` is left as it is.
    if (column.dtype() == DType::string && t.column_names()[c] != except) column.strings().replace_all(from, to);
  }
}

}  // namespace tessera::fetching::detail
