#pragma once
// Re-casing of result column names: the database may answer in either case,
// and each fetch fixes the case of what it returns.

#include "tessera/core/table.hpp"

namespace tessera::fetching::detail {

// Lower-cases (ASCII) every column name of `t`.
// Throws ValueError, leaving `t` unchanged, when two names would become equal.
void lower_case_columns(Table& t);

// Upper-cases (ASCII) every column name of `t` and a non-empty index name.
// Throws ValueError, leaving `t` unchanged, when two names would become equal.
void upper_case_columns(Table& t);

}  // namespace tessera::fetching::detail
