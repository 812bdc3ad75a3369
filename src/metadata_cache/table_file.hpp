#pragma once
// Tables in a SQLite file: each column declared with the kind it has in the
// Table, so that reading gives back the same kinds.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/core/table.hpp"

namespace tessera::metadata_cache::detail {

// Writes `tables` (name, table) as a new SQLite file at `path`, which must
// not exist. Throws OSError; the caller removes the
// file on failure.
void write_table_file(const std::filesystem::path& path,
                      const std::vector<std::pair<std::string, const Table*>>& tables);

// The table `name` of the file, or nullopt when the file has no such table.
// Throws FileNotFoundError when the file is missing, OSError when it cannot
// be read.
std::optional<Table> read_table(const std::filesystem::path& path, std::string_view name);

}  // namespace tessera::metadata_cache::detail
