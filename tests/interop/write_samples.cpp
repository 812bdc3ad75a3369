// Writes sample tables through export_roda and export_to_feather into the
// directory given as the only argument, and next to each pair of files an
// expectation (<name>.expect.json): column names, Arrow types, values (null
// where the reader must see a null), row count and metadata entries. The node
// script check.mjs reads the files with independent readers and compares.
//
// Expectation values: doubles and floats as JSON numbers (the float widened
// exactly), "Infinity"/"-Infinity" as texts; int64 and timestamps (ns) as
// decimal texts, since JavaScript numbers lose digits beyond 2^53; binary as
// lower-case hex; texts and booleans as themselves.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/export.hpp"

namespace {

using namespace tessera;
namespace fs = std::filesystem;

constexpr std::size_t kLargeRows = 100000;
constexpr double kInf = std::numeric_limits<double>::infinity();

Json number(double d) {
  if (std::isnan(d)) return nullptr;
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  return d;
}

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

// What a reader must see for `column`, one JSON value per row.
JsonList expected_values(const Column& column) {
  JsonList out;
  out.reserve(column.size());
  for (std::size_t row = 0; row < column.size(); ++row) {
    switch (column.dtype()) {
      case DType::float64: out.emplace_back(number(column.f64()[row])); break;
      case DType::float32: out.emplace_back(number(static_cast<double>(column.f32()[row]))); break;
      case DType::int64: out.emplace_back(std::to_string(column.i64()[row])); break;
      case DType::boolean: out.emplace_back(column.bools()[row] != 0); break;
      case DType::timestamp: {
        const Timestamp t = column.timestamps()[row];
        out.emplace_back(t.is_nat() ? Json() : Json(std::to_string(t.ns)));
        break;
      }
      case DType::string: {
        const auto text = column.strings().get(row);
        out.emplace_back(text ? Json(*text) : Json());
        break;
      }
      case DType::binary: {
        const auto& bytes = column.binaries()[row];
        out.emplace_back(bytes ? Json(hex(*bytes)) : Json());
        break;
      }
    }
  }
  return out;
}

// The Arrow type each column kind must arrive as.
std::string arrow_type(DType kind) {
  switch (kind) {
    case DType::float64: return "double";
    case DType::float32: return "float";
    case DType::int64: return "int64";
    case DType::boolean: return "bool";
    case DType::timestamp: return "timestamp[ns]";
    case DType::string: return "string";
    case DType::binary: return "binary";
  }
  return "?";
}

void write_case(const fs::path& dir, const std::string& name, const Table& table, const JsonObject& metadata) {
  export_::export_roda(table, dir / (name + ".parquet"), metadata);
  export_::export_to_feather(table, dir / (name + ".feather"), metadata);

  // Columns, types and values follow from the source table alone. The metadata
  // entries are to_roda's (their content is pinned by the export unit tests):
  // here they must come back from the files unchanged.
  JsonList columns;
  auto add = [&](const std::string& column_name, const Column& column) {
    columns.push_back(Json::object(
        {{"name", column_name}, {"type", arrow_type(column.dtype())}, {"values", expected_values(column)}}));
  };
  for (std::size_t i = 0; i < table.num_columns(); ++i) add(table.column_names()[i], table.column_at(i));
  if (!table.has_default_index()) add(table.index_name().empty() ? "index" : table.index_name(), *table.index());
  JsonList entries;
  const columnar::ArrowTable arrow = export_::to_roda(table, metadata);
  for (const auto& [key, value] : arrow.metadata()) {
    entries.push_back(Json::list({key, value}));
  }

  const Json expectation = Json::object(
      {{"name", name}, {"rows", table.num_rows()}, {"columns", std::move(columns)}, {"metadata", std::move(entries)}});
  std::ofstream(dir / (name + ".expect.json"), std::ios::binary) << expectation.dump() << '\n';
}

JsonObject caller_metadata(std::int64_t sampling_rate) {
  return {{"station_info", Json::list({Json::object({{"STATIONID", "12001"},
                                                     {"STATIONNAME", "\u5929\u6d25\u53f0"},
                                                     {"LONGITUDE", 117.2},
                                                     {"ALTITUDE", nullptr}})})},
          {"item_info", Json::list({Json::object({{"ITEMID", "3211"}, {"UNIT", "\u6beb\u7c73 \U0001F30F"}})})},
          {"sampling_rate", sampling_rate},
          {"export_time", "2024-05-01T08:30:12.123456"}};
}

Timestamp at(const char* text) { return parse_timestamp(text); }

// Every column kind, with missing values in every kind that can hold them.
Table every_type() {
  Table t;
  t.set_column("F64", Column(std::vector<double>{0.1, std::nan(""), -0.0, 1e300, -kInf, 5e-324}));
  t.set_column("F32", Column(std::vector<float>{1.5f, 0.1f, std::nanf(""), 3.4028235e38f, -1e-40f, 0.0f}));
  t.set_column("I64", Column(std::vector<std::int64_t>{INT64_MIN, -1, 0, 1, INT64_MAX, 9007199254740993}));
  t.set_column("FLAG", Column::booleans({1, 0, 0, 1, 1, 0}));
  t.set_column("TEXT", Column::strings({std::string("\u5f62\u53d8"), std::nullopt, std::string(""),
                                        std::string("a\"b\\c\n"), std::string("\U0001F30F"), std::string("12001")}));
  t.set_column("BLOB", Column(BinaryColumn{std::string("\x00\xff", 2), std::nullopt, std::string(""), std::string("ab"),
                                           std::nullopt, std::string("\x80")}));
  t.set_column("TIME",
               Column(std::vector<Timestamp>{at("2024-01-01 00:00:00"), Timestamp::NaT(), at("1970-01-01 00:00:00"),
                                             at("1900-02-28 23:59:59.999999999"), at("2262-04-11 23:47:16.854775807"),
                                             at("2024-02-29 12:00:00.5")}));
  return t;
}

// Every nullable column null on every row: no statistics, no dictionary entries.
Table all_null() {
  constexpr std::size_t kRows = 3;
  Table t;
  for (DType kind : {DType::float64, DType::float32, DType::timestamp, DType::string, DType::binary}) {
    t.set_column(std::string("NULL_") + std::string(dtype_name(kind)), Column::nulls(kind, kRows));
  }
  return t;
}

// A sample-form observation table: STARTDATE index, float32 OBSVALUE, identifiers as texts.
Table sample_form(std::size_t rows) {
  std::vector<float> values(rows);
  std::vector<Timestamp> times(rows);
  std::vector<std::optional<std::string>> stations(rows), points(rows), items(rows);
  const Timestamp start = at("2024-01-01 00:00:00");
  for (std::size_t i = 0; i < rows; ++i) {
    values[i] = i % 97 == 0 ? std::nanf("") : static_cast<float>(std::sin(static_cast<double>(i) * 1e-3) * 1000.0);
    times[i] = start + Duration::seconds(static_cast<std::int64_t>(i));
    stations[i] = i < rows / 2 ? "12001" : "12002";
    points[i] = std::to_string(1 + i % 4);
    items[i] = "3211";
  }
  Table t;
  t.set_column("OBSVALUE", Column(std::move(values)));
  t.set_column("STATIONID", Column::strings(stations));
  t.set_column("POINTID", Column::strings(points));
  t.set_column("ITEMID", Column::strings(items));
  t.set_index_labels(Column(std::move(times)), "STARTDATE");
  return t;
}

// Texts as row labels.
Table string_index() {
  Table t;
  t.set_column("OBSVALUE", Column(std::vector<double>{1.0, 2.0, std::nan("")}));
  t.set_index_labels(Column::strings({std::string("\u6c34\u4f4d"), std::nullopt, std::string("rain")}), "ITEMNAME");
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  try {
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    write_case(dir, "every_type", every_type(), caller_metadata(60));
    write_case(dir, "all_null", all_null(), {});
    write_case(dir, "empty", sample_form(0), caller_metadata(1));
    write_case(dir, "string_index", string_index(), {{"format_version", "2.0"}, {"note", "\u5907\u6ce8"}});
    write_case(dir, "sample_form", sample_form(kLargeRows), caller_metadata(1));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "write_samples: %s\n", e.what());
    return 1;
  }
  return 0;
}
