// Readable text of a table, in the layout data-frame users know: column names
// over right-aligned values, the index on the left (its name on a line of its
// own), head and tail around "..." for long tables.

#include <algorithm>
#include <ostream>

#include "tessera/core/table.hpp"
#include "tessera/core/text.hpp"

namespace tessera {

namespace {

// Widths count code points through utf8_length, not bytes, so multibyte names line up; text as
// wide as or wider than `width` is appended without padding.
void pad_left(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t len = utf8_length(text);
  if (len < width) out.append(width - len, ' ');
  out.append(text);
}

void pad_right(std::string& out, std::string_view text, std::size_t width) {
  out.append(text);
  const std::size_t len = utf8_length(text);
  if (len < width) out.append(width - len, ' ');
}

}  // namespace

std::string Table::to_string(std::size_t max_rows) const {
  std::string out;
  // With no columns or no rows there is no grid; the text lists the column names, the row count
  // and the index name if there is one.
  if (columns_.empty() || rows_ == 0) {
    out += "Empty table\nColumns: [";
    for (std::size_t i = 0; i < names_.size(); ++i) out += (i ? ", " : "") + names_[i];
    out += "]\nIndex: " + std::to_string(rows_) + " rows";
    if (!index_name_.empty()) out += " (" + index_name_ + ")";
    return out;
  }

  // Rows shown: all, or head and tail with a gap marker (SIZE_MAX) between.
  std::vector<std::size_t> shown;
  // With max_rows below 2 there is no room for a head and a tail, so every row is shown; for
  // example, max_rows 5 on 100 rows gives rows 0..2, the gap marker, then rows 98 and 99.
  if (rows_ <= max_rows || max_rows < 2) {
    for (std::size_t r = 0; r < rows_; ++r) shown.push_back(r);
  } else {
    const std::size_t head = (max_rows + 1) / 2;
    const std::size_t tail = max_rows / 2;
    for (std::size_t r = 0; r < head; ++r) shown.push_back(r);
    shown.push_back(SIZE_MAX);
    for (std::size_t r = rows_ - tail; r < rows_; ++r) shown.push_back(r);
  }

  const Column index = index_column();
  // Slot 0 holds the index text and slots 1.. hold the data columns, one entry per shown row, so
  // the gap row prints "..." in every column.
  std::vector<std::vector<std::string>> cells(columns_.size() + 1);
  for (std::size_t r : shown) {
    cells[0].push_back(r == SIZE_MAX ? "..." : index.text_at(r));
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      cells[c + 1].push_back(r == SIZE_MAX ? "..." : columns_[c].text_at(r));
    }
  }
  // Each width starts at its header (the index name or the column name) and grows to the widest
  // cell.
  std::vector<std::size_t> width(cells.size(), 0);
  width[0] = utf8_length(index_name_);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (c > 0) width[c] = utf8_length(names_[c - 1]);
    for (const auto& s : cells[c]) width[c] = std::max(width[c], utf8_length(s));
  }

  out.append(width[0], ' ');
  for (std::size_t c = 1; c < cells.size(); ++c) {
    out += "  ";
    pad_left(out, names_[c - 1], width[c]);
  }
  out += '\n';
  if (!index_name_.empty()) out += index_name_ + '\n';
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // Index cells are left-aligned and values right-aligned, with two spaces between columns.
    pad_right(out, cells[0][i], width[0]);
    for (std::size_t c = 1; c < cells.size(); ++c) {
      out += "  ";
      pad_left(out, cells[c][i], width[c]);
    }
    out += '\n';
  }
  if (shown.size() != rows_) {
    out += "\n[" + std::to_string(rows_) + " rows x " + std::to_string(columns_.size()) + " columns]\n";
  }
  // The text ends with '\n' from the last row or the footer; dropping it leaves no trailing
  // newline.
  out.pop_back();
  return out;
}

// Called with no arguments, to_string uses its default row limit.
std::ostream& operator<<(std::ostream& os, const Table& table) { return os << table.to_string(); }

}  // namespace tessera
