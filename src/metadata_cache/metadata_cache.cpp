/*
 * Keeps a local SQLite file of the metadata tables named in kCachedTables, filled from a database
 * and read back by name. refresh_cache finds the entries it was asked for and runs SELECT * on
 * each source. It normalises every result: upper-case unique column names, required columns
 * present, key columns first. It then merges these with the tables it does not refresh, taken from
 * the existing file, and replaces the file in one step. get_table and get_timeseries_info read
 * tables from that file. Every path is resolve_cache_dir's directory plus kCacheFileName.
 */
#include "tessera/metadata_cache.hpp"

#include <algorithm>
#include <system_error>

#include "table_file.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/files.hpp"
#include "tessera/core/platform_dirs.hpp"
#include "tessera/core/text.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::metadata_cache {

namespace fs = std::filesystem;

namespace {

// The journal is configured before the logger is fetched, so a warning works even when the cache
// is the first user of the journal.
journalkit::Logger& cache_logger() {
  journalkit::ensure_configured();
  return journalkit::get_logger(kLoggerName);
}

// Returns a pointer into kCachedTables; refresh_cache and carried_over compare entries by this
// address, not by name.
const CachedTableSource* find_entry(std::string_view name) {
  for (const auto& entry : kCachedTables) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The message lists every known name separated by commas; for entries a and b it ends with
// "(known: a, b)".
[[noreturn]] void unknown_table(std::string_view name) {
  std::string known;
  for (const auto& entry : kCachedTables) known += (known.empty() ? "" : ", ") + std::string(entry.name);
  throw ValueError("unknown metadata cache table '" + std::string(name) + "' (known: " + known + ")");
}

// The first candidate, in array order, that the table has as a column; nullopt if it has none of
// them.
template <std::size_t N>
std::optional<std::string> first_present(const Table& t, const std::array<std::string_view, N>& candidates) {
  for (const auto candidate : candidates) {
    if (t.has_column(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

// Upper-case names, the columns the look-ups need, and the positions the
// plotter reads: id, name, then longitude and latitude or the unit code.
Table normalise(Table t, const CachedTableSource& entry) {
  // Duplicates are found after upper-casing, so columns "id" and "ID" both become ID and the table
  // is refused.
  std::vector<std::string> upper;
  for (const auto& name : t.column_names()) {
    std::string u = to_upper_ascii(name);
    for (const auto& seen : upper) {
      if (seen == u) throw ValueError(std::string(entry.source) + " has two columns named " + u);
    }
    upper.push_back(std::move(u));
  }
  Table renamed;
  // Columns keep their positions; only their names change.
  for (std::size_t c = 0; c < upper.size(); ++c) renamed.set_column(upper[c], t.column_at(c));

  // entry.required is a comma-separated list. For "ID,NAME" the loop checks ID and then NAME, and
  // an empty list checks nothing.
  std::string_view required = entry.required;
  while (!required.empty()) {
    const auto comma = required.find(',');
    const std::string column(required.substr(0, comma));
    if (!renamed.has_column(column)) {
      throw ValueError(std::string(entry.source) + " has no column " + column + "; the cache needs it");
    }
    // If no comma is left, the whole rest is dropped, which ends the loop; otherwise the column
    // and its comma are dropped.
    required.remove_prefix(comma == std::string_view::npos ? required.size() : comma + 1);
  }

  std::vector<std::string> leading;
  // A column is moved to the front only if the renamed table has it.
  const auto lead = [&](const std::optional<std::string>& column) {
    if (column && renamed.has_column(*column)) leading.push_back(*column);
  };
  if (!entry.id_column.empty()) lead(std::string(entry.id_column));
  if (!entry.name_column.empty()) lead(std::string(entry.name_column));
  if (entry.name == "stations") {
    lead(first_present(renamed, kLongitudeColumns));
    lead(first_present(renamed, kLatitudeColumns));
  } else if (entry.name == "items") {
    lead(first_present(renamed, kUnitColumns));
  }
  // For example, columns A, NAME, ID, X with id column ID and name column NAME come out as ID,
  // NAME, A, X.
  std::vector<std::string> order = leading;
  for (const auto& name : renamed.column_names()) {
    if (std::find(leading.begin(), leading.end(), name) == leading.end()) order.push_back(name);
  }
  return renamed.select(order);
}

// The tables of the cache `file` that are not in `wanted`, to carry over into its replacement.
// A cache that cannot be read counts as absent, with a warning, so that any refresh repairs it.
std::vector<std::pair<const CachedTableSource*, Table>> carried_over(
    const fs::path& file, const std::vector<const CachedTableSource*>& wanted) {
  std::vector<std::pair<const CachedTableSource*, Table>> kept;
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be checked counts as having no
  // cache.
  if (!fs::exists(file, ec)) return kept;
  // The entries that this refresh does not replace: only these are looked for in the old file.
  std::vector<const CachedTableSource*> others;
  for (const auto& entry : kCachedTables) {
    if (std::find(wanted.begin(), wanted.end(), &entry) == wanted.end()) others.push_back(&entry);
  }
  try {
    for (const auto* entry : others) {
      // A table that the old file lacks is skipped, because read_table returns nullopt for it.
      if (auto old = detail::read_table(file, entry->name)) kept.emplace_back(entry, std::move(*old));
    }
  } catch (const FileNotFoundError&) {
    return {};  // removed meanwhile: nothing to carry over
  } catch (const Error& e) {
    std::string lost;
    // Lists every entry not being refreshed, whether or not the old file had it.
    for (const auto* entry : others) lost += (lost.empty() ? "" : ", ") + std::string(entry->name);
    cache_logger().warning("the metadata cache '" + file.string() + "' cannot be read and is replaced" +
                           (lost.empty() ? std::string() : "; until they are refreshed it lacks: " + lost) + " (" +
                           e.what() + ")");
    return {};
  }
  return kept;
}

}  // namespace

fs::path MetadataCache::default_cache_dir() { return cache_directory(); }

fs::path MetadataCache::resolve_cache_dir(const std::optional<fs::path>& cache_dir) {
  if (!cache_dir) return default_cache_dir();
  // A relative path is made absolute against the current working directory, then normalised
  // lexically.
  return fs::absolute(expand_home(*cache_dir)).lexically_normal();
}

fs::path MetadataCache::cache_file(const std::optional<fs::path>& cache_dir) {
  return resolve_cache_dir(cache_dir) / kCacheFileName;
}

Table MetadataCache::get_table(std::string_view name, const std::optional<fs::path>& cache_dir) {
  // The name is checked before the file is opened, so an unknown name gives a ValueError even when
  // no cache file exists.
  if (find_entry(name) == nullptr) unknown_table(name);
  const fs::path file = cache_file(cache_dir);
  std::optional<Table> table;
  try {
    table = detail::read_table(file, name);
  } catch (const FileNotFoundError&) {
    throw;
  } catch (const OSError& e) {
    throw OSError(std::string(e.what()) + "; a refresh of the metadata cache replaces it", e.code());
  }
  if (!table) {
    throw KeyError(std::string(name),
                   "metadata cache '" + file.string() + "' holds no table '" + std::string(name) + "'");
  }
  return std::move(*table);
}

TimeseriesInfo MetadataCache::get_timeseries_info(const std::optional<db::Connection>& conn,
                                                  const std::optional<fs::path>& cache_dir, bool refresh) {
  // The refresh runs first, so the three reads below see the new file. Each read opens the file on
  // its own.
  if (refresh) refresh_cache(conn, cache_dir);
  return {get_table("stations", cache_dir), get_table("points", cache_dir), get_table("items", cache_dir)};
}

RefreshResult MetadataCache::refresh_cache(const std::optional<db::Connection>& conn,
                                           const std::optional<fs::path>& cache_dir,
                                           const std::optional<std::vector<std::string>>& tables) {
  std::vector<const CachedTableSource*> wanted;
  // Names asked for twice are kept once, in first-seen order. An unknown name throws before the
  // connection is checked.
  if (tables) {
    for (const auto& name : *tables) {
      const CachedTableSource* entry = find_entry(name);
      if (entry == nullptr) unknown_table(name);
      if (std::find(wanted.begin(), wanted.end(), entry) == wanted.end()) wanted.push_back(entry);
    }
  } else {
    for (const auto& entry : kCachedTables) wanted.push_back(&entry);
  }
  if (!conn) throw DatabaseError("no database connection to refresh the metadata cache from");

  // Everything is read before anything is written: a database failure leaves the cache untouched.
  RefreshResult result;
  std::vector<std::pair<const CachedTableSource*, Table>> fresh;
  for (const auto* entry : wanted) {
    // normalise can throw a ValueError here, while nothing on disk has been changed yet.
    Table t = normalise(conn->execute("SELECT * FROM " + std::string(entry->source)), *entry);
    result.refreshed.emplace_back(std::string(entry->name), t.num_rows());
    fresh.emplace_back(entry, std::move(t));
  }

  const fs::path dir = resolve_cache_dir(cache_dir);
  // The directory is created only after every query has succeeded.
  create_directories(dir, "cannot create the metadata cache directory");
  result.file = dir / kCacheFileName;

  // Tables not asked for keep their earlier copy.
  const auto kept = carried_over(result.file, wanted);
  // Built in kCachedTables order. fresh and kept never hold the same entry, because carried_over
  // skips the wanted entries. The pointers refer to the locals fresh and kept, which outlive the
  // write.
  std::vector<std::pair<std::string, const Table*>> contents;
  for (const auto& entry : kCachedTables) {
    const Table* table = nullptr;
    for (const auto& [source, t] : fresh) {
      if (source == &entry) table = &t;
    }
    for (const auto& [source, t] : kept) {
      if (source == &entry) table = &t;
    }
    // An entry that was neither refreshed nor found in the old file is left out of the new file.
    if (table != nullptr) contents.emplace_back(std::string(entry.name), table);
  }

  // Readers see the old cache or the new one, never a half-written file.
  write_replacing(
      result.file, [&](const fs::path& temporary) { detail::write_table_file(temporary, contents); },
      /*durable=*/true);
  return result;
}

}  // namespace tessera::metadata_cache
