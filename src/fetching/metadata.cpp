/*
 * Looks up station, item and method ids and data table names in the database dictionary, and asks
 * the local metadata cache the same question when the database query throws. Database answers go
 * through query, which requires a connection and lower-cases column names; cache answers are built
 * with the same lower-case result names, so callers see one shape. When the cache fails too,
 * rethrow_with_note keeps the error's type and adds the database error to its message.
 * get_table_names runs one query per method id and stacks the answers with table_list.
 */
#include "tessera/fetching/metadata.hpp"

#include <exception>
#include <string>
#include <unordered_set>

#include "cell_text.hpp"
#include "column_names.hpp"
#include "fetch_support.hpp"
#include "name_pattern.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/text.hpp"

namespace tessera::fetching {

namespace fs = std::filesystem;
using metadata_cache::MetadataCache;

namespace {

// The bind is wrapped in '%', so any station whose name contains the given text matches.
constexpr std::string_view kStationSql =
    "SELECT STATIONID FROM DOZOZO.QZ_DICT_STATIONS WHERE STATIONNAME LIKE '%' || :stationname || '%'";
constexpr std::string_view kItemSql =
    "SELECT ITEMID FROM DOZOZO.QZ_DICT_ITEMS WHERE ITEMNAME LIKE '%' || :itemname || '%'";
// Left open: get_item_ids appends one placeholder per name and the closing parenthesis.
constexpr std::string_view kItemListSql = "SELECT ITEMID FROM DOZOZO.QZ_DICT_ITEMS WHERE ITEMNAME IN (";
// A method id is the first three characters of an item id; repeats are removed in finish_methods.
constexpr std::string_view kAllMethodsSql = "SELECT SUBSTR(ITEMID, 1, 3) AS methodid FROM DOZOZO.QZ_DICT_STATIONITEMS";
constexpr std::string_view kMethodByNameSql =
    "SELECT METHODID AS methodid FROM DOZOZO.QZ_DICT_METHODS WHERE METHODNAME LIKE '%' || :methodname || '%'";
// All three binds are substring matches on the table name.
constexpr std::string_view kTableNamesSql =
    "SELECT TABLE_NAME FROM ALL_TABLES WHERE TABLE_NAME LIKE '%' || :base_type_id || '%' "
    "AND TABLE_NAME LIKE '%' || :sample_rate_id || '%' AND TABLE_NAME LIKE '%' || :methodid || '%'";
constexpr std::string_view kProductBaseType = "CP";
constexpr std::size_t kMethodIdLength = 3;

Table lower_columns(Table t) {
  detail::lower_case_columns(t);
  return t;
}

Table query(const std::optional<db::Connection>& conn, std::string_view sql, const db::Binds& binds = {}) {
  return lower_columns(detail::require_connection(conn, "metadata look-up").execute(sql, binds));
}

// One column of the cache table, renamed to the lower-case result column.
Table single_column(const Table& source, std::string_view column, const std::string& result_name) {
  Table out;
  out.set_column(result_name, source.column(column));
  return out;
}

Table cache_match(const Table& cached, std::string_view name_column, std::string_view id_column,
                  std::string_view pattern, const std::string& result) {
  const detail::NamePattern matcher(pattern);
  // The mask keeps the cache rows whose name column the pattern matches.
  const auto mask = matcher.mask(cached.column(name_column));
  return single_column(cached.filter(mask), id_column, result);
}

// The first three characters (code points) of each id's text; missing stays missing.
Table method_prefixes(const Column& item_ids, std::optional<std::string_view> start_char) {
  StringColumn out;
  for (std::size_t row = 0; row < item_ids.size(); ++row) {
    const auto text = detail::cell_text(item_ids, row);
    // With a start character, rows whose id is missing or starts otherwise are dropped; without
    // one, missing ids stay as nulls for finish_methods to drop.
    if (start_char) {
      if (!text || !text->starts_with(*start_char)) continue;
    }
    if (text) {
      out.push_back(utf8_substr(*text, 0, kMethodIdLength));
    } else {
      out.push_null();
    }
  }
  Table t;
  t.set_column("methodid", Column(std::move(out)));
  return t;
}

// De-duplicate keeping first occurrences, drop "417" and missing ids, as text.
Table finish_methods(const Table& methods) {
  // Ids are turned into text first, so ids from either source compare as strings.
  const Column ids = detail::text_column(methods.column("methodid"));
  const auto& texts = ids.strings();
  StringColumn out;
  std::unordered_set<std::string_view> seen;
  for (std::size_t row = 0; row < texts.size(); ++row) {
    const auto id = texts.get(row);
    // Missing, excluded and repeated ids are skipped: ["123", "417", "123", null, "456"] gives
    // ["123", "456"].
    if (!id || *id == MetadataFetcher::kExcludedMethod || !seen.insert(*id).second) continue;
    out.push_back(*id);
  }
  Table t;
  t.set_column("methodid", Column(std::move(out)));
  return t;
}

db::BindValue bind_value(const Column& column, std::size_t row) {
  // Null becomes an empty bind, both float types are bound as numbers, and any other type is bound
  // as text.
  if (column.is_null(row)) return std::monostate{};
  switch (column.dtype()) {
    case DType::int64: return column.i64()[row];
    case DType::float64:
    case DType::float32: return column.number_at(row);
    case DType::timestamp: return column.timestamps()[row];
    default: return *detail::cell_text(column, row);
  }
}

// Rethrows the error being handled with "; " + `note` added to its message,
// keeping its type (and key or errno), so callers catch what they always caught.
[[noreturn]] void rethrow_with_note(const std::string& note) {
  const auto noted = [&note](const std::exception& e) { return std::string(e.what()) + "; " + note; };
  try {
    // Rethrows the exception being handled, so this must run inside a catch handler; the handlers
    // are tried in order, so a more specific type has to stay above any of its bases, and an
    // exception none of them matches leaves unchanged.
    throw;
  } catch (const FileNotFoundError& e) {
    throw FileNotFoundError(noted(e), e.code());
  } catch (const OSError& e) {
    throw OSError(noted(e), e.code());
  } catch (const KeyError& e) {
    throw KeyError(e.key(), noted(e));
  } catch (const ValueError& e) {
    throw ValueError(noted(e));
  } catch (const TypeError& e) {
    throw TypeError(noted(e));
  } catch (const RuntimeError& e) {
    throw RuntimeError(noted(e));
  } catch (const DatabaseError& e) {
    throw DatabaseError(noted(e));
  } catch (const Error& e) {
    throw Error(noted(e));
  }
}

// The local copy's answer to a question the database failed with `database_error`.
// When the copy fails too, its error also names the database's failure: a
// database without its dictionary must not pass for a missing cache.
template <class Answer>
auto from_cache(const std::string& database_error, Answer&& answer) -> decltype(answer()) {
  try {
    return answer();
  } catch (const Error&) {
    rethrow_with_note("the local metadata cache was asked because the database look-up failed: " + database_error);
  }
}

}  // namespace

metadata_cache::TimeseriesInfo MetadataFetcher::get_timeseries_info(const std::optional<db::Connection>& conn,
                                                                    const std::optional<fs::path>& cache_dir,
                                                                    bool refresh_cache) {
  try {
    return MetadataCache::get_timeseries_info(conn, cache_dir, refresh_cache);
  } catch (const FileNotFoundError&) {
    // A missing cache becomes a RuntimeError naming the resolved cache directory, with the
    // FileNotFoundError nested inside.
    std::throw_with_nested(
        RuntimeError(std::string(kNoCacheMessage) + MetadataCache::resolve_cache_dir(cache_dir).string()));
  }
}

std::optional<Table> MetadataFetcher::get_station_ids(const std::optional<db::Connection>& conn,
                                                      std::string_view station_name,
                                                      const std::optional<fs::path>& cache_dir) {
  // kAll means no restriction: nothing is queried.
  if (station_name == kAll) return std::nullopt;
  std::string database_error;
  try {
    return query(conn, kStationSql, {{"stationname", std::string(station_name)}});
  } catch (const std::exception& e) {
    database_error = e.what();  // offline: the same question to the local copy
  }
  return from_cache(database_error, [&] {
    return cache_match(MetadataCache::get_table("stations", cache_dir), "STATIONNAME", columns::kStationId,
                       station_name, "stationid");
  });
}

std::optional<Table> MetadataFetcher::get_item_ids(const std::optional<db::Connection>& conn,
                                                   const NameOrNames& item_name,
                                                   const std::optional<fs::path>& cache_dir) {
  const auto* text = std::get_if<std::string>(&item_name);
  if (text != nullptr && *text == kAll) return std::nullopt;
  std::string database_error;
  try {
    // A single name is a substring match; a list matches whole names through IN.
    if (text != nullptr) return query(conn, kItemSql, {{"itemname", *text}});
    // Each name is bound, never pasted into the text.
    const auto& names = std::get<std::vector<std::string>>(item_name);
    std::string sql(kItemListSql);
    db::Binds binds;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string bind = std::to_string(i);
      bind.insert(0, 1, 'p');  // not "p" + ...: GCC 12 warns falsely (-Wrestrict) on that form
      // Three names give "IN (:p0, :p1, :p2)"; an empty list gives "IN ()".
      sql += (i > 0 ? ", :" : ":") + bind;
      binds.emplace_back(std::move(bind), names[i]);
    }
    return query(conn, sql + ")", binds);
  } catch (const std::exception& e) {
    database_error = e.what();
  }
  return from_cache(database_error, [&] {
    const Table cached = MetadataCache::get_table("items", cache_dir);
    if (text != nullptr) return cache_match(cached, "ITEMNAME", columns::kItemId, *text, "itemid");
    const auto& names = std::get<std::vector<std::string>>(item_name);
    // A list matches whole names only, like the IN query, whereas a single name goes through the
    // pattern match.
    const std::unordered_set<std::string> wanted(names.begin(), names.end());
    const Column& item_names = cached.column("ITEMNAME");
    std::vector<std::uint8_t> mask(cached.num_rows(), 0);
    for (std::size_t row = 0; row < mask.size(); ++row) {
      const auto name = detail::cell_text(item_names, row);
      mask[row] = name && wanted.contains(*name) ? 1 : 0;
    }
    return single_column(cached.filter(mask), columns::kItemId, "itemid");
  });
}

Table MetadataFetcher::get_method_ids(const std::optional<db::Connection>& conn, std::string_view method_name,
                                      const std::optional<fs::path>& cache_dir) {
  const auto start_char = discipline_start_char(method_name);
  const bool all = method_name == kAll;
  Table methods;
  try {
    if (start_char) {
      // The digit comes from the fixed discipline catalogue, never from the caller.
      methods = query(conn, std::string(kAllMethodsSql) + " WHERE SUBSTR(ITEMID, 1, 1) = '" + *start_char + "'");
    } else if (all) {
      methods = query(conn, kAllMethodsSql);
    } else {
      // The database answer by name is returned as it is; only the other branches, and every cache
      // answer, go through finish_methods.
      return query(conn, kMethodByNameSql, {{"methodname", std::string(method_name)}});
    }
  } catch (const std::exception& e) {
    // The cache fallback covers all three branches, using the station-item table for the prefix
    // cases and the methods table for a name.
    methods = from_cache(e.what(), [&] {
      const Table station_items = MetadataCache::get_table("stationitems", cache_dir);
      const Table methods_table = MetadataCache::get_table("methods", cache_dir);
      if (start_char) return method_prefixes(station_items.column(columns::kItemId), *start_char);
      if (all) return method_prefixes(station_items.column(columns::kItemId), std::nullopt);
      return cache_match(methods_table, "METHODNAME", "METHODID", method_name, "methodid");
    });
  }
  return finish_methods(methods);
}

std::optional<Table> MetadataFetcher::get_table_names(const std::optional<db::Connection>& conn,
                                                      const Table& method_ids, std::string_view base_type_id,
                                                      std::string_view sample_rate_id) {
  const Column& ids = method_ids.column("methodid");
  // No method ids give nullopt before any query, so the connection is not checked in that case.
  if (ids.size() == 0) return std::nullopt;

  std::string sql(kTableNamesSql);
  db::Binds common = {{"base_type_id", std::string(base_type_id)}, {"sample_rate_id", std::string(sample_rate_id)}};
  // For the product base type, one bound keyword per entry of kProductKeywords is added as kw1,
  // kw2 and so on, joined by OR.
  if (base_type_id == kProductBaseType) {
    std::string conditions;
    for (std::size_t k = 0; k < std::size(kProductKeywords); ++k) {
      const std::string param = "kw" + std::to_string(k + 1);
      if (k > 0) conditions += " OR ";
      conditions += "TABLE_NAME LIKE '%' || :" + param + " || '%'";
      common.emplace_back(param, std::string(kProductKeywords[k]));
    }
    sql += " AND (" + conditions + ")";
  }

  std::vector<Table> answers;
  for (std::size_t row = 0; row < ids.size(); ++row) {
    // Each query gets a fresh copy of the shared binds plus its own method id.
    db::Binds binds = common;
    binds.emplace_back("methodid", bind_value(ids, row));
    // A database failure here is thrown as it is; this look-up has no cache fallback.
    answers.push_back(detail::require_connection(conn, "get_table_names").execute(sql, binds));
  }
  return detail::table_list(std::move(answers));
}

void MetadataFetcher::_normalize_dataframe_columns(std::span<Table> dataframes) {
  // Column names go to upper case, the opposite of what query does.
  for (Table& t : dataframes) detail::upper_case_columns(t);
}

metadata_cache::TimeseriesInfo timeseries_info(const std::optional<db::Connection>& conn,
                                               const std::optional<fs::path>& cache_dir, bool refresh_cache) {
  // Forwards to MetadataFetcher::get_timeseries_info with its arguments unchanged.
  return MetadataFetcher::get_timeseries_info(conn, cache_dir, refresh_cache);
}

metadata_cache::RefreshResult refresh_metadata_cache(const std::optional<db::Connection>& conn,
                                                     const std::optional<fs::path>& cache_dir,
                                                     const std::optional<std::vector<std::string>>& tables) {
  // Forwards to the cache's refresh unchanged; `tables` is passed through to it as given.
  return MetadataCache::refresh_cache(conn, cache_dir, tables);
}

}  // namespace tessera::fetching
