// ArrowTable: conversion from tessera::Table and the column checks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessera/columnar.hpp"
#include "tessera/core.hpp"

namespace {

using namespace tessera;
using columnar::ArrowColumn;
using columnar::ArrowTable;
using columnar::Field;
using columnar::TypeId;

// The missing marker for double columns.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One column of every kind, each with a missing value in row 1 where the kind has one.
Table every_kind() {
  Table t;
  t.set_column("f64", Column(std::vector<double>{1.5, kNaN, -0.0}));
  t.set_column("f32", Column(std::vector<float>{2.5f, std::nanf(""), 3.0f}));
  t.set_column("i64", Column(std::vector<std::int64_t>{-1, 0, std::numeric_limits<std::int64_t>::max()}));
  t.set_column("flag", Column::booleans({1, 0, 1}));
  t.set_column("time",
               Column(std::vector<Timestamp>{Timestamp::from_date(2024, 1, 31), Timestamp::NaT(), Timestamp{-1}}));
  t.set_column("text", Column::strings({std::string("b"), std::nullopt, std::string("a")}));
  t.set_column("blob", Column(BinaryColumn{std::string("\0x", 2), std::nullopt, std::string()}));
  return t;
}

TEST(FromTable, EveryKindWithMissingValuesAsNulls) {
  const ArrowTable a = columnar::from_table(every_kind());
  ASSERT_EQ(a.num_rows(), 3);
  const std::vector<Field> expected = {{"f64", TypeId::float64, true},       {"f32", TypeId::float32, true},
                                       {"i64", TypeId::int64, true},         {"flag", TypeId::boolean, true},
                                       {"time", TypeId::timestamp_ns, true}, {"text", TypeId::utf8, true},
                                       {"blob", TypeId::binary, true}};
  EXPECT_EQ(a.fields(), expected);
  EXPECT_TRUE(a.metadata().empty());

  // Row 1 is null exactly where the kind can be missing; int64 and bool cannot.
  for (std::size_t c = 0; c < a.num_columns(); ++c) {
    // Columns 2 and 3 have no missing marker, so their row 1 holds an ordinary 0.
    const bool can_be_missing = c != 2 && c != 3;
    EXPECT_EQ(a.null_count(c), can_be_missing ? 1 : 0) << a.fields()[c].name;
    EXPECT_EQ(a.is_null(c, 1), can_be_missing) << a.fields()[c].name;
    EXPECT_FALSE(a.is_null(c, 0));
    EXPECT_FALSE(a.is_null(c, 2));
  }
  EXPECT_TRUE(std::signbit(a.column(0).values<double>()[2]));  // -0.0 is a value, not a null
  EXPECT_EQ(a.column(1).values<float>()[0], 2.5f);
  EXPECT_EQ(a.column(2).values<std::int64_t>()[2], std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(a.column(3).bool_at(0));
  EXPECT_FALSE(a.column(3).bool_at(1));
  EXPECT_EQ(a.column(4).values<std::int64_t>()[0], Timestamp::from_date(2024, 1, 31).ns);
  EXPECT_EQ(a.column(4).values<std::int64_t>()[2], -1);  // one nanosecond before 1970 is not NaT
  EXPECT_EQ(a.column(5).string_at(0), "b");
  EXPECT_EQ(a.column(5).string_at(2), "a");
  EXPECT_EQ(a.column(5).indices()[1], 0);  // null rows still index a valid entry
  EXPECT_EQ(a.column(6).string_at(0), std::string_view("\0x", 2));
  EXPECT_EQ(a.column(6).string_at(2), "");
  EXPECT_FALSE(a.is_null(6, 2));  // an empty byte string is a value
}

TEST(FromTable, TextColumnsKeepTheirDictionary) {
  Table t;
  StringColumn s;
  // k % 3 == 0 gives "11038", so row 0 and row 999 hold it and every other row holds "11001".
  for (int k = 0; k < 1000; ++k) s.push_back(k % 3 ? "11001" : "11038");
  t.set_column("STATIONID", Column(std::move(s)));
  const ArrowTable a = columnar::from_table(t);
  const ArrowColumn& c = a.column(0);
  EXPECT_EQ(c.dictionary_size(), 2u);
  // Entries appear in first-seen order, concatenated without separators: "11038" from row 0, then
  // "11001".
  EXPECT_EQ(c.dictionary_bytes(), "1103811001");
  EXPECT_EQ(c.string_at(999), "11038");
  EXPECT_TRUE(c.validity().empty());  // no nulls, no bitmap
}

TEST(FromTable, IndexBecomesTheLastColumnOnlyWhenAskedAndNotDefault) {
  Table t;
  t.set_column("OBSVALUE", Column(std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(columnar::from_table(t, true).num_columns(), 1u);  // default positions are not stored

  t.set_index_labels(Column(std::vector<Timestamp>{Timestamp::from_date(2024, 1, 1), Timestamp::NaT()}), "STARTDATE");
  // Passing false leaves out even a named index.
  EXPECT_EQ(columnar::from_table(t, false).num_columns(), 1u);
  const ArrowTable with = columnar::from_table(t, true);
  ASSERT_EQ(with.num_columns(), 2u);
  EXPECT_EQ(with.fields()[1], (Field{"STARTDATE", TypeId::timestamp_ns, true}));
  // A NaT index label becomes a null.
  EXPECT_TRUE(with.is_null(1, 1));

  t.set_index_labels(Column(std::vector<std::int64_t>{10, 20}));
  const ArrowTable unnamed = columnar::from_table(t, true);
  // An unnamed index takes the name "index".
  EXPECT_EQ(unnamed.fields()[1], (Field{"index", TypeId::int64, true}));
  EXPECT_EQ(unnamed.column(1).values<std::int64_t>()[1], 20);

  t.set_index_name("OBSVALUE");  // would give two columns of one name
  EXPECT_THROW(columnar::from_table(t, true), ValueError);
}

TEST(FromTable, EmptyTableKeepsItsColumns) {
  Table t;
  t.set_column("OBSVALUE", Column::empty(DType::float32));
  t.set_column("ITEMID", Column::empty(DType::string));
  const ArrowTable a = columnar::from_table(t);
  EXPECT_EQ(a.num_rows(), 0);
  ASSERT_EQ(a.num_columns(), 2u);
  EXPECT_EQ(a.fields()[1].type, TypeId::utf8);
}

TEST(ArrowTable, AddColumnRejectsInconsistentColumns) {
  ArrowTable a;
  const std::int32_t values[] = {1, 2, 3};
  const std::uint8_t valid[] = {1, 0, 1};
  // One zero validity byte out of three rows gives one null.
  a.add_column({"x", TypeId::int32}, ArrowColumn::int32(values, valid));
  EXPECT_EQ(a.null_count(0), 1);

  // Each rejection differs: a field type that disagrees with the column, a length unlike the
  // existing rows, nulls in a non-nullable field, and a validity length unlike the values.
  EXPECT_THROW(a.add_column({"y", TypeId::int64}, ArrowColumn::int32(values)), TypeError);
  EXPECT_THROW(a.add_column({"z", TypeId::int32}, ArrowColumn::int32(std::span(values, 2))), ValueError);
  EXPECT_THROW(a.add_column({"w", TypeId::int32, false}, ArrowColumn::int32(values, valid)), ValueError);
  EXPECT_THROW(ArrowColumn::int32(values, std::span(valid, 2)), ValueError);
  EXPECT_EQ(a.num_columns(), 1u);  // nothing half-added
}

}  // namespace
