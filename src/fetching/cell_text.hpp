#pragma once
// Text of one table cell, for the look-ups that compare and return identifiers
// as text whatever type the database stored them in.

#include <cstddef>
#include <optional>
#include <string>

#include "tessera/core/column.hpp"

namespace tessera::fetching::detail {

// The text form of a value: a text as it is, an integer in decimal digits, a
// real as its shortest round-trip text ("3211.0"), a time as
// format_timestamp writes it, a truth value as "True"/"False", bytes as they
// are. nullopt for a missing value.
std::optional<std::string> cell_text(const Column& column, std::size_t row);

// A column of the text forms of `column`'s values (missing stays missing).
Column text_column(const Column& column);

}  // namespace tessera::fetching::detail
