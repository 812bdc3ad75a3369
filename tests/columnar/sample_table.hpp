/*
 * Builds an n-row table with one column per TypeId plus schema metadata, and converts any cell to
 * the bytes a decoded file should hold. Nulls fall at different row periods per column, so rows
 * mix null and present values across columns.
 */
#pragma once
// A small ArrowTable with every type, nulls scattered at different periods,
// NaN as a value, a required column and schema metadata; and the bytes a
// reader should find for each cell.

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessera/columnar.hpp"

namespace columnar_test {

using tessera::columnar::ArrowColumn;
using tessera::columnar::ArrowTable;
using tessera::columnar::Field;
using tessera::columnar::TypeId;

inline ArrowTable sample_table(std::size_t n) {
  std::vector<float> f32(n);
  std::vector<double> f64(n);
  std::vector<std::int32_t> i32(n);
  std::vector<std::int64_t> i64(n), ts(n);
  // Validity bytes: 1 marks a present row; rows with k % 3 == 1, k % 5 == 2 or k % 7 == 4 are null
  // in the columns using that mask.
  std::vector<std::uint8_t> flags(n), every3(n), every5(n), every7(n);
  std::vector<std::optional<std::string>> text(n), blob(n);
  for (std::size_t k = 0; k < n; ++k) {
    const auto i = static_cast<std::int64_t>(k);
    every3[k] = k % 3 != 1;
    every5[k] = k % 5 != 2;
    every7[k] = k % 7 != 4;
    // NaN is a value, independent of nulls: row 6 is present and NaN, while row 28 is both
    // NaN-eligible and null under every3.
    f32[k] = k % 11 == 6 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(k % 13) * 0.25f - 1.0f;
    f64[k] = static_cast<double>(i * i) / 7.0;
    i32[k] = static_cast<std::int32_t>(k % 17) - 8;
    i64[k] = (i - 20) * 1'000'000'007LL;
    // Three consecutive rows share each timestamp, which steps by 60'000'000'000 every three rows.
    ts[k] = 1'704'067'200'000'000'000LL + (i / 3) * 60'000'000'000LL;
    flags[k] = k % 4 == 1;
    // Text and binary nulls come from nullopt rather than a mask; texts alternate non-ASCII and
    // ASCII.
    if (every5[k]) text[k] = k % 2 ? "站点" + std::to_string(k % 6) : "P" + std::to_string(k % 4);
    // Each blob starts with a zero byte, so its length must come from the size, not a terminator.
    if (every7[k]) blob[k] = std::string("\x00\xff", 2) + std::string(k % 5, 'b');
  }
  ArrowTable t;
  t.add_column({"OBSVALUE", TypeId::float32}, ArrowColumn::float32(f32, every3));
  t.add_column({"f64", TypeId::float64}, ArrowColumn::float64(f64, every7));
  t.add_column({"i32", TypeId::int32}, ArrowColumn::int32(i32, every5));
  // The only required column, with no validity.
  t.add_column({"i64", TypeId::int64, false}, ArrowColumn::int64(i64));
  t.add_column({"flag", TypeId::boolean}, ArrowColumn::boolean(flags, every3));
  t.add_column({"STATIONID", TypeId::utf8}, ArrowColumn::utf8(text));
  t.add_column({"blob", TypeId::binary}, ArrowColumn::binary(blob));
  t.add_column({"STARTDATE", TypeId::timestamp_ns}, ArrowColumn::timestamp_ns(ts, every7));
  t.set_metadata({{"format_name", "RODA"}, {"format_version", "1.0.0"}, {"station_info", "[{\"x\": \"\\u7ad9\"}]"}});
  return t;
}

/// The bytes of a cell as a reader sees them (little-endian value, one byte for booleans,
/// the bytes of texts); nullopt for nulls.
inline std::optional<std::string> cell(const ArrowColumn& c, std::int64_t row) {
  if (c.is_null(row)) return std::nullopt;
  const auto r = static_cast<std::size_t>(row);
  // Copies the value's in-memory bytes.
  auto raw = [](const auto& v) {
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
  };
  switch (c.type()) {
    case TypeId::float32: return raw(c.values<float>()[r]);
    case TypeId::float64: return raw(c.values<double>()[r]);
    case TypeId::int32: return raw(c.values<std::int32_t>()[r]);
    case TypeId::int64:
    case TypeId::timestamp_ns: return raw(c.values<std::int64_t>()[r]);
    // One byte, 0 or 1, rather than a bit.
    case TypeId::boolean: return std::string(1, c.bool_at(row) ? '\1' : '\0');
    case TypeId::utf8:
    case TypeId::binary: return std::string(c.string_at(row));
  }
  // Reached only for a TypeId outside the cases above.
  return std::nullopt;
}

}  // namespace columnar_test
