#pragma once
// Small pieces the fetchers and the look-ups share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/core/column.hpp"
#include "tessera/db.hpp"
#include "tessera/fetching/metadata.hpp"

namespace tessera::fetching::detail {

// The connection, or DatabaseError naming `operation` when there is none
// (what conn_to_Oracle gives when it cannot connect).
const db::Connection& require_connection(const std::optional<db::Connection>& conn, std::string_view operation);

// Whether a name selector means "no restriction" ("全部"; a list never does).
bool is_all(const NameOrNames& name);

// The text forms of the present values of `column`, in row order.
std::vector<std::string> cell_texts(const Column& column);

}  // namespace tessera::fetching::detail
