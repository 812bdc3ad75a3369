/*
 * Exercises the columnar Table and Column types. It covers dictionary-encoded string columns,
 * column kinds inferred from braced lists, row selection that carries the index along, takes with
 * missing rows that widen kinds, stable multi-key sorting with missing values last, grouping,
 * concatenation with kind widening, index handling and text rendering. Most tests start from
 * sample(): six rows with a missing station, a NaN value and both signed zeros, so the
 * missing-value and zero rules show up in each operation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tessera/core.hpp"

using tessera::Column;
using tessera::DType;
using tessera::NaT;
using tessera::SortKey;
using tessera::StringColumn;
using tessera::Table;
using tessera::Timestamp;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shorthand for a string column in which nullopt marks a missing entry.
Column texts(std::vector<std::optional<std::string>> v) { return Column::strings(v); }

// Renders each cell with text_at, which is how missing values show up as "None", "NaN" or "NaT" in
// the expectations.
std::vector<std::string> text_values(const Column& c) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < c.size(); ++i) out.push_back(c.text_at(i));
  return out;
}

/// STATIONID, ITEMID, VALUE with a few duplicates and missing values.
Table sample() {
  Table t;
  // Row 3 has no station, row 1 has a NaN value, and rows 4 and 5 hold -0.0 and 0.0. The sort and
  // group expectations below depend on these positions.
  t.set_column("STATIONID", texts({"b", "a", "b", std::nullopt, "a", "b"}));
  t.set_column("ITEMID", texts({"2", "1", "1", "1", "1", "2"}));
  t.set_column("VALUE", Column(std::vector<double>{1.0, kNaN, 3.0, 4.0, -0.0, 0.0}));
  return t;
}

}  // namespace

TEST(StringColumn, InternsEachTextOnceAcrossCopiesAndMoves) {
  StringColumn s;
  // Enough short texts to force the dictionary to grow and move its strings.
  for (int i = 0; i < 200; ++i) s.push_back(std::to_string(i % 50));
  // 200 pushes of 50 distinct texts give 50 dictionary entries. Equal texts share a code, so rows
  // 0 and 50, both "0", have the same code.
  EXPECT_EQ(s.dictionary().size(), 50u);
  EXPECT_EQ(s.codes()[0], s.codes()[50]);
  // The copy and the moved-to column must each keep a working dictionary: an existing text adds no
  // entry, a new text adds exactly one, and find still resolves codes.
  StringColumn copy = s;
  StringColumn moved = std::move(s);
  for (StringColumn* c : {&copy, &moved}) {
    c->push_back("7");
    c->push_back("new");
    EXPECT_EQ(c->dictionary().size(), 51u);
    EXPECT_EQ(c->get(c->size() - 2), "7");
    // "49" was first pushed at i = 49, and its code is 49, so codes follow first appearance here.
    // An unknown text gives kNull.
    EXPECT_EQ(c->find("49"), 49);
    EXPECT_EQ(c->find("nope"), StringColumn::kNull);
  }
}

TEST(Column, BracedListsGiveTheKindTheirValuesSuggest) {
  const Column fractions({1.5, 2.0});
  EXPECT_EQ(fractions.dtype(), DType::float64);
  EXPECT_EQ(fractions.f64(), (std::vector<double>{1.5, 2.0}));
  // Mixing a whole number with a fraction gives float64, while whole numbers alone give int64.
  EXPECT_EQ(Column({1, 2.5}).dtype(), DType::float64);
  const Column whole({7, -8});
  EXPECT_EQ(whole.dtype(), DType::int64);
  EXPECT_EQ(whole.i64(), (std::vector<std::int64_t>{7, -8}));
  EXPECT_EQ(Column({Timestamp{5}}).dtype(), DType::timestamp);
  const Column names = Column::strings({"a", std::nullopt, "b"});
  EXPECT_EQ(text_values(names), (std::vector<std::string>{"a", "None", "b"}));
}

TEST(Table, BuiltFromNamedColumnsInBraces) {
  // Column order follows the braces, and a new table has a default positional index. Duplicate
  // names or columns of different lengths throw ValueError.
  const Table t{{"OBSVALUE", Column({1.5, 2.5})}, {"ITEMID", Column::strings({"3211", "3212"})}};
  EXPECT_EQ(t.column_names(), (std::vector<std::string>{"OBSVALUE", "ITEMID"}));
  EXPECT_EQ(t.num_rows(), 2u);
  EXPECT_TRUE(t.has_default_index());
  EXPECT_THROW((Table{{"A", Column({1.0})}, {"A", Column({2.0})}}), tessera::ValueError);
  EXPECT_THROW((Table{{"A", Column({1.0})}, {"B", Column({2.0, 3.0})}}), tessera::ValueError);
}

TEST(Table, ColumnsAndShapeErrors) {
  Table t = sample();
  EXPECT_EQ(t.num_rows(), 6u);
  // A new column must match the table's six rows.
  EXPECT_THROW(t.set_column("X", Column(std::vector<double>{1.0})), tessera::ValueError);
  // KeyError carries the missing name both in key() and in the message text.
  try {
    (void)t.column("NOPE");
    FAIL();
  } catch (const tessera::KeyError& e) {
    EXPECT_EQ(e.key(), "NOPE");
    EXPECT_NE(std::string(e.what()).find("NOPE"), std::string::npos);
  }
  // Renaming onto a name that already exists is refused instead of replacing that column.
  EXPECT_THROW(t.rename_column("VALUE", "ITEMID"), tessera::ValueError);
  // Moving VALUE to position 0 shifts the other columns right and keeps their order.
  t.move_column("VALUE", 0);
  EXPECT_EQ(t.column_names(), (std::vector<std::string>{"VALUE", "STATIONID", "ITEMID"}));
  // Asking a float column for timestamps is a kind mismatch, reported as TypeError.
  EXPECT_THROW(t.column("VALUE").timestamps(), tessera::TypeError);
  EXPECT_EQ(t.column("STATIONID").null_count(), 1u);
  // NaN counts as a null in the float column, and the missing station counts as one in the string
  // column.
  EXPECT_EQ(t.column("VALUE").null_count(), 1u);
}

TEST(Table, TakeFilterSliceCarryTheIndex) {
  Table t = sample();
  t.set_index_labels(Column(std::vector<std::int64_t>{10, 11, 12, 13, 14, 15}), "ROW");
  const std::vector<std::size_t> rows = {5, 0, 5};
  // Rows may repeat and come in any order, and the index labels follow them: {5, 0, 5} gives the
  // labels 15, 10, 15.
  const Table taken = t.take(rows);
  EXPECT_EQ(text_values(*taken.index()), (std::vector<std::string>{"15", "10", "15"}));
  EXPECT_EQ(taken.index_name(), "ROW");
  // The non-zero bytes keep rows 1 and 4, both of station "a".
  const std::vector<std::uint8_t> mask = {0, 1, 0, 0, 1, 0};
  EXPECT_EQ(text_values(t.filter(mask).column("STATIONID")), (std::vector<std::string>{"a", "a"}));
  // The end of the slice is clamped to the table: 4..10 on six rows gives rows 4 and 5.
  EXPECT_EQ(t.slice(4, 10).num_rows(), 2u);
  // Unlike slice, take rejects an out-of-range row with ValueError.
  const std::vector<std::size_t> bad = {6};
  EXPECT_THROW(t.take(bad), tessera::ValueError);
}

TEST(Column, TakeWithMissingRowsGivesEachKindsMissingValue) {
  // kMissingRow used as a row number yields the missing value of the column's kind.
  constexpr std::size_t kNo = Column::kMissingRow;
  const std::vector<std::size_t> rows = {1, kNo, 0};
  struct Case {
    Column column;
    DType kind;
    std::vector<std::string> texts;
  };
  // int64 and boolean columns become float64 so that NaN can stand for the missing row. float32,
  // timestamp and string columns keep their kind and use NaN, NaT and None.
  const std::vector<Case> cases = {
      {Column(std::vector<double>{1.5, 2.5}), DType::float64, {"2.5", "NaN", "1.5"}},
      {Column(std::vector<float>{1.5f, 2.5f}), DType::float32, {"2.5", "NaN", "1.5"}},
      {Column(std::vector<std::int64_t>{7, 8}), DType::float64, {"8.0", "NaN", "7.0"}},  // int64 cannot hold NaN
      {Column::booleans({1, 0}), DType::float64, {"0.0", "NaN", "1.0"}},
      {Column(std::vector<Timestamp>{Timestamp{0}, Timestamp{tessera::kNanosPerDay}}),
       DType::timestamp,
       {"1970-01-02 00:00:00", "NaT", "1970-01-01 00:00:00"}},
      {Column::strings({"a", "b"}), DType::string, {"b", "None", "a"}},
  };
  for (const Case& c : cases) {
    const Column taken = c.column.take(rows);
    EXPECT_EQ(taken.dtype(), c.kind) << c.texts[0];
    EXPECT_EQ(text_values(taken), c.texts);
  }
  // Without a missing row the kind stays.
  const std::vector<std::size_t> present = {1, 0};
  EXPECT_EQ(Column(std::vector<std::int64_t>{7, 8}).take(present).dtype(), DType::int64);
}

TEST(Table, StableMultiKeySortWithMissingLast) {
  const Table t = sample();
  struct Case {
    std::vector<SortKey> keys;
    std::vector<std::size_t> order;
  };
  // For ITEMID ascending then STATIONID descending, the "1" rows order as b (row 2), a (rows 1 and
  // 4, in input order), then missing (row 3), followed by the "2" rows 0 and 5.
  const Case cases[] = {
      // Missing station last; equal keys keep their order.
      {{{"STATIONID", true}}, {1, 4, 0, 2, 5, 3}},
      {{{"STATIONID", false}}, {0, 2, 5, 1, 4, 3}},
      {{{"ITEMID", true}, {"STATIONID", false}}, {2, 1, 4, 3, 0, 5}},
      // NaN last in both directions; -0.0 and 0.0 are equal.
      {{{"VALUE", true}}, {4, 5, 0, 2, 3, 1}},
      {{{"VALUE", false}}, {3, 2, 0, 4, 5, 1}},
      {{{std::string(Table::kIndexKey), false}}, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t.sort_order(c.keys), c.order) << c.keys[0].column;
  }
  const Table sorted = t.sort_by({{"VALUE", false}});
  // Descending still keeps the equal zeros in input order, -0.0 from row 4 before 0.0 from row 5,
  // and NaN stays last.
  EXPECT_EQ(text_values(sorted.column("VALUE")), (std::vector<std::string>{"4.0", "3.0", "1.0", "-0.0", "0.0", "NaN"}));
}

TEST(Table, SortsTextsByCodePointAndTimestamps) {
  Table t;
  t.set_column("NAME", texts({"流体", "b", "B", "形变", "a"}));
  t.set_column("T",
               Column(std::vector<Timestamp>{Timestamp::from_date(2024, 1, 2), NaT, Timestamp::from_date(2023, 1, 1),
                                             Timestamp::from_date(2024, 1, 1), Timestamp::from_date(2024, 1, 1)}));
  // Code-point order puts upper case before lower case and the CJK texts after ASCII: "B", "a",
  // "b", then 形变 (U+5F62) before 流体 (U+6D41).
  EXPECT_EQ(t.sort_order({{"NAME", true}}), (std::vector<std::size_t>{2, 4, 1, 3, 0}));
  // 2023-01-01 comes first, the two equal 2024-01-01 rows 3 and 4 keep their order, then
  // 2024-01-02, with NaT last.
  EXPECT_EQ(t.sort_order({{"T", true}}), (std::vector<std::size_t>{2, 3, 4, 0, 1}));
  t.set_index("T");
  // set_index moves T into the index, and sorting by that index also puts NaT last.
  EXPECT_EQ(text_values(*t.sort_by_index().index()).back(), "NaT");
}

TEST(Table, GroupBySortedOrFirstAppearance) {
  const Table t = sample();
  // By default groups come in sorted key order, and row 3 with its missing station is left out,
  // which gives three groups.
  const auto sorted = t.group_by({"STATIONID", "ITEMID"});
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(text_values(sorted.keys.column("STATIONID")), (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(text_values(sorted.keys.column("ITEMID")), (std::vector<std::string>{"1", "1", "2"}));
  EXPECT_EQ(sorted.rows[0], (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(sorted.rows[2], (std::vector<std::size_t>{0, 5}));

  // With both flags false, groups follow first appearance, and the missing-station row forms its
  // own group, shown as "None".
  const auto appearance = t.group_by({"STATIONID", "ITEMID"}, false, false);
  ASSERT_EQ(appearance.size(), 4u);
  EXPECT_EQ(text_values(appearance.keys.column("STATIONID")), (std::vector<std::string>{"b", "a", "b", "None"}));
  EXPECT_EQ(appearance.rows[3], (std::vector<std::size_t>{3}));

  // -0.0 and 0.0 fall in one group; NaN is dropped.
  const auto by_value = t.group_by({"VALUE"});
  // The shared zero group shows the key of its first row, row 4's -0.0.
  EXPECT_EQ(text_values(by_value.keys.column("VALUE")), (std::vector<std::string>{"-0.0", "1.0", "3.0", "4.0"}));
  EXPECT_EQ(by_value.rows[0], (std::vector<std::size_t>{4, 5}));
}

TEST(Table, ConcatUnionsColumnsAndWidensKinds) {
  Table a;
  a.set_column("ID", texts({"x"}));
  a.set_column("N", Column(std::vector<std::int64_t>{1}));
  Table b;
  b.set_column("N", Column(std::vector<double>{2.5}));
  b.set_column("EXTRA", Column(std::vector<std::int64_t>{7}));
  const Table ab[] = {a, b};
  // Columns are unioned in order of first appearance. int64 meeting double widens to float64, a
  // column absent from one part is filled with that kind's missing value (NaN for EXTRA, None for
  // ID), and the default index is kept.
  const Table c = Table::concat(ab);
  EXPECT_EQ(c.column_names(), (std::vector<std::string>{"ID", "N", "EXTRA"}));
  EXPECT_EQ(c.column("N").dtype(), DType::float64);
  EXPECT_EQ(text_values(c.column("N")), (std::vector<std::string>{"1.0", "2.5"}));
  EXPECT_EQ(text_values(c.column("EXTRA")), (std::vector<std::string>{"NaN", "7.0"}));
  EXPECT_EQ(text_values(c.column("ID")), (std::vector<std::string>{"x", "None"}));
  EXPECT_TRUE(c.has_default_index());

  Table flags;
  flags.set_column("F", Column::booleans({1}));
  const Table fb[] = {flags, a};
  // Concatenating the boolean-only table with a raises TypeError, as does int64 meeting text
  // below.
  EXPECT_THROW(Table::concat(fb), tessera::TypeError);
  Table words;
  words.set_column("N", texts({"1"}));
  const Table aw[] = {a, words};
  EXPECT_THROW(Table::concat(aw), tessera::TypeError);
}

TEST(Table, ConcatKeepsTimeIndexAndDictionaryTexts) {
  Table a;
  a.set_column("S", texts({"p", "q"}));
  a.set_index_labels(Column(std::vector<Timestamp>{Timestamp::from_date(2024, 1, 1), Timestamp::from_date(2024, 1, 2)}),
                     "STARTDATE");
  Table b;
  b.set_column("S", texts({"q", std::nullopt}));
  b.set_index_labels(Column(std::vector<Timestamp>{Timestamp::from_date(2024, 1, 3), NaT}), "STARTDATE");
  const Table parts[] = {a, b};
  const Table c = Table::concat(parts);
  EXPECT_EQ(c.index_name(), "STARTDATE");
  EXPECT_EQ(c.time_index().size(), 4u);
  EXPECT_EQ(text_values(c.column("S")), (std::vector<std::string>{"p", "q", "q", "None"}));
  // Texts from both parts share one dictionary, so "q" is stored once and the missing entry adds
  // none.
  EXPECT_EQ(c.column("S").strings().dictionary().size(), 2u);
  // The second argument replaces the concatenated time labels with a default index.
  EXPECT_TRUE(Table::concat(parts, true).has_default_index());
}

TEST(Table, SetAndResetIndex) {
  Table t = sample();
  // set_index moves the column out of the columns and into the index.
  t.set_index("ITEMID");
  EXPECT_FALSE(t.has_column("ITEMID"));
  EXPECT_EQ(t.index_name(), "ITEMID");
  // The ITEMID index holds strings, so asking for it as a time index throws TypeError.
  EXPECT_THROW(t.time_index(), tessera::TypeError);
  t.reset_index();
  EXPECT_EQ(t.column_names().front(), "ITEMID");
  EXPECT_TRUE(t.has_default_index());
  t.reset_index();  // default positions become a column "index"
  EXPECT_EQ(t.column_names().front(), "index");
  EXPECT_EQ(t.column("index").i64().back(), 5);
  // With true, the default positions are dropped instead of added, so four columns remain: index,
  // ITEMID, STATIONID and VALUE.
  t.reset_index(true);
  EXPECT_EQ(t.num_columns(), 4u);
}

TEST(Table, PrintsReadably) {
  Table t;
  t.set_column("OBSVALUE", Column(std::vector<float>{1.5f, 0.1f}));
  t.set_column("STATIONID", texts({"12001", std::nullopt}));
  t.set_index_labels(Column(std::vector<Timestamp>{Timestamp::from_date(2024, 1, 1), NaT}), "STARTDATE");
  // The index name gets a line of its own under the header. float32 values print their own
  // shortest digits (0.1, not the double's expansion), and missing cells read NaT and None.
  EXPECT_EQ(t.to_string(),
            "                     OBSVALUE  STATIONID\n"
            "STARTDATE\n"
            "2024-01-01 00:00:00       1.5      12001\n"
            "NaT                       0.1       None");
  Table many;
  std::vector<std::int64_t> n(100);
  for (int i = 0; i < 100; ++i) n[i] = i;
  many.set_column("N", Column(n));
  // With a limit of four rows, the output elides the middle with "...", still shows the last row
  // 99, and ends with a shape line.
  const std::string text = many.to_string(4);
  EXPECT_NE(text.find("..."), std::string::npos);
  EXPECT_NE(text.find("[100 rows x 1 columns]"), std::string::npos);
  EXPECT_NE(text.find("99"), std::string::npos);
  // rfind from position 0 returns 0 only when the text starts with "Empty table".
  EXPECT_EQ(Table().to_string().rfind("Empty table", 0), 0u);
}
