/*
 * Builds the test inputs for the plotter: a three-station network with one measuring point and
 * five items, observation tables in sample form assembled from `Series` records, integer ramps,
 * and a reader for a panel's fixed y ticks. `network` feeds a plotter's constructor.
 * `observations` turns each Series into one row per value at `start + k*step`, tagged with its
 * station, point and item. Series are appended in the order given, so the table is neither sorted
 * nor merged by time.
 */
#pragma once
// A small network and observation tables for the plotter tests.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "scratch_directory.hpp"
#include "tessera/chartwork.hpp"
#include "tessera/core.hpp"
#include "tessera/figure.hpp"

namespace plot_fixture {

using tessera::Column;
using tessera::Duration;
using tessera::StringColumn;
using tessera::Table;
using tessera::Timestamp;

inline Timestamp at(const char* text) { return tessera::parse_timestamp(text); }

// Widens plain strings to optional strings, so Column::strings builds a string column with no
// missing entries.
inline Column texts(const std::vector<std::string>& v) {
  std::vector<std::optional<std::string>> o(v.begin(), v.end());
  return Column::strings(o);
}

/// Stations: STATIONID, STATIONNAME, LONGITUDE, LATITUDE.
/// Items: ITEMID, ITEMNAME, UNITCODE.
inline tessera::metadata_cache::TimeseriesInfo network() {
  Table stations{{"STATIONID", texts({"12001", "12002", "37005"})},
                 {"STATIONNAME", texts({"甲台", "乙台", "丙台"})},
                 {"LONGITUDE", Column({118.25, 118.5, 118.3})},
                 {"LATITUDE", Column({36.0, 36.5, 34.5})}};
  Table points{{"STATIONID", texts({"12001"})}, {"POINTID", texts({"1"})}};
  Table items{{"ITEMID", texts({"2111", "2112", "4112", "3215", "3128"})},
              {"ITEMNAME", texts({"北南分量", "东西分量", "水位", "气压", "降雨"})},
              {"UNITCODE", texts({"ms", "10-9", "m", "hPa", "mm"})}};
  return {std::move(stations), std::move(points), std::move(items)};
}

/// One series: `values` at `step` from `start`.
struct Series {
  std::string station, point, item;
  std::vector<float> values;
  // Parsed with `at` inside `observations`, so any text that parse_timestamp accepts works here;
  // the default step gives one sample a minute.
  const char* start = "2024-01-01 00:00:00";
  Duration step = Duration::minutes(1);
};

/// The observation table (sample form) of `series`, one after the other.
inline Table observations(const std::vector<Series>& series) {
  std::vector<Timestamp> time;
  std::vector<float> obs;
  StringColumn station, point, item;
  for (const Series& s : series) {
    const Timestamp t0 = at(s.start);
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      // Each time is the start plus k whole steps rather than a running sum; for example, with a 6
      // h step, k = 2 lands at t0 + 12 h.
      time.push_back(t0 + Duration{s.step.ns * static_cast<std::int64_t>(k)});
      obs.push_back(s.values[k]);
      station.push_back(s.station);
      point.push_back(s.point);
      item.push_back(s.item);
    }
  }
  Table t{{"OBSVALUE", Column(std::move(obs))},
          {"STATIONID", Column(std::move(station))},
          {"POINTID", Column(std::move(point))},
          {"ITEMID", Column(std::move(item))}};
  // The times become the row labels, named STARTDATE, instead of a data column; this is the sample
  // form the plotter steps read.
  t.set_index_labels(Column(std::move(time)), "STARTDATE");
  return t;
}

inline std::vector<float> ramp(std::size_t n, float first = 0) {
  std::vector<float> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = first + static_cast<float>(k);
  return v;
}

/// Fixed y ticks of a panel (empty when the locator is not fixed).
inline std::vector<double> fixed_yticks(const tessera::figure::Axes& ax) {
  const auto* fixed = dynamic_cast<const tessera::figure::FixedLocator*>(&ax.yaxis().major_locator());
  // A panel with any other locator type gives an empty list, so an empty result cannot tell "not
  // fixed" apart from "fixed but empty".
  return fixed ? fixed->values() : std::vector<double>{};
}

}  // namespace plot_fixture
