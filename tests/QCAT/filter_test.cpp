/*
 * Tests the earthquake filter and its distance function. epicentral_distance is checked against
 * reference geodesics in both directions, with wrapped longitudes, and with non-finite or
 * out-of-range coordinates that must give infinity. The quakes helper builds tables shaped like
 * the reader's output, with index "ind", and feeds them to filtered_qcats. The tests expect it to
 * drop rows with no time or a time not after 1970, to append distance, flag, size and text
 * columns, to rename the index to "date" on the result and on a non-const caller table, and to
 * raise errors before changing anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessera/QCAT.hpp"
#include "tessera/core.hpp"

using tessera::Column;
using tessera::DType;
using tessera::NaT;
using tessera::Table;
using tessera::Timestamp;
using tessera::QCAT::epicentral_distance;
using tessera::QCAT::filtered_qcats;
using tessera::QCAT::Rule;
using tessera::QCAT::Rules;
using tessera::QCAT::Station;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Latitude first, then longitude; calls that pass no station are compared with distances from this
// point, so the tests take it as the default station.
constexpr Station kStation{40.47, 115.94};

struct Event {
  Timestamp time;
  double lat;
  double lon;
  double magnitude;
  // Defaults to "E" so events built by north_of_station carry a name; std::nullopt gives a row
  // whose name is missing.
  std::optional<std::string> name = "E";
};

/// An earthquake table as the reader makes it: index "ind", lon, lat, magnitude, name.
Table quakes(const std::vector<Event>& events) {
  std::vector<Timestamp> times;
  std::vector<double> lat, lon, magnitude;
  std::vector<std::optional<std::string>> names;
  for (const auto& e : events) {
    times.push_back(e.time);
    lat.push_back(e.lat);
    lon.push_back(e.lon);
    magnitude.push_back(e.magnitude);
    names.push_back(e.name);
  }
  // Columns go in as lon, lat, magnitude, name because the filter tests expect that order, with
  // extra and added columns after it.
  Table t;
  t.set_column("lon", Column(lon));
  t.set_column("lat", Column(lat));
  t.set_column("magnitude", Column(magnitude));
  t.set_column("name", Column::strings(names));
  // The time index is set last under the name "ind", which filtered_qcats is expected to replace
  // with "date".
  t.set_index_labels(Column(times), "ind");
  return t;
}

Timestamp ts(const char* text) { return tessera::parse_timestamp(text); }
const Timestamp kDay = ts("2023-01-05 06:12:32");

/// A point due north of the station at roughly `km` kilometres (a degree of latitude is ~111 km there).
Event north_of_station(double km, double magnitude) {
  // Moving only the latitude keeps the point on the station's meridian; 300 km becomes 300 / 111 ≈
  // 2.703 degrees, so the true distance is only near the nominal one, and tests that need an exact
  // limit read it back from epicentral_distance.
  return {kDay, kStation.lat + km / 111.0, kStation.lon, magnitude};
}

std::vector<std::int64_t> flags(const Table& t) { return t.column("flag").i64(); }

// Reference geodesics on WGS-84 from GeographicLib's own test table
// (lat1, lon1, lat2, lon2, s12 in metres). Two cases give longitudes beyond 180.
struct Geodesic {
  double lat1, lon1, lat2, lon2, metres;
};
// Each case is a pair of points and its length in metres; the test compares kilometres times 1000
// within 1e-3 m.
constexpr Geodesic kReference[] = {
    {35.60777, -139.44815, -11.17491, -69.95921, 8935244.5604818305},
    {55.52454, 106.05087, 77.03196, 197.18234, 4105086.1713924406},
    {-21.97856, 142.59065, 41.84138, 98.56635, 8394328.894657671},
    {-66.99028, 112.2363, -12.70631, 285.90344, 11150344.2312080241},
    {-17.42761, 173.34268, -15.84784, 5.93557, 16076603.1631180673},
};

TEST(EpicentralDistance, MatchesReferenceGeodesicsToTheMillimetre) {
  for (const auto& g : kReference) {
    const double km = epicentral_distance({g.lat1, g.lon1}, g.lat2, g.lon2);
    EXPECT_NEAR(km * 1000.0, g.metres, 1e-3) << g.lat1 << "," << g.lon1 << " -> " << g.lat2 << "," << g.lon2;
    // Either end may be the station.
    EXPECT_NEAR(epicentral_distance({g.lat2, g.lon2}, g.lat1, g.lon1) * 1000.0, g.metres, 1e-3);
  }
}

TEST(EpicentralDistance, LongitudesWrapAndBadCoordinatesGiveInfinity) {
  const double d = epicentral_distance(kStation, 39.86, 116.35);
  EXPECT_GT(d, 70.0);  // ~68 km north and ~35 km east of the station
  EXPECT_LT(d, 80.0);
  // Whole turns of 360 degrees, added or removed, must leave the distance within 1e-9 km.
  for (double lon : {116.35 + 360.0, 116.35 - 360.0, 116.35 + 720.0}) {
    EXPECT_NEAR(epicentral_distance(kStation, 39.86, lon), d, 1e-9) << lon;
  }
  EXPECT_DOUBLE_EQ(epicentral_distance(kStation, kStation.lat, kStation.lon), 0.0);
  // At a pole all longitudes meet, so the distance must not depend on the longitude given there.
  EXPECT_NEAR(epicentral_distance(kStation, 90.0, 0.0), epicentral_distance(kStation, 90.0, 123.0), 1e-9);

  struct Bad {
    Station station;
    double lat, lon;
  };
  // Latitudes outside −90..90, even by 0.0001 degree, and NaN or infinite values, whether at the
  // event or at the station, must all give exactly +infinity.
  for (const auto& b : std::vector<Bad>{
           {kStation, kNaN, 116.35},
           {kStation, 39.86, kNaN},
           {kStation, 90.0001, 116.35},
           {kStation, -91.0, 116.35},
           {kStation, kInf, 116.35},
           {kStation, 39.86, -kInf},
           {{95.0, 115.94}, 39.86, 116.35},
           {{40.47, kNaN}, 39.86, 116.35},
       }) {
    EXPECT_EQ(epicentral_distance(b.station, b.lat, b.lon), kInf)
        << b.station.lat << "," << b.station.lon << " -> " << b.lat << "," << b.lon;
  }
}

TEST(FilteredQcats, AddsColumnsKeepsRowsAndRenamesOnlyTheCallersIndex) {
  // Time cut traced: kDay and 1970-01-01 00:00:01 stay, while the epoch itself, the second before
  // it and the NaT row go, so only times strictly after the epoch pass.
  Table df = quakes({
      {kDay, 39.86, 116.35, 4.1, "北京"},
      {ts("1970-01-01 00:00:00"), 39.86, 116.35, 4.1, "epoch itself"},
      {ts("1969-12-31 23:59:59"), 39.86, 116.35, 4.1, "before"},
      {NaT, 39.86, 116.35, 4.1, "no time"},
      {ts("1970-01-01 00:00:01"), 30.0, 103.0, 2.0, "far and small"},
  });
  // A column the filter knows nothing of; it must ride along in place, after name and before the
  // added columns.
  df.set_column("depth", Column(std::vector<double>{10, 20, 30, 40, 50}));
  const Table before = df;

  const Table out = filtered_qcats(df);

  // Passing a non-const table renames the caller's index to "date"; setting "ind" back must then
  // make the table equal to the copy taken before.
  EXPECT_EQ(df.index_name(), "date");
  df.set_index_name("ind");
  EXPECT_TRUE(df.equals(before)) << "the caller's table changed beyond its index name";

  EXPECT_EQ(out.index_name(), "date");
  EXPECT_EQ(out.column_names(),
            (std::vector<std::string>{"lon", "lat", "magnitude", "name", "depth", "distance", "flag", "size", "text"}));
  // Only the two rows after the epoch survive, in their original order, with their depths 10 and
  // 50.
  ASSERT_EQ(out.num_rows(), 2u) << out;
  EXPECT_EQ(out.time_index(), (std::vector<Timestamp>{kDay, ts("1970-01-01 00:00:01")}));
  EXPECT_EQ(out.column("depth").f64(), (std::vector<double>{10, 50}));
  EXPECT_EQ(out.column("flag").dtype(), DType::int64);
  // The first row, about 75 km away at M4.1, meets the default (300 km, M3.0) rule; the far M2.0
  // row does not.
  EXPECT_EQ(flags(out), (std::vector<std::int64_t>{1, 0}));
  EXPECT_DOUBLE_EQ(out.column("distance").f64()[0], epicentral_distance(kStation, 39.86, 116.35));
  EXPECT_GT(out.column("distance").f64()[1], 1000.0);

  // Nothing after 1970: an empty table that still has the added columns.
  Table old = quakes({{ts("1966-03-08 05:29:14"), 37.35, 114.92, 6.8, "邢台"}});
  // A catalogue with nothing after 1970 gives zero rows yet keeps every added column with its
  // type.
  const Table none = filtered_qcats(old);
  EXPECT_EQ(none.num_rows(), 0u);
  EXPECT_EQ(none.column_names(),
            (std::vector<std::string>{"lon", "lat", "magnitude", "name", "distance", "flag", "size", "text"}));
  EXPECT_EQ(none.column("text").dtype(), DType::string);
}

TEST(FilteredQcats, ConstTablesAndTemporariesKeepTheirIndexName) {
  const Table df = quakes({{kDay, 39.86, 116.35, 4.1, "北京"}});
  // The const table keeps "ind" while the result is named "date"; the braced pair {200, 3.0} is
  // read as one rule.
  const Table from_const = filtered_qcats(df, kStation, {200, 3.0});
  EXPECT_EQ(df.index_name(), "ind");
  EXPECT_EQ(from_const.index_name(), "date");
  EXPECT_EQ(flags(from_const), (std::vector<std::int64_t>{1}));

  Table mine = df;
  // std::as_const selects the const overload, which must give the same table without renaming
  // mine; the plain call that follows renames it and still gives the same result.
  EXPECT_TRUE(filtered_qcats(std::as_const(mine), kStation, Rules{{200, 3.0}}).equals(from_const));
  EXPECT_EQ(mine.index_name(), "ind");
  EXPECT_TRUE(filtered_qcats(mine, kStation, {200, 3.0}).equals(from_const));
  EXPECT_EQ(mine.index_name(), "date");

  // A temporary, such as a catalogue just read.
  EXPECT_TRUE(filtered_qcats(quakes({{kDay, 39.86, 116.35, 4.1, "北京"}}), kStation, {200, 3.0}).equals(from_const));
}

TEST(FilteredQcats, RuleListFlagsWhenAnyRuleHolds) {
  struct Case {
    double km, magnitude;
    std::int64_t flag;
  };
  // Traced against the rules below: 250 km at M3.5 is too far for 200 km and too small for M4.0,
  // so 0; 250 km at M4.2 meets (300, 4.0), so 1; 550 km at M7.0 is beyond every limit; a NaN
  // magnitude meets none.
  const std::vector<Case> cases = {
      {250, 3.5, 0}, {250, 4.2, 1}, {450, 5.0, 1}, {450, 4.9, 0},
      {150, 3.0, 1}, {100, 2.9, 0}, {550, 7.0, 0}, {100, kNaN, 0},
  };
  std::vector<Event> events;
  for (const auto& c : cases) events.push_back(north_of_station(c.km, c.magnitude));
  Table df = quakes(events);
  const Rules rules = {{200, 3.0}, {300, 4.0}, {500, 5.0}};

  const Table out = filtered_qcats(df, kStation, rules);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(flags(out)[i], cases[i].flag)
        << "~" << cases[i].km << " km, M" << cases[i].magnitude << ", at " << out.column("distance").f64()[i] << " km";
  }
  // Order of the rules does not matter; an empty list flags nothing but keeps every row.
  EXPECT_EQ(flags(filtered_qcats(df, kStation, Rules{rules[2], rules[0], rules[1]})), flags(out));
  const Table unflagged = filtered_qcats(df, kStation, Rules{});
  EXPECT_EQ(unflagged.num_rows(), cases.size());
  EXPECT_EQ(flags(unflagged), std::vector<std::int64_t>(cases.size(), 0));
}

TEST(FilteredQcats, DistanceLimitIsStrictAndMagnitudeInclusive) {
  // The second magnitude is the double just below 3.0, so it misses an inclusive M3.0 limit by the
  // smallest possible step; both points sit at the same place.
  Table df = quakes({north_of_station(300, 3.0), north_of_station(300, 2.9999999999999996)});
  // The exact distance the filter computes for both rows, so a limit can be set right on it.
  const double d = epicentral_distance(kStation, df.column("lat").f64()[0], kStation.lon);
  const double just_above = std::nextafter(d, kInf);

  // The single-pair form, a list of one and the defaults all read the same rule.
  EXPECT_EQ(flags(filtered_qcats(df, kStation, Rule{d, 3.0})), (std::vector<std::int64_t>{0, 0}));
  // One step above the distance flags the M3.0 row, while d itself flagged nothing: the distance
  // limit is strict and the magnitude limit inclusive.
  EXPECT_EQ(flags(filtered_qcats(df, kStation, {just_above, 3.0})), (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(flags(filtered_qcats(df, kStation, {{just_above, 3.0}})), (std::vector<std::int64_t>{1, 0}));
  // With no rule list the trailing arguments give magnitude, then distance, and must act like
  // Rule{d, 3.0}.
  EXPECT_EQ(flags(filtered_qcats(df, kStation, std::nullopt, 3.0, d)), (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(flags(filtered_qcats(df, kStation, std::nullopt, 3.0, just_above)), (std::vector<std::int64_t>{1, 0}));

  // The default rule is (300 km, M3.0).
  Table near_far = quakes({north_of_station(290, 3.0), north_of_station(310, 3.0), north_of_station(100, 2.9)});
  // Traced against the default: 290 km at M3.0 is flagged, 310 km is too far, and 100 km at M2.9
  // is too small.
  EXPECT_EQ(flags(filtered_qcats(near_far)), (std::vector<std::int64_t>{1, 0, 0})) << filtered_qcats(near_far);
}

TEST(FilteredQcats, SizeAndLabel) {
  // The distances of these events are reference geodesics, so the labels are known.
  const auto& g = kReference;
  Table df = quakes({
      {kDay, g[0].lat2, g[0].lon2, 3.9, "A 地"},
      {kDay, g[1].lat2, g[1].lon2, 5.0, "B"},
      {kDay, g[2].lat2, g[2].lon2, 3.55, "C"},
      {kDay, g[2].lat2, g[2].lon2, kNaN, "no magnitude"},
      {kDay, g[2].lat2, g[2].lon2, 7.25, std::nullopt},
      {kDay, kNaN, 116.35, 4.0, "no latitude"},
      {kDay, g[4].lat2, g[4].lon2, 2.0, "E"},
  });
  // Each row from its own station: the first point of its reference case.
  const std::vector<Station> stations = {{g[0].lat1, g[0].lon1}, {g[1].lat1, g[1].lon1}, {g[2].lat1, g[2].lon1},
                                         {g[2].lat1, g[2].lon1}, {g[2].lat1, g[2].lon1}, kStation,
                                         {g[4].lat1, g[4].lon1}};
  // Expected sizes: magnitudes 3.9, 3.55, 4.0 and 2.0 all give 5.0, 5.0 gives 10.0, 7.25 gives
  // 21.25, and a NaN magnitude gives a NaN size.
  const std::vector<double> sizes = {5.0, 10.0, 5.0, kNaN, 21.25, 5.0, 5.0};
  // Label form traced on row 0: the name, "Ml", the magnitude as 3.9, a newline, then 8935244.56 m
  // shown as 8935.2 km; a NaN magnitude prints "nan", an infinite distance "inf", and a missing
  // name leaves no label.
  const std::vector<std::optional<std::string>> labels = {
      "A 地Ml3.9\n8935.2km", "BMl5.0\n4105.1km",        "CMl3.55\n8394.3km", "no magnitudeMlnan\n8394.3km",
      std::nullopt,          "no latitudeMl4.0\ninfkm", "EMl2.0\n16076.6km",
  };
  for (std::size_t i = 0; i < stations.size(); ++i) {
    // Each run uses row i's own station, so only row i of each result is checked; every row stays
    // because all share kDay.
    const Table out = filtered_qcats(df, stations[i]);
    const double size = out.column("size").f64()[i];
    if (std::isnan(sizes[i])) EXPECT_TRUE(std::isnan(size)) << "row " << i;
    else
      EXPECT_DOUBLE_EQ(size, sizes[i]) << "row " << i;
    const auto text = out.column("text").strings().get(i);
    EXPECT_EQ(text ? std::optional<std::string>(*text) : std::nullopt, labels[i]) << "row " << i;
  }
  EXPECT_EQ(filtered_qcats(df).column("distance").f64()[5], kInf);
  // Even an infinite distance limit admits nothing at infinite distance, because the limit is
  // strict.
  EXPECT_EQ(flags(filtered_qcats(df, kStation, Rule{kInf, 0.0}))[5], 0) << "an unknown distance never counts";
}

TEST(FilteredQcats, LabelRoundsExactHalvesToEven) {
  // Along the equator the distance grows with the longitude; look for the
  // longitude whose distance is exactly 123.45 km, so that ten times it is a tie.
  const Station origin{0.0, 0.0};
  // 123.45 km as an arc on a sphere of the WGS-84 equatorial radius, in degrees: a first guess
  // near the wanted longitude.
  const double estimate = 123.45 / 6378.137 * 180.0 / std::numbers::pi;
  std::optional<double> tie;
  double lon = estimate;
  // Step back 1000 representable doubles, then walk forward up to 2000, so the search covers the
  // guess from both sides.
  for (int i = 0; i < 1000; ++i) lon = std::nextafter(lon, 0.0);
  for (int i = 0; i < 2000 && !tie; ++i, lon = std::nextafter(lon, kInf)) {
    if (epicentral_distance(origin, 0.0, lon) * 10.0 == 1234.5) tie = lon;
  }
  ASSERT_TRUE(tie) << "no longitude near " << lon << " gives exactly 123.45 km";
  Table df = quakes({{kDay, 0.0, *tie, 4.0, "N"}});
  // 1234.5 tenths rounds to the even 1234, so the label shows 123.4 km, not 123.5.
  EXPECT_EQ(filtered_qcats(df, origin).column("text").strings().get(0), "NMl4.0\n123.4km");
}

TEST(FilteredQcats, ErrorsComeBeforeAnyChange) {
  Table df = quakes({{kDay, 39.86, 116.35, 4.1, "A"}});
  // Each required column, removed in turn, must raise a KeyError naming it while the index stays
  // "ind", so the check comes before the rename.
  for (const char* column : {"lat", "lon", "magnitude", "name"}) {
    Table t = df;
    t.remove_column(column);
    try {
      filtered_qcats(t);
      FAIL() << "no error without " << column;
    } catch (const tessera::KeyError& e) {
      EXPECT_EQ(e.key(), column);
    }
    EXPECT_EQ(t.index_name(), "ind");
  }

  Table texts_as_magnitude = df;
  texts_as_magnitude.set_column("magnitude", Column::strings({"4.1"}));
  Table numbers_as_name = df;
  numbers_as_name.set_column("name", Column(std::vector<double>{1.0}));
  Table positions = df;
  positions.reset_index(true);
  // Magnitudes stored as text, names stored as numbers and a table after reset_index(true) must
  // each raise TypeError without renaming the index to "date".
  for (Table* t : {&texts_as_magnitude, &numbers_as_name, &positions}) {
    EXPECT_THROW(filtered_qcats(*t), tessera::TypeError) << *t;
    EXPECT_NE(t->index_name(), "date");
  }
}

TEST(MakeRules, PlainNumbersMustComeInPairs) {
  EXPECT_EQ(tessera::QCAT::make_rule(std::vector<double>{200, 3.0}).distance, 200);
  const Rules rules = tessera::QCAT::make_rules({{200, 3.0}, {300, 4.0}});
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[1].distance, 300);
  EXPECT_EQ(rules[1].magnitude, 4.0);

  // make_rule takes exactly two numbers: none, one or three raise ValueError.
  for (const std::vector<double>& bad : std::vector<std::vector<double>>{{}, {200}, {200, 3.0, 1.0}}) {
    EXPECT_THROW(tessera::QCAT::make_rule(bad), tessera::ValueError);
  }
  try {
    tessera::QCAT::make_rules({{200, 3.0}, {300, 4.0, 1.0}});
    FAIL() << "no error for a rule of three values";
  } catch (const tessera::ValueError& e) {
    const std::string what = e.what();
    // The message gives the rule's zero-based position and its values printed with one decimal.
    EXPECT_NE(what.find("rule 1 (300.0, 4.0, 1.0)"), std::string::npos) << what;
  }
}

}  // namespace
