#pragma once
/// \file
/// `QueryBuilder` (SQL查询构建类): the SQL text that fetches observation rows
/// or event-log rows from a list of data tables over whole days.

#include <optional>
#include <string>
#include <string_view>

#include "tessera/core/table.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/visibility/fetching.hpp"

namespace tessera::fetching {

/// Builds the SELECT ... UNION ALL texts of the fetchers. Static operations
/// only; never instantiated, no state.
///
/// Per table the text is a template of five lines: a line feed, then twelve
/// blanks and "SELECT * FROM DOZOZO.<table> ", twelve blanks and
/// "WHERE STARTDATE >= TO_DATE('<yyyymmdd>', 'yyyymmdd') ", twelve blanks and
/// "AND STARTDATE < TO_DATE('<yyyymmdd>', 'yyyymmdd')+1" (the event query adds
/// a line "AND EVTID IN (:evt_id)"), and a last line of eight blanks. The
/// restriction clauses follow on the same line: " AND (STATIONID=1 OR ...)",
/// " AND (ITEMID='a' OR ...)", " AND (POINTID='p')". The per-table texts are
/// joined with " UNION ALL ".
///
/// Ids are written as they are, with guards against text that would change
/// the statement: a single quote inside a quoted id is doubled; a station id
/// must be a plain token of letters and digits, written without quotes when
/// it is all digits and as a quoted text otherwise (`STATIONID='37005H'`:
/// unquoted it would not parse, and an all-letter id would name a column);
/// a table name must be a plain identifier (letters, digits, '_', '$', '#').
struct TESSERA_FETCHING_API QueryBuilder {
  QueryBuilder() = delete;

  /// Lines 2 to 4 of a template start with this many blanks.
  static constexpr int kIndent = 12;
  /// The last line of a template holds this many blanks.
  static constexpr int kTrailingIndent = 8;
  /// What joins the per-table texts.
  static constexpr std::string_view kUnionAll = " UNION ALL ";

  /// 构建数据查询SQL: the data query over the days `start_date` to `end_date`
  /// (inclusive; only the calendar days count) of every table of
  /// `table_names` (column `table_name`, rows in order), restricted to the
  /// `stationid` values of `station_ids`, the `itemid` values of `item_ids`
  /// and the measuring point `point_id` ("" means all points). An id table
  /// with no rows still gives its clause, empty between the parentheses.
  /// Returns nullopt, after logging ERROR "没有找到匹配的表名!" on the
  /// "fetching" logger, when `table_names` has no rows.
  /// \throws KeyError when a needed column (`table_name`, `stationid`,
  /// `itemid`) is missing.
  /// \throws ValueError for a missing date, a missing id, a station id that is
  /// not letters and digits only, or a table name that is not a plain
  /// identifier (each named in the message).
  static std::optional<std::string> build_data_query(const Table& table_names, DateLike start_date, DateLike end_date,
                                                     const std::optional<Table>& station_ids = std::nullopt,
                                                     const std::optional<Table>& item_ids = std::nullopt,
                                                     std::string_view point_id = {});

  /// 构建日志查询SQL: as `build_data_query` with the event template (its
  /// `:evt_id` placeholder stays in the text for the caller to bind) and no
  /// point clause. `log_type` is the event type the caller binds to `evt_id`;
  /// it does not enter the text.
  /// \throws as `build_data_query`.
  static std::optional<std::string> build_dialog_query(const Table& table_names, DateLike start_date, DateLike end_date,
                                                       std::string_view log_type,
                                                       const std::optional<Table>& station_ids = std::nullopt,
                                                       const std::optional<Table>& item_ids = std::nullopt);
};

}  // namespace tessera::fetching
