#pragma once
// Small pieces the fetchers and the look-ups share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/core/column.hpp"
#include "tessera/core/table.hpp"
#include "tessera/db.hpp"
#include "tessera/fetching/metadata.hpp"

namespace tessera::fetching::detail {

// The connection, or DatabaseError naming `operation` when there is none
// (what conn_to_Oracle gives when it cannot connect).
const db::Connection& require_connection(const std::optional<db::Connection>& conn, std::string_view operation);

// Whether a name selector means "no restriction" ("全部"; a list never does).
bool is_all(const NameOrNames& name);

// ValueError naming `name` when the look-up of a restriction found no `what`
// ("station", "item"): the query would restrict to nothing, which the
// database rejects with an error that names neither the cause nor the name.
void require_match(const std::optional<Table>& ids, std::string_view what, const NameOrNames& name);

// The text forms of the present values of `column`, in row order.
std::vector<std::string> cell_texts(const Column& column);

// The answers of several table look-ups stacked into one list: column names
// lower case, answers without rows left out (their untyped column must not
// meet the texts of the others), names holding "_DEV_" dropped. The result
// always has a `table_name` column.
Table table_list(std::vector<Table> answers);

// Every occurrence of `from` becomes `to` in every text cell of `t`, except
// in the column `except` (when given).
void replace_in_texts(Table& t, std::string_view from, std::string_view to, std::string_view except = {});

}  // namespace tessera::fetching::detail
