// Catalogue filter: epicentral distances on WGS-84, relevance flags, marker sizes and labels.

#include "tessera/QCAT.hpp"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/core/column.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"

namespace tessera::QCAT {

namespace {

// Builds a catalogue of earthquake events annotated relative to one station. filtered_qcats keeps
// the rows whose timestamp index lies after the epoch and measures each event's geodesic distance
// from the station on the WGS-84 ellipsoid with GeographicLib. It then adds a 0/1 relevance flag
// from a set of (distance limit, minimum magnitude) rules, a marker size and a two-line text
// label. make_rule and make_rules build those rules from plain number lists. The overloads that
// take a mutable table run the const computation first and only rename the caller's index to
// "date" once it has succeeded.
constexpr std::string_view kIndexName = "date";
constexpr double kMetresPerKilometre = 1000.0;
constexpr double kMaxLatitude = 90.0;
// Marker size: (magnitude - kSizeBaseMagnitude) * kSizePerMagnitude, at least kMinSize.
constexpr double kSizeBaseMagnitude = 3.0;
constexpr double kSizePerMagnitude = 5.0;
constexpr double kMinSize = 5.0;
constexpr int kLabelDecimals = 1;  // labels give the distance to one decimal
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Joins each value's format_repr with ", " inside parentheses, so the rule errors show the
// rejected list as it was given.
std::string describe_values(std::span<const double> values) {
  std::string text = "(";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += ", ";
    text += format_repr(values[i]);
  }
  return text + ")";
}

// A missing column raises the KeyError of Table::column; a present but non-numeric one raises a
// TypeError naming its dtype.
const Column& numeric_column(const Table& df, std::string_view name) {
  const Column& c = df.column(name);  // KeyError naming it
  if (!c.is_numeric()) {
    throw TypeError("column '" + std::string(name) + "' must be numeric, got " + std::string(dtype_name(c.dtype())));
  }
  return c;
}

}  // namespace

// Accepts exactly two values, read as distance limit in km then minimum magnitude; an empty or
// three-element list throws ValueError.
Rule make_rule(std::span<const double> values) {
  if (values.size() != 2) {
    throw ValueError("rule " + describe_values(values) + " is not a pair (distance limit in km, minimum magnitude)");
  }
  return {values[0], values[1]};
}

// All or nothing: the first entry that is not a pair throws, with its position in the message
// ("rule 2 ..."). An empty outer list yields empty Rules, which flag no event.
Rules make_rules(const std::vector<std::vector<double>>& values) {
  Rules rules;
  rules.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].size() != 2) {
      throw ValueError("rule " + std::to_string(i) + " " + describe_values(values[i]) +
                       " is not a pair (distance limit in km, minimum magnitude)");
    }
    rules.push_back({values[i][0], values[i][1]});
  }
  return rules;
}

// Returns infinity for a non-finite coordinate, a latitude beyond ±90, a non-finite result or any
// exception from Inverse. Such an event then fails every `distance < limit` rule and is never
// flagged.
double epicentral_distance(Station station, double lat, double lon) noexcept {
  const auto valid_latitude = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxLatitude; };
  if (!valid_latitude(station.lat) || !valid_latitude(lat) || !std::isfinite(station.lon) || !std::isfinite(lon)) {
    return kInfinity;
  }
  try {
    double metres = 0;
    // Inverse reduces longitudes modulo 360 itself (exactly, by remainder).
    GeographicLib::Geodesic::WGS84().Inverse(station.lat, station.lon, lat, lon, metres);
    const double km = metres / kMetresPerKilometre;
    return std::isfinite(km) ? km : kInfinity;
  } catch (...) {
    return kInfinity;
  }
}

Table filtered_qcats(const Table& df, Station station, const std::optional<Rules>& filters, double default_magnitude,
                     double default_distance) {
  const Column& lat_column = numeric_column(df, "lat");
  const Column& lon_column = numeric_column(df, "lon");
  const Column& magnitude_column = numeric_column(df, "magnitude");
  const Column& name_column = df.column("name");
  if (name_column.dtype() != DType::string) {
    throw TypeError("column 'name' must hold texts, got " + std::string(dtype_name(name_column.dtype())));
  }
  const std::vector<Timestamp>& times = df.time_index();  // TypeError when not timestamps
  // The defaults form a single rule only when filters is nullopt; an explicitly empty Rules leaves
  // every flag at 0.
  const Rules rules = filters ? *filters : Rules{{default_distance, default_magnitude}};

  // Strictly after 1970-01-01 00:00:00; NaT, the smallest int64, never is.
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (times[i].ns > 0) rows.push_back(i);
  }
  // Every vector built below is indexed by position among the kept rows; rows[i] maps such a
  // position back to the row of df.
  Table out = df.take(rows);
  out.set_index_name(std::string(kIndexName));

  const std::size_t n = rows.size();
  std::vector<double> distance(n);
  std::vector<double> magnitude(n);
  for (std::size_t i = 0; i < n; ++i) {
    distance[i] = epicentral_distance(station, lat_column.number_at(rows[i]), lon_column.number_at(rows[i]));
    magnitude[i] = magnitude_column.number_at(rows[i]);
  }

  std::vector<std::int64_t> flag(n, 0);
  // The rules are ORed together. With rules (100, 3) and (500, 5), an event at 300 km of magnitude
  // 5.2 is flagged by the second rule alone.
  for (const Rule& rule : rules) {
    for (std::size_t i = 0; i < n; ++i) {
      // NaN magnitudes and infinite distances fail both comparisons.
      if (distance[i] < rule.distance && magnitude[i] >= rule.magnitude) flag[i] = 1;
    }
  }

  std::vector<double> size(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Magnitude 4.2 gives (4.2 − 3) × 5 = 6; magnitude 3.5 gives 2.5, which is raised to the
    // minimum of 5.
    const double s = (magnitude[i] - kSizeBaseMagnitude) * kSizePerMagnitude;
    size[i] = s < kMinSize ? kMinSize : s;  // NaN stays NaN
  }

  const StringColumn& names = name_column.strings();
  StringColumn text;
  std::string label;
  // A missing name gives a missing label. Otherwise the label is name + "Ml" + magnitude, then a
  // newline, then the distance rounded to one decimal + "km".
  for (std::size_t i = 0; i < n; ++i) {
    const auto place = names.get(rows[i]);
    if (!place) {
      text.push_null();
      continue;
    }
    label.assign(*place);
    label += "Ml";
    label += format_repr(magnitude[i]);
    label += '\n';
    label += format_rounded(distance[i], kLabelDecimals);
    label += "km";
    text.push_back(label);
  }

  out.set_column("distance", Column(std::move(distance)));
  out.set_column("flag", Column(std::move(flag)));
  out.set_column("size", Column(std::move(size)));
  out.set_column("text", Column(std::move(text)));
  return out;
}

Table filtered_qcats(const Table& df, Station station, const Rules& filters) {
  return filtered_qcats(df, station, std::optional<Rules>(filters));
}

Table filtered_qcats(const Table& df, Station station, Rule filter) {
  return filtered_qcats(df, station, std::optional<Rules>(Rules{filter}));
}

// A thrown error leaves df untouched, because its index is renamed only after the copy has been
// built.
Table filtered_qcats(Table& df, Station station, const std::optional<Rules>& filters, double default_magnitude,
                     double default_distance) {
  // Computed first, so a refused table keeps its index name.
  Table out = filtered_qcats(std::as_const(df), station, filters, default_magnitude, default_distance);
  df.set_index_name(std::string(kIndexName));
  return out;
}

Table filtered_qcats(Table& df, Station station, const Rules& filters) {
  return filtered_qcats(df, station, std::optional<Rules>(filters));
}

Table filtered_qcats(Table& df, Station station, Rule filter) {
  return filtered_qcats(df, station, std::optional<Rules>(Rules{filter}));
}

}  // namespace tessera::QCAT
