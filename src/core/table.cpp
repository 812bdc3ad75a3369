/*
 * Implements a column table: named columns of one length plus an optional index column, with row
 * selection, sorting, grouping and concatenation. Sorting and grouping first turn each key column
 * into OrderKeys, unsigned 64-bit keys whose order and equality follow the values, with missing
 * values flagged apart. The comparison code is therefore the same for every column kind. Grouping
 * also numbers the keys densely and packs them into one composite code per row. rows_ is the
 * length every column and the index must share. A table with neither columns nor index takes its
 * length from the first one added.
 */
#include "tessera/core/table.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "tessera/core/errors.hpp"

namespace tessera {

namespace {

/// Order- and equality-preserving 64-bit keys of a column's values, with a
/// flag per missing value. Comparing keys compares values; equal keys mean
/// equal values (-0.0 and 0.0 meet, as they compare equal).
struct OrderKeys {
  std::vector<std::uint64_t> key;
  std::vector<std::uint8_t> missing;  // empty when nothing is missing
};

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// Flipping the sign bit maps INT64_MIN..INT64_MAX onto 0..UINT64_MAX in order: -1 becomes
// 0x7FFF...F and 0 becomes 0x8000...0, so -1 sorts before 0.
std::uint64_t order_bits(std::int64_t v) noexcept { return static_cast<std::uint64_t>(v) ^ kSignBit; }

std::uint64_t order_bits(double v) noexcept {
  if (v == 0.0) v = 0.0;  // fold -0.0
  const auto bits = std::bit_cast<std::uint64_t>(v);
  // Negative values have every bit flipped, so a larger magnitude gives a smaller key. Positive
  // values get the sign bit set, which puts them above every negative. For example, -1.0
  // (0xBFF0...) becomes 0x400F..., below 1.0's 0xBFF0....
  return (bits & kSignBit) ? ~bits : bits | kSignBit;
}

OrderKeys order_keys(const Column& column) {
  OrderKeys out;
  const std::size_t n = column.size();
  out.key.resize(n);
  auto mark_missing = [&](std::size_t i) {
    // The flag vector is allocated only at the first missing value. A column without gaps
    // therefore keeps it empty, and is_missing stays one check.
    if (out.missing.empty()) out.missing.assign(n, 0);
    out.missing[i] = 1;
  };
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // Floats widen to double exactly, so both float kinds share the double keys. A NaN counts
        // as missing, and its key slot stays 0.
        if constexpr (std::is_same_v<V, std::vector<double>> || std::is_same_v<V, std::vector<float>>) {
          for (std::size_t i = 0; i < n; ++i) {
            if (std::isnan(v[i])) mark_missing(i);
            else
              out.key[i] = order_bits(static_cast<double>(v[i]));
          }
        } else if constexpr (std::is_same_v<V, std::vector<std::int64_t>>) {
          for (std::size_t i = 0; i < n; ++i) out.key[i] = order_bits(v[i]);
        } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
          // Booleans key as 0 and 1, so false sorts before true.
          for (std::size_t i = 0; i < n; ++i) out.key[i] = v[i] ? 1 : 0;
        } else if constexpr (std::is_same_v<V, std::vector<Timestamp>>) {
          for (std::size_t i = 0; i < n; ++i) {
            // A NaT timestamp counts as missing; the others key by their nanoseconds, like int64.
            if (v[i].is_nat()) mark_missing(i);
            else
              out.key[i] = order_bits(v[i].ns);
          }
        } else if constexpr (std::is_same_v<V, StringColumn>) {
          // Keys are the ranks dictionary_ranks gives each code; a negative code marks a missing
          // entry.
          const auto rank = v.dictionary_ranks();
          const auto codes = v.codes();
          for (std::size_t i = 0; i < n; ++i) {
            if (codes[i] < 0) mark_missing(i);
            else
              out.key[i] = static_cast<std::uint64_t>(rank[static_cast<std::size_t>(codes[i])]);
          }
        } else {
          // Bytes: rank the distinct values once.
          std::vector<std::size_t> present;
          // An element that tests false counts as missing; the rest are collected for ranking.
          for (std::size_t i = 0; i < n; ++i) {
            if (!v[i]) mark_missing(i);
            else
              present.push_back(i);
          }
          // Sorting the present rows by value and raising the rank only where a value differs from
          // the previous one gives equal values equal keys. For the values "b","a","b", rows 0, 1
          // and 2 get keys 1, 0 and 1.
          std::stable_sort(present.begin(), present.end(), [&](std::size_t a, std::size_t b) { return *v[a] < *v[b]; });
          std::uint64_t rank = 0;
          for (std::size_t j = 0; j < present.size(); ++j) {
            if (j > 0 && *v[present[j]] != *v[present[j - 1]]) ++rank;
            out.key[present[j]] = rank;
          }
        }
      },
      column.storage());
  return out;
}

// An empty flag vector means no row is missing.
bool is_missing(const OrderKeys& k, std::size_t row) noexcept { return !k.missing.empty() && k.missing[row]; }

/// Largest key range (or product of key cardinalities) looked up in a flat
/// table rather than a hash map: 4 MiB of ids at most.
constexpr std::uint64_t kFlatIdLimit = std::uint64_t{1} << 20;

/// Numbers the distinct present keys of `k` in order of first appearance into
/// `ids` (UINT32_MAX where missing) and returns how many there are. Keys of a
/// small range (text codes, small integers) are looked up in a flat table.
std::size_t dense_ids(const OrderKeys& k, std::vector<std::uint32_t>& ids) {
  const std::size_t n = ids.size();
  // lo and hi span only present keys. If every row is missing, lo stays above hi, and the hash
  // path runs, marking every row and returning 0.
  std::uint64_t lo = UINT64_MAX;
  std::uint64_t hi = 0;
  for (std::size_t r = 0; r < n; ++r) {
    if (is_missing(k, r)) continue;
    lo = std::min(lo, k.key[r]);
    hi = std::max(hi, k.key[r]);
  }
  std::uint32_t next = 0;
  // Keys within a narrow span, such as ranks 0..999, use a table indexed by key minus lo. The test
  // keeps it under 2^20 slots, and lo <= hi rules out wraparound in hi - lo.
  if (lo <= hi && hi - lo < kFlatIdLimit) {
    std::vector<std::uint32_t> flat(hi - lo + 1, UINT32_MAX);
    for (std::size_t r = 0; r < n; ++r) {
      if (is_missing(k, r)) {
        ids[r] = UINT32_MAX;
        continue;
      }
      std::uint32_t& slot = flat[k.key[r] - lo];
      // The first appearance of a key claims the next id, so ids follow row order: keys 7,3,7 get
      // 0,1,0.
      if (slot == UINT32_MAX) slot = next++;
      ids[r] = slot;
    }
    return next;
  }
  std::unordered_map<std::uint64_t, std::uint32_t> seen;
  for (std::size_t r = 0; r < n; ++r) {
    if (is_missing(k, r)) {
      ids[r] = UINT32_MAX;
      continue;
    }
    // The id argument is evaluated before insertion, so an unseen key gets the map's old size as
    // its id, while a seen key keeps the id it already has.
    ids[r] = seen.try_emplace(k.key[r], static_cast<std::uint32_t>(seen.size())).first->second;
  }
  return seen.size();
}

std::vector<std::size_t> iota_rows(std::size_t n) {
  std::vector<std::size_t> rows(n);
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  return rows;
}

/// Kind two columns meet in when concatenated.
DType common_kind(DType a, DType b, const std::string& name) {
  // Equal kinds stay as they are. Any mix of float64, float32 and int64 widens to float64; int64
  // with float32, for example, gives float64. Any other mix throws.
  if (a == b) return a;
  auto numeric = [](DType k) { return k == DType::float64 || k == DType::float32 || k == DType::int64; };
  if (numeric(a) && numeric(b)) return DType::float64;
  throw TypeError("cannot concatenate column '" + name + "' of kinds " + std::string(dtype_name(a)) + " and " +
                  std::string(dtype_name(b)));
}

Column converted(const Column& c, DType kind) {
  if (c.dtype() == kind) return c;
  // float64 is the only conversion target; asking for any other differing kind throws.
  if (kind == DType::float64) return c.to_float64();
  throw TypeError("cannot convert a " + std::string(dtype_name(c.dtype())) + " column to " +
                  std::string(dtype_name(kind)));
}

/// Kind a column must take to hold missing values.
DType nullable_kind(DType kind, const std::string& name) {
  // int64 widens to float64 to take missing values; bool cannot and throws; other kinds are kept.
  if (kind == DType::int64) return DType::float64;
  if (kind == DType::boolean) throw TypeError("bool column '" + name + "' cannot take missing values");
  return kind;
}

}  // namespace

// --- columns -----------------------------------------------------------------

std::optional<std::size_t> Table::column_position(std::string_view name) const noexcept {
  // A linear scan in column order. insert_column and rename_column refuse duplicate names, so the
  // first match is the only one.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return i;
  }
  return std::nullopt;
}

bool Table::has_column(std::string_view name) const noexcept { return column_position(name).has_value(); }

const Column& Table::column(std::string_view name) const {
  if (auto p = column_position(name)) return columns_[*p];
  throw KeyError::missing_column(std::string(name));
}

Column& Table::column(std::string_view name) {
  if (auto p = column_position(name)) return columns_[*p];
  throw KeyError::missing_column(std::string(name));
}

const Column& Table::column_at(std::size_t position) const {
  if (position >= columns_.size()) {
    throw ValueError("column position " + std::to_string(position) + " out of range for " +
                     std::to_string(columns_.size()) + " columns");
  }
  return columns_[position];
}

// Reuses the const bounds check; casting constness away is valid here because *this is not const.
Column& Table::column_at(std::size_t position) { return const_cast<Column&>(std::as_const(*this).column_at(position)); }

void Table::check_length(const Column& c, std::string_view name) const {
  // A table with neither columns nor index has no length yet, so any first column is accepted and
  // sets rows_.
  const bool shapeless = columns_.empty() && !index_;
  if (!shapeless && c.size() != rows_) {
    throw ValueError("column '" + std::string(name) + "' has " + std::to_string(c.size()) + " rows, the table " +
                     std::to_string(rows_));
  }
}

Table::Table(std::initializer_list<std::pair<std::string, Column>> columns) {
  // Inserting one column at a time lets the first column fix the length, while each later one is
  // checked and rejected on a duplicate name.
  for (const auto& [name, column] : columns) insert_column(columns_.size(), name, column);
}

void Table::set_column(std::string name, Column column) {
  if (auto p = column_position(name)) {
    // Replacing a column never changes the row count. The existing column makes the table
    // non-shapeless, so a different length always throws.
    if (column.size() != rows_) check_length(column, name);
    columns_[*p] = std::move(column);
    return;
  }
  insert_column(columns_.size(), std::move(name), std::move(column));
}

void Table::insert_column(std::size_t position, std::string name, Column column) {
  if (has_column(name)) throw ValueError("column '" + name + "' exists already");
  // position may equal the column count, which appends the column.
  if (position > columns_.size()) throw ValueError("column position " + std::to_string(position) + " out of range");
  check_length(column, name);
  // This changes rows_ only for a shapeless table; otherwise check_length has already required
  // equal lengths.
  rows_ = column.size();
  names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(position), std::move(name));
  columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(position), std::move(column));
}

Column Table::remove_column(std::string_view name) {
  auto p = column_position(name);
  if (!p) throw KeyError::missing_column(std::string(name));
  // rows_ is kept, so removing the last column leaves the row count in place.
  Column c = std::move(columns_[*p]);
  names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(*p));
  columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(*p));
  return c;
}

void Table::rename_column(std::string_view from, std::string to) {
  auto p = column_position(from);
  if (!p) throw KeyError::missing_column(std::string(from));
  // Renaming a column to its own name does nothing rather than raise a duplicate error, but the
  // source must still exist.
  if (from == to) return;
  if (has_column(to)) throw ValueError("column '" + to + "' exists already");
  names_[*p] = std::move(to);
}

void Table::move_column(std::string_view name, std::size_t position) {
  auto p = column_position(name);
  if (!p) throw KeyError::missing_column(std::string(name));
  // position must name an existing slot. After the erase, the highest slot equals the shorter size
  // and appends, so moving a to 2 in a,b,c gives b,c,a.
  if (position >= columns_.size()) throw ValueError("column position " + std::to_string(position) + " out of range");
  std::string n = std::move(names_[*p]);
  Column c = std::move(columns_[*p]);
  names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(*p));
  columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(*p));
  names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(position), std::move(n));
  columns_.insert(columns_.begin() + static_cast<std::ptrdiff_t>(position), std::move(c));
}

// --- index ---------------------------------------------------------------------

Column Table::index_column() const {
  // Without labels, the index is the row positions 0..rows_-1 as an int64 column, built anew on
  // each call.
  if (index_) return *index_;
  std::vector<std::int64_t> pos(rows_);
  std::iota(pos.begin(), pos.end(), std::int64_t{0});
  return Column(std::move(pos));
}

void Table::set_index_labels(Column labels, std::string name) {
  // Labels must match the row count unless the table is shapeless, in which case they set it.
  if (labels.size() != rows_ && !(columns_.empty() && !index_)) {
    throw ValueError("index of " + std::to_string(labels.size()) + " labels for a table of " + std::to_string(rows_) +
                     " rows");
  }
  rows_ = labels.size();
  index_ = std::move(labels);
  index_name_ = std::move(name);
}

void Table::set_index(std::string_view name) {
  // The name is copied first because name may view the string in names_ that remove_column erases.
  // An unknown name throws before the current index is touched.
  std::string n(name);
  Column c = remove_column(name);
  index_ = std::move(c);
  index_name_ = std::move(n);
}

void Table::reset_index(bool drop) {
  if (!drop) {
    // An unnamed index comes back as column "index". If that name is taken, insert_column throws
    // and the index stays.
    std::string name = index_name_.empty() ? "index" : index_name_;
    insert_column(0, std::move(name), index_column());
  }
  index_.reset();
  index_name_.clear();
}

const std::vector<Timestamp>& Table::time_index() const {
  if (!index_ || index_->dtype() != DType::timestamp) {
    throw TypeError("the table's index is not timestamps");
  }
  return index_->timestamps();
}

// --- row selection ----------------------------------------------------------------

Table Table::take(std::span<const std::size_t> rows) const {
  Table out;
  out.names_ = names_;
  out.columns_.reserve(columns_.size());
  // Each column and the index gather their rows through Column::take; positions may repeat.
  for (const auto& c : columns_) out.columns_.push_back(c.take(rows));
  if (index_) out.index_ = index_->take(rows);
  else if (columns_.empty()) {
    // With neither columns nor index, no Column::take sees the positions, so they are checked
    // against rows_ here.
    for (std::size_t r : rows) {
      if (r >= rows_) throw ValueError("row position " + std::to_string(r) + " out of range");
    }
  }
  out.index_name_ = index_name_;
  // The new row count is the number of positions, repeats included.
  out.rows_ = rows.size();
  return out;
}

Table Table::filter(std::span<const std::uint8_t> mask) const {
  if (mask.size() != rows_) {
    throw ValueError("mask of " + std::to_string(mask.size()) + " values for a table of " + std::to_string(rows_) +
                     " rows");
  }
  std::vector<std::size_t> rows;
  rows.reserve(rows_);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i]) rows.push_back(i);
  }
  return take(rows);
}

Table Table::slice(std::size_t first, std::size_t count) const {
  // Both ends are clamped: a start past the end gives an empty table, and count is cut to the rows
  // left. With 10 rows, slice(8, 5) takes rows 8 and 9.
  first = std::min(first, rows_);
  count = std::min(count, rows_ - first);
  std::vector<std::size_t> rows(count);
  std::iota(rows.begin(), rows.end(), first);
  return take(rows);
}

Table Table::select(const std::vector<std::string>& names) const {
  Table out;
  // Columns are copied in the given order. An unknown name throws KeyError, and a repeated name
  // throws from insert_column.
  for (const auto& n : names) out.insert_column(out.columns_.size(), n, column(n));
  // Set after the loop, so selecting no columns still keeps the row count.
  out.rows_ = rows_;
  out.index_ = index_;
  out.index_name_ = index_name_;
  return out;
}

// --- ordering and grouping ------------------------------------------------------------

const Column& Table::key_column(std::string_view key) const {
  if (key == kIndexKey) {
    // The index key names the index. With the default index this throws rather than building
    // positions.
    if (!index_) throw KeyError(std::string(key), "the table has the default index");
    return *index_;
  }
  return column(key);
}

std::vector<std::size_t> Table::sort_order(const std::vector<SortKey>& keys) const {
  std::vector<OrderKeys> k;
  std::vector<bool> asc;
  k.reserve(keys.size());
  for (const auto& key : keys) {
    if (key.column == kIndexKey && !index_) {
      continue;  // the default index is already in order
    }
    k.push_back(order_keys(key_column(key.column)));
    asc.push_back(key.ascending);
  }
  // Keys are compared in turn, and the first key on which the rows differ decides. Missing values
  // go last in either direction. Rows equal on every key compare equal, so stable_sort keeps their
  // original order.
  auto less = [&](std::size_t a, std::size_t b) {
    for (std::size_t j = 0; j < k.size(); ++j) {
      const bool ma = is_missing(k[j], a);
      const bool mb = is_missing(k[j], b);
      if (ma != mb) return mb;  // missing last, whatever the direction
      if (ma) continue;
      const std::uint64_t va = k[j].key[a];
      const std::uint64_t vb = k[j].key[b];
      if (va != vb) return asc[j] ? va < vb : va > vb;
    }
    return false;
  };
  std::vector<std::size_t> order = iota_rows(rows_);
  // Already ordered tables (the usual case for time series) cost one pass.
  if (std::is_sorted(order.begin(), order.end(), less)) return order;
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

Table Table::sort_by(const std::vector<SortKey>& keys) const {
  const auto order = sort_order(keys);
  return take(order);
}

Table Table::sort_by_index(bool ascending) const {
  if (!index_) {
    // With the default index, ascending is the current order and descending is a plain reversal: 3
    // rows give 2,1,0.
    if (ascending) return *this;
    std::vector<std::size_t> order(rows_);
    for (std::size_t i = 0; i < rows_; ++i) order[i] = rows_ - 1 - i;
    return take(order);
  }
  // A labelled index sorts through the key path, with missing labels last.
  return sort_by({SortKey{std::string(kIndexKey), ascending}});
}

Groups Table::group_by(const std::vector<std::string>& keys, bool sorted, bool drop_missing) const {
  if (keys.empty()) throw ValueError("group_by needs at least one key");
  std::vector<OrderKeys> k;
  k.reserve(keys.size());
  for (const auto& key : keys) k.push_back(order_keys(key_column(key)));

  // Dense id per key and row (missing: its own id), then one composite code per row.
  std::vector<std::vector<std::uint32_t>> dense(k.size());
  std::vector<std::uint64_t> cardinality(k.size());
  for (std::size_t j = 0; j < k.size(); ++j) {
    dense[j].resize(rows_);
    const std::size_t distinct = dense_ids(k[j], dense[j]);
    // Each key gets distinct+1 codes, the last of them for missing. A key with 3 distinct values
    // uses 0..3, with 3 meaning missing, so missing forms a group value of its own.
    cardinality[j] = distinct + 1;  // one slot for missing
    for (auto& d : dense[j]) {
      if (d == UINT32_MAX) d = static_cast<std::uint32_t>(distinct);
    }
  }

  std::vector<std::uint32_t> group_of(rows_);
  std::vector<std::size_t> first_row;
  std::vector<std::uint8_t> group_missing;
  {
    std::unordered_map<std::uint64_t, std::uint32_t> composite_ids;
    std::unordered_map<std::string, std::uint32_t> tuple_ids;  // when codes do not fit 64 bits
    bool fits = true;
    std::uint64_t product = 1;
    for (auto c : cardinality) {
      // The product of cardinalities bounds the composite code. If the product would overflow 64
      // bits, fits becomes false and rows are keyed by a byte string of their ids.
      if (product > UINT64_MAX / c) fits = false;
      else
        product *= c;
    }
    // Few key combinations (identifier columns): a flat table instead of a hash map.
    std::vector<std::uint32_t> flat_ids;
    // The flat table is used only when at most 2^20 key combinations are possible.
    if (fits && product <= kFlatIdLimit) flat_ids.assign(product, UINT32_MAX);
    for (std::size_t r = 0; r < rows_; ++r) {
      bool any_missing = false;
      for (std::size_t j = 0; j < k.size(); ++j) any_missing |= is_missing(k[j], r);
      std::uint32_t gid;
      const auto next = static_cast<std::uint32_t>(first_row.size());
      bool inserted;
      if (fits) {
        std::uint64_t code = 0;
        // A mixed-radix code: with cardinalities 3 and 5, ids (2,4) give 2*5+4 = 14. Each id tuple
        // gets its own code below the product of 15.
        for (std::size_t j = 0; j < k.size(); ++j) code = code * cardinality[j] + dense[j][r];
        if (!flat_ids.empty()) {
          std::uint32_t& slot = flat_ids[code];
          // A slot still at UINT32_MAX has not been seen, so the row opens a new group.
          inserted = slot == UINT32_MAX;
          if (inserted) slot = next;
          gid = slot;
        } else {
          auto res = composite_ids.try_emplace(code, next);
          gid = res.first->second;
          inserted = res.second;
        }
      } else {
        // Each id's 4 bytes go into the string, so equal id tuples give equal strings.
        std::string tuple(k.size() * sizeof(std::uint32_t), '\0');
        for (std::size_t j = 0; j < k.size(); ++j) std::memcpy(tuple.data() + j * 4, &dense[j][r], 4);
        auto res = tuple_ids.try_emplace(std::move(tuple), next);
        gid = res.first->second;
        inserted = res.second;
      }
      // A new group records its first row and whether any key was missing there; group ids follow
      // first appearance.
      if (inserted) {
        first_row.push_back(r);
        group_missing.push_back(any_missing ? 1 : 0);
      }
      group_of[r] = gid;
    }
  }

  // Group order: first appearance, or ascending keys with missing last.
  std::vector<std::size_t> order;
  for (std::size_t g = 0; g < first_row.size(); ++g) {
    // With drop_missing, a group with a missing value in any key is left out.
    if (!(drop_missing && group_missing[g])) order.push_back(g);
  }
  if (sorted) {
    // Groups compare by the keys of their first rows, since all rows of a group share the same
    // keys. The order is always ascending here, with missing last.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t ga, std::size_t gb) {
      const std::size_t a = first_row[ga];
      const std::size_t b = first_row[gb];
      for (std::size_t j = 0; j < k.size(); ++j) {
        const bool ma = is_missing(k[j], a);
        const bool mb = is_missing(k[j], b);
        if (ma != mb) return mb;
        if (ma) continue;
        if (k[j].key[a] != k[j].key[b]) return k[j].key[a] < k[j].key[b];
      }
      return false;
    });
  }
  // slot maps a group id to its output position; dropped groups keep SIZE_MAX, and their rows are
  // skipped below.
  std::vector<std::size_t> slot(first_row.size(), SIZE_MAX);
  for (std::size_t i = 0; i < order.size(); ++i) slot[order[i]] = i;

  Groups out;
  out.rows.resize(order.size());
  // Rows are visited in ascending order, so each group lists its rows in table order.
  for (std::size_t r = 0; r < rows_; ++r) {
    const std::size_t s = slot[group_of[r]];
    if (s != SIZE_MAX) out.rows[s].push_back(r);
  }
  std::vector<std::size_t> firsts(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) firsts[i] = first_row[order[i]];
  for (const auto& key : keys) {
    // Key columns take the first row of each output group. The index key is named after the index,
    // or "index" when the index has no name.
    const std::string name = key == kIndexKey ? (index_name_.empty() ? "index" : index_name_) : key;
    out.keys.set_column(name, key_column(key).take(firsts));
  }
  return out;
}

Table Table::concat(std::span<const Table> tables, bool ignore_index) {
  Table out;
  // No tables give an empty table with the default index.
  if (tables.empty()) return out;
  // Union of the columns in order of first appearance, with the kind they meet in.
  std::vector<std::string> names;
  std::vector<DType> kinds;
  std::vector<bool> needs_missing;
  for (const auto& t : tables) {
    for (std::size_t i = 0; i < t.names_.size(); ++i) {
      // A linear search keeps the columns in order of first appearance across the tables.
      auto it = std::find(names.begin(), names.end(), t.names_[i]);
      if (it == names.end()) {
        names.push_back(t.names_[i]);
        kinds.push_back(t.columns_[i].dtype());
        needs_missing.push_back(false);
      } else {
        const auto j = static_cast<std::size_t>(it - names.begin());
        kinds[j] = common_kind(kinds[j], t.columns_[i].dtype(), names[j]);
      }
    }
  }
  for (std::size_t j = 0; j < names.size(); ++j) {
    for (const auto& t : tables) {
      // Only a table that has rows and lacks the column needs missing values; a table of zero rows
      // without it forces nothing. An int64 column absent from a 3-row table becomes float64.
      if (!t.has_column(names[j]) && t.rows_ > 0) needs_missing[j] = true;
    }
    if (needs_missing[j]) kinds[j] = nullable_kind(kinds[j], names[j]);
  }
  std::size_t total = 0;
  for (const auto& t : tables) total += t.rows_;
  for (std::size_t j = 0; j < names.size(); ++j) {
    Column c = Column::empty(kinds[j]);
    for (const auto& t : tables) {
      // Tables that have the column append it converted to the common kind; the others append
      // t.rows_ missing values.
      if (auto p = t.column_position(names[j])) c.append(converted(t.columns_[*p], kinds[j]));
      else
        c.append(Column::nulls(kinds[j], t.rows_));
    }
    out.names_.push_back(names[j]);
    out.columns_.push_back(std::move(c));
  }
  out.rows_ = total;

  // The index is kept only when it is not ignored and every table has one of the first table's
  // kind. tables[0].index_ is dereferenced only after the first pass has seen it set. Otherwise
  // the result has the default index.
  bool keep_index = !ignore_index;
  for (const auto& t : tables) {
    keep_index = keep_index && t.index_ && t.index_->dtype() == tables[0].index_->dtype();
  }
  if (keep_index) {
    Column idx = Column::empty(tables[0].index_->dtype());
    for (const auto& t : tables) idx.append(*t.index_);
    out.index_ = std::move(idx);
    out.index_name_ = tables[0].index_name_;
    for (const auto& t : tables) {
      // The index name survives only when every table shares it.
      if (t.index_name_ != out.index_name_) out.index_name_.clear();
    }
  }
  return out;
}

bool Table::equals(const Table& other) const {
  // Equal names in order imply equal column counts, so the columns can then be compared pairwise.
  if (rows_ != other.rows_ || names_ != other.names_ || index_name_ != other.index_name_) return false;
  if (index_.has_value() != other.index_.has_value()) return false;
  if (index_ && !index_->equals(*other.index_)) return false;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].equals(other.columns_[i])) return false;
  }
  return true;
}

}  // namespace tessera
