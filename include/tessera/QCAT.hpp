#pragma once
/// \file
/// Earthquake catalogues: reading the fixed-column catalogue text file into the
/// earthquake table, and marking the events that matter to one station by
/// distance/magnitude rules.
///
/// The earthquake table has one row per catalogue line, its row index the
/// origin time (timestamps, named "ind"), and the columns `lon`, `lat`,
/// `magnitude` (float64, degrees and magnitude units, NaN when unreadable) and
/// `name` (texts, absent when the line has none). Nothing here logs.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "tessera/core/table.hpp"
#include "tessera/visibility/QCAT.hpp"

namespace tessera::QCAT {

// ---- reader -------------------------------------------------------------------

/// Reads a catalogue file into the earthquake table.
///
/// `qcat_dir` is the path of one catalogue file (not a directory). The file is
/// UTF-8 text, one event per line; a leading byte-order mark is skipped and
/// "\n", "\r\n" and a lone "\r" all end a line. Fields are fixed ranges of
/// code points (characters, not bytes) counted from 0, a-b meaning a to b-1:
/// origin time 0-14 ("%Y%m%d%H%M%S", one-digit fields accepted as strptime
/// does, the whole stripped text must match), latitude 15-21, longitude 21-27,
/// magnitude 28-32 (decimal numbers: sign, digits, optional point and
/// exponent), place name 39 to the end of the line. Every field is stripped of
/// surrounding white space. A short line yields the part of a field that
/// exists. A field that does not read becomes missing (NaT, NaN, absent)
/// without touching the other fields of its line, so any line that is not
/// blank gives a row; blank lines (white space only) are skipped. Rows keep
/// file order; duplicates stay.
///
/// Returns a new table owned by the caller: index "ind" (timestamps), columns
/// `lon`, `lat`, `magnitude`, `name` in that order; an empty file gives an
/// empty table with these columns.
///
/// \throws FileNotFoundError naming the path when it does not exist;
/// OSError naming the path when it cannot be opened or read (a directory, no
/// permission); ValueError naming the path and the 1-based line number when the
/// file is not valid UTF-8. No table is returned then.
TESSERA_QCAT_API Table read_QCAT(const std::filesystem::path& qcat_dir);

// ---- filter -------------------------------------------------------------------

/// A station position in degrees: latitude north, longitude east.
struct Station {
  double lat = 0;
  double lon = 0;
};

/// One relevance rule: an event counts when its distance from the station is
/// strictly below `distance` (kilometres) and its magnitude is at least `magnitude`.
struct Rule {
  double distance = 0;
  double magnitude = 0;
};

/// A rule list; an event counts when any of its rules holds. An empty list flags nothing.
using Rules = std::vector<Rule>;

/// Station of `filtered_qcats` when none is given.
inline constexpr Station kDefaultStation{40.47, 115.94};
/// Minimum magnitude of the one rule used when no rules are given.
inline constexpr double kDefaultMagnitude = 3.0;
/// Distance limit in kilometres of the one rule used when no rules are given.
inline constexpr double kDefaultDistance = 300.0;

/// The rule written as plain numbers: exactly two values, (distance limit in
/// km, minimum magnitude).
/// \throws ValueError naming the values when there are not exactly two.
TESSERA_QCAT_API Rule make_rule(std::span<const double> values);

/// The rule list written as plain numbers, each rule two values (see `make_rule`), in order.
/// \throws ValueError naming the first rule that is not a pair and its position.
TESSERA_QCAT_API Rules make_rules(const std::vector<std::vector<double>>& values);

/// Geodesic distance in kilometres from `station` to the point (`lat`, `lon`)
/// (degrees) on the WGS-84 ellipsoid, by Karney's method (accurate to about 15
/// nanometres). Longitudes are taken modulo 360. +infinity when it cannot be
/// computed: a missing or non-finite coordinate, or a latitude outside -90..90
/// (of either point). Never throws.
TESSERA_QCAT_API double epicentral_distance(Station station, double lat, double lon) noexcept;

/// Marks the events of an earthquake table that matter to a station, leaving
/// `df` as it is; accepts const tables and temporaries such as `read_QCAT(path)`.
///
/// `df` is an earthquake table (see `read_QCAT`): a timestamp index, numeric
/// columns `lat`, `lon`, `magnitude` and a text column `name`; other columns
/// are carried along.
///
/// Keeps the rows whose origin time is after 1970-01-01 00:00:00 (strictly;
/// missing times are dropped), in input order, and adds four columns in this order:
/// - `distance` (float64, km): `epicentral_distance(station, lat, lon)`, +infinity
///   when not computable;
/// - `flag` (int64): 1 when some rule holds (distance < limit and magnitude >=
///   minimum; a missing magnitude or an infinite distance never holds), else 0;
/// - `size` (float64): (magnitude - 3) x 5, at least 5; NaN for a missing magnitude;
/// - `text`: name + "Ml" + magnitude + "\n" + distance + "km", the numbers as
///   their shortest round-trip text with at least one decimal ("4.0", "3.55",
///   "nan", "inf"), the distance first rounded to one decimal with halves going
///   to even; absent when the name is absent.
///
/// `filters` absent means the one rule (`default_distance`, `default_magnitude`);
/// given, the list is used as it stands (see the overloads for a list or a
/// single rule written in braces). Pass `Rules{}` for an empty list.
/// Returns a new table owned by the caller, index named "date"; the kept rows
/// all stay, flagged or not.
///
/// \throws KeyError naming a missing column (`lat`, `lon`, `magnitude`, `name`);
/// TypeError when the index is not timestamps, a coordinate or the magnitude is
/// not numeric, or `name` is not texts.
TESSERA_QCAT_API Table filtered_qcats(const Table& df, Station station = kDefaultStation,
                                      const std::optional<Rules>& filters = std::nullopt,
                                      double default_magnitude = kDefaultMagnitude,
                                      double default_distance = kDefaultDistance);

/// `filtered_qcats` with the rule list `filters`, as in
/// `filtered_qcats(df, station, {{200, 3.0}, {300, 4.0}, {500, 5.0}})`.
TESSERA_QCAT_API Table filtered_qcats(const Table& df, Station station, const Rules& filters);

/// `filtered_qcats` with a single rule, the same as a list holding only `filter`:
/// `filtered_qcats(df, station, {200, 3.0})`.
TESSERA_QCAT_API Table filtered_qcats(const Table& df, Station station, Rule filter);

/// `filtered_qcats` on the caller's own table, with its documented side
/// effect: the row index of `df` is named "date" (the one change made to
/// `df`). Chosen for a non-const table; pass `std::as_const(df)` to leave it
/// unnamed.
/// \throws as the `const Table&` overload; checks come first, so on error `df`
/// is unchanged.
TESSERA_QCAT_API Table filtered_qcats(Table& df, Station station = kDefaultStation,
                                      const std::optional<Rules>& filters = std::nullopt,
                                      double default_magnitude = kDefaultMagnitude,
                                      double default_distance = kDefaultDistance);

/// `filtered_qcats(Table&, ...)` with the rule list `filters`.
TESSERA_QCAT_API Table filtered_qcats(Table& df, Station station, const Rules& filters);

/// `filtered_qcats(Table&, ...)` with a single rule.
TESSERA_QCAT_API Table filtered_qcats(Table& df, Station station, Rule filter);

}  // namespace tessera::QCAT
