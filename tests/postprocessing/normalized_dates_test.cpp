/*
 * Tests create_normalized_dates. It moves each row's date into a reference year (2024 when none is
 * given), drops the time of day, writes the result to a datetime_norm column of the caller's
 * table, and returns that same table. indexed builds tables whose STARTDATE index holds the given
 * times and whose values are just row numbers; normalized formats the new column for comparison.
 * The cases cover leap days, dates outside the representable range, text indexes converted in
 * place, indexes without dates, and errors that leave the table as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/postprocessing.hpp"

using tessera::Column;
using tessera::DType;
using tessera::Table;
using tessera::Timestamp;
using tessera::postprocessing::create_normalized_dates;

namespace {

Timestamp ts(const std::string& text) { return tessera::parse_timestamp(text); }

Table indexed(const std::vector<std::string>& times) {
  std::vector<Timestamp> index;
  std::vector<double> values;
  for (const auto& t : times) {
    index.push_back(ts(t));
    values.push_back(static_cast<double>(values.size()));
  }
  Table t;
  t.set_column("OBSVALUE", Column(values));
  t.set_index_labels(Column(index), "STARTDATE");
  return t;
}

std::vector<std::string> normalized(const Table& t) {
  std::vector<std::string> out;
  for (Timestamp d : t.column("datetime_norm").timestamps()) out.push_back(tessera::format_timestamp(d));
  return out;
}

TEST(CreateNormalizedDates, MapsEachDateIntoTheReferenceYear) {
  struct Case {
    const char* time;
    int reference_year;
    const char* expected;
  };
  // 29 February becomes the 28th when the reference year is not leap (2023, 1900) and stays when
  // it is (2024, 2000).
  const std::vector<Case> cases = {
      {"2023-03-15 14:30", 2024, "2024-03-15 00:00:00"},
      {"2020-02-29 08:00", 2024, "2024-02-29 00:00:00"},
      {"2023-02-28 23:59:59", 2024, "2024-02-28 00:00:00"},
      {"2023-03-01", 2024, "2024-03-01 00:00:00"},
      {"2020-02-29", 2023, "2023-02-28 00:00:00"},
      {"2021-02-28", 2023, "2023-02-28 00:00:00"},
      {"2020-02-29", 2000, "2000-02-29 00:00:00"},
      {"2020-02-29", 1900, "1900-02-28 00:00:00"},
      {"1990-12-31 12:00", 1999, "1999-12-31 00:00:00"},
      // 1677-09-10 lies before the first representable day: the 28th of the month stands in.
      {"1990-09-10", 1677, "1677-09-28 00:00:00"},
  };
  for (const auto& c : cases) {
    Table t = indexed({c.time});
    Table& result = create_normalized_dates(t, c.reference_year);
    // The address comparison shows the function edits and returns the caller's table, not a copy.
    EXPECT_EQ(&result, &t);
    EXPECT_EQ(normalized(t), std::vector<std::string>{c.expected}) << c.time << " in " << c.reference_year;
  }
}

TEST(CreateNormalizedDates, AddsOneColumnAndKeepsRowsAndIndex) {
  Table t = indexed({"2023-07-01 23:00", "2021-07-01 00:00", "2023-07-01 00:10", "2022-01-05 06:00"});
  t.set_column("datetime_norm", Column(std::vector<double>{9, 9, 9, 9}));  // replaced, position kept
  t.set_column("STATIONID", Column::strings({std::string("a"), std::string("b"), std::string("c"), std::string("d")}));
  const Table before = t;
  // With no reference year, every date lands in 2024, and rows keep their input order rather than
  // being sorted.
  create_normalized_dates(t);
  EXPECT_EQ(normalized(t), (std::vector<std::string>{"2024-07-01 00:00:00", "2024-07-01 00:00:00",
                                                     "2024-07-01 00:00:00", "2024-01-05 00:00:00"}));
  EXPECT_EQ(t.column_names(), before.column_names());
  EXPECT_TRUE(t.index()->equals(*before.index()));
  EXPECT_TRUE(t.column("OBSVALUE").equals(before.column("OBSVALUE")));
}

// A text index is parsed into timestamps in the caller's table itself, under the same index name,
// besides filling datetime_norm.
TEST(CreateNormalizedDates, TextIndexIsConvertedOnTheCallersTable) {
  Table t;
  t.set_column("OBSVALUE", Column(std::vector<double>{1, 2}));
  t.set_index_labels(Column::strings({std::string("2024-05-01"), std::string("2019-05-02 10:00")}), "STARTDATE");
  create_normalized_dates(t);
  ASSERT_EQ(t.index()->dtype(), DType::timestamp);
  EXPECT_EQ(t.index()->timestamps(), (std::vector<Timestamp>{ts("2024-05-01"), ts("2019-05-02 10:00")}));
  EXPECT_EQ(t.index_name(), "STARTDATE");
  EXPECT_EQ(normalized(t), (std::vector<std::string>{"2024-05-01 00:00:00", "2024-05-02 00:00:00"}));
}

// Three indexes that are not dates: texts where one does not parse, no index at all, and integers
// that only look like dates. None of them raises, and equals confirms nothing changed.
TEST(CreateNormalizedDates, IndexWithoutDatesLeavesTheTableUnchanged) {
  Table texts;
  texts.set_column("OBSVALUE", Column(std::vector<double>{1, 2}));
  texts.set_index_labels(Column::strings({std::string("2024-05-01"), std::string("station A")}));
  Table positions;
  positions.set_column("OBSVALUE", Column(std::vector<double>{1, 2}));
  // numbers is copied before an index is set, so positions keeps its default index.
  Table numbers = positions;
  numbers.set_index_labels(Column(std::vector<std::int64_t>{20240501, 20240502}));
  for (Table* t : {&texts, &positions, &numbers}) {
    const Table before = *t;
    create_normalized_dates(*t);
    EXPECT_TRUE(t->equals(before)) << *t;
    EXPECT_FALSE(t->has_column("datetime_norm"));
  }
}

TEST(CreateNormalizedDates, FailuresLeaveTheTableAsItWas) {
  // A missing time among texts: the index is not converted and no column is added.
  Table missing;
  missing.set_column("OBSVALUE", Column(std::vector<double>{1, 2}));
  // A null among the texts is an error, unlike the unparsable text above. The index stays text and
  // no column is added.
  missing.set_index_labels(Column::strings({std::string("2024-05-01"), std::nullopt}));
  const Table before = missing;
  EXPECT_THROW(create_normalized_dates(missing), tessera::ValueError);
  EXPECT_TRUE(missing.equals(before));

  // 2262-04-20 and 2262-04-28 are both beyond the last representable day.
  Table late = indexed({"2000-01-01", "2000-04-20"});
  // Both rows fail, and no partial datetime_norm is left behind.
  EXPECT_THROW(create_normalized_dates(late, 2262), tessera::ValueError);
  EXPECT_FALSE(late.has_column("datetime_norm"));
}

TEST(IsLeapYear, GregorianRule) {
  using tessera::postprocessing::detail::_is_leap_year;
  // A year is leap if divisible by 4, except when divisible by 100 but not by 400. So 2000, 2400
  // and 1600 are leap, while 1900, 2100 and 2200 are not.
  for (int year : {2000, 2024, 2400, 1600, 4}) EXPECT_TRUE(_is_leap_year(year)) << year;
  for (int year : {1900, 2023, 2100, 1, 2200}) EXPECT_FALSE(_is_leap_year(year)) << year;
}

}  // namespace
