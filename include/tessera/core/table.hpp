#pragma once
/// \file
/// `Table`: the one in-memory table of tessera. Named columns of equal length
/// and a row index: the default positions 0..n-1, or labels held in a column
/// (int64 labels, timestamps, texts) with an optional name such as STARTDATE.
///
/// The operations every module shares live here once: take, filter, stable
/// multi-key sort, group by, concatenate, set/reset index, print.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/core/column.hpp"
#include "tessera/visibility/core.hpp"

namespace tessera {

/// One key of a sort: a column name (or the index, see `Table::kIndexKey`) and a direction.
struct SortKey {
  std::string column;
  bool ascending = true;
};

class Table;

struct Groups;

/// A table of named, equally long columns with a row index. A value type.
class TESSERA_CORE_API Table {
public:
  /// Name that refers to the index in sort keys and group keys.
  static constexpr std::string_view kIndexKey = "\x01index";

  Table() = default;
  /// A table of the given columns in order, with the default index:
  /// `Table{{"OBSVALUE", Column({1.5, 2.5})}, {"ITEMID", Column::strings({"3211", "3212"})}}`.
  /// The columns are copied.
  /// \throws ValueError when two columns share a name or differ in length.
  Table(std::initializer_list<std::pair<std::string, Column>> columns);

  // --- shape and columns -------------------------------------------------

  std::size_t num_rows() const noexcept { return rows_; }
  std::size_t num_columns() const noexcept { return columns_.size(); }
  bool empty() const noexcept { return rows_ == 0; }
  const std::vector<std::string>& column_names() const noexcept { return names_; }
  bool has_column(std::string_view name) const noexcept;
  /// Position of a column, or nullopt.
  std::optional<std::size_t> column_position(std::string_view name) const noexcept;
  /// The column named `name`; throws KeyError naming it when absent.
  const Column& column(std::string_view name) const;
  Column& column(std::string_view name);
  /// The column at `position`; ValueError when out of range.
  const Column& column_at(std::size_t position) const;
  Column& column_at(std::size_t position);

  /// Appends a column, or replaces the column of the same name in place.
  /// The first column of an empty, column-less table sets the row count;
  /// otherwise the length must match (ValueError).
  void set_column(std::string name, Column column);
  /// Inserts a column at `position` (0..num_columns()); the name must be new (ValueError).
  void insert_column(std::size_t position, std::string name, Column column);
  /// Removes a column and returns it; KeyError when absent.
  Column remove_column(std::string_view name);
  /// Renames a column; KeyError when absent, ValueError when `to` exists already.
  void rename_column(std::string_view from, std::string to);
  /// Moves an existing column to `position`.
  void move_column(std::string_view name, std::size_t position);

  // --- index -------------------------------------------------------------

  /// True when the index is the default positions 0..n-1.
  bool has_default_index() const noexcept { return !index_.has_value(); }
  /// Index labels; nullopt for the default positions.
  const std::optional<Column>& index() const noexcept { return index_; }
  /// The index as a column: the labels, or int64 positions for the default index.
  Column index_column() const;
  /// Name of the index ("" when unnamed).
  const std::string& index_name() const noexcept { return index_name_; }
  void set_index_name(std::string name) { index_name_ = std::move(name); }
  /// Replaces the index by `labels` (length must match, ValueError) named `name`.
  void set_index_labels(Column labels, std::string name = {});
  /// Moves column `name` into the index (it leaves the columns); the index gets its name.
  void set_index(std::string_view name);
  /// Back to the default index. Unless `drop`, the old index becomes the first
  /// column, named after the index or "index" when unnamed.
  void reset_index(bool drop = false);
  /// Timestamps of a timestamp index; TypeError otherwise.
  const std::vector<Timestamp>& time_index() const;

  // --- row selection -----------------------------------------------------

  /// Rows at the given positions, index included.
  Table take(std::span<const std::size_t> rows) const;
  /// Rows whose mask byte is non-zero, index included. Mask length must match.
  Table filter(std::span<const std::uint8_t> mask) const;
  /// Rows [first, first + count), clamped to the table.
  Table slice(std::size_t first, std::size_t count) const;
  /// A copy with only the named columns, in the given order (KeyError for unknown names).
  Table select(const std::vector<std::string>& names) const;

  // --- ordering and grouping ----------------------------------------------

  /// Row order of a stable sort by `keys`; missing values go last whatever
  /// the direction. Texts compare by code point.
  std::vector<std::size_t> sort_order(const std::vector<SortKey>& keys) const;
  /// The table stably sorted by `keys` (see `sort_order`).
  Table sort_by(const std::vector<SortKey>& keys) const;
  /// The table stably sorted by its index labels.
  Table sort_by_index(bool ascending = true) const;
  /// Groups of rows with equal key values. `sorted`: groups in ascending key
  /// order; otherwise in order of first appearance. Rows with a missing key
  /// are left out when `drop_missing`.
  Groups group_by(const std::vector<std::string>& keys, bool sorted = true, bool drop_missing = true) const;

  /// Rows of several tables one after the other. Columns are the union in order
  /// of first appearance; a column a table lacks is missing there (int64 becomes
  /// float64 to hold NaN; a bool column cannot take missing values: TypeError).
  /// int64 and float columns meet as float64; other differing kinds: TypeError.
  /// The index is kept when every table has one of the same kind; otherwise
  /// (or with `ignore_index`) it becomes the default.
  static Table concat(std::span<const Table> tables, bool ignore_index = false);

  // --- comparison and printing ---------------------------------------------

  /// Same shape, names, kinds, index and values (missing equal to missing).
  bool equals(const Table& other) const;
  /// A readable text of the table: header, index and at most `max_rows` rows
  /// (head and tail around "...").
  std::string to_string(std::size_t max_rows = 20) const;

private:
  void check_length(const Column& c, std::string_view name) const;
  const Column& key_column(std::string_view key) const;

  std::vector<std::string> names_;
  std::vector<Column> columns_;
  std::optional<Column> index_;
  std::string index_name_;
  std::size_t rows_ = 0;
};

/// Result of `Table::group_by`: one row of key values per group and the row
/// positions of each group, ascending.
struct Groups {
  /// The key columns (default index), one row per group, in group order.
  Table keys;
  /// Row positions of each group in the grouped table.
  std::vector<std::vector<std::size_t>> rows;

  std::size_t size() const noexcept { return rows.size(); }
};

/// Prints `table.to_string()`, so a failing test shows the table.
TESSERA_CORE_API std::ostream& operator<<(std::ostream& os, const Table& table);

}  // namespace tessera
