// The pieces both figure families use around the steps of plotter_steps.hpp.

#include "panels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartwork::detail {

namespace {

// Separates the three key texts, so that "a","bc" and "ab","c" give different keys.
constexpr char kKeySeparator = '\x1f';
// How a missing key cell is written.
constexpr std::string_view kMissingKey = "nan";
// Positions of the metadata columns read by position.
constexpr std::size_t kNamePosition = 1;
constexpr std::size_t kLongitudePosition = 2;
constexpr std::size_t kLatitudePosition = 3;
// Shares position 2 with the longitude because it is read from the items table, not the stations
// table.
constexpr std::size_t kUnitPosition = 2;

std::string joined(std::string_view a, std::string_view b, std::string_view c) {
  std::string key;
  // Two extra bytes are reserved for the two separators.
  key.reserve(a.size() + b.size() + c.size() + 2);
  key.append(a).push_back(kKeySeparator);
  key.append(b).push_back(kKeySeparator);
  key.append(c);
  return key;
}

/// The first row of `table` whose column `id_column` reads `id`.
std::optional<std::size_t> find_row(const Table& table, std::string_view id_column, std::string_view id) {
  const Column& ids = table.column(id_column);
  // String columns are read through their codes. The text is looked up once to get its code, then
  // the first row holding that code is found. A negative code means the text is not there.
  if (ids.dtype() == DType::string) {
    const std::int32_t code = ids.strings().find(id);
    if (code < 0) return std::nullopt;
    const auto codes = ids.strings().codes();
    const auto it = std::find(codes.begin(), codes.end(), code);
    if (it != codes.end()) return static_cast<std::size_t>(it - codes.begin());
    return std::nullopt;
  }
  // Other column types compare the text of each non-missing cell.
  for (std::size_t r = 0; r < ids.size(); ++r) {
    if (!ids.is_null(r) && ids.text_at(r) == id) return r;
  }
  return std::nullopt;
}

/// A coordinate cell as degrees: numbers as they are, texts read as decimals.
double degrees_at(const Column& column, std::size_t row) {
  if (column.dtype() == DType::string) {
    const auto text = column.strings().get(row);
    // A missing text gives NaN, which station_info treats as an unknown position.
    return text ? parse_decimal(*text) : std::numeric_limits<double>::quiet_NaN();
  }
  return column.number_at(row);
}

}  // namespace

void check_input(const Table& ts) {
  // Checked in this order; only the first missing column is named.
  for (std::string_view name : {columns::kItemId, columns::kStationId, columns::kPointId, columns::kObsValue}) {
    if (!ts.has_column(name)) throw KeyError(std::string(name));
  }
  // A table still on its default row index is refused, as is any index that is not timestamps.
  if (ts.has_default_index() || ts.index()->dtype() != DType::timestamp) {
    throw TypeError("the observation table must be indexed by timestamps (STARTDATE)");
  }
}

std::optional<Table> read_catalogue(const std::optional<std::filesystem::path>& qcat_dir) {
  // With no directory, gives nullopt and writes nothing to the log.
  if (!qcat_dir) return std::nullopt;
  auto& log = journalkit::plotting_logger();
  try {
    Table quakes = QCAT::read_QCAT(*qcat_dir);
    log.info("成功读取地震目录: " + qcat_dir->string());
    return quakes;
  } catch (const std::exception& e) {
    log.error(std::string("读取地震目录出错: ") + e.what());
    return std::nullopt;
  }
}

std::string key_text(const Column& column, std::size_t row) {
  if (column.is_null(row)) return std::string(kMissingKey);
  // String cells are read through the string column; other kinds use text_at.
  if (column.dtype() == DType::string) return std::string(*column.strings().get(row));
  return column.text_at(row);
}

SeriesGroups::SeriesGroups(const Table& ts, const std::array<std::string_view, 3>& keys) {
  // Unsorted, so groups keep their order of first appearance. Missing keys are kept, so no rows
  // are dropped.
  Groups groups = ts.group_by({std::string(keys[0]), std::string(keys[1]), std::string(keys[2])},
                              /*sorted=*/false, /*drop_missing=*/false);
  keys_.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::array<std::string, 3> k;
    bool complete = true;
    for (std::size_t c = 0; c < 3; ++c) {
      const Column& column = groups.keys.column_at(c);
      // A group is complete only when none of its three keys is missing.
      complete = complete && !column.is_null(g);
      k[c] = key_text(column, g);
    }
    // Only complete groups can be found by find, so passing "nan" never finds a group with a
    // missing key. If two groups give the same joined text, emplace keeps the first.
    if (complete) by_text_.emplace(joined(k[0], k[1], k[2]), g);
    keys_.push_back(std::move(k));
    complete_.push_back(complete);
  }
  // The group rows are moved in last; the index g used above lines up keys_, complete_ and rows_.
  rows_ = std::move(groups.rows);
}

const std::vector<std::size_t>* SeriesGroups::find(std::string_view a, std::string_view b, std::string_view c) const {
  const auto it = by_text_.find(joined(a, b, c));
  // nullptr when no complete group has these texts.
  return it == by_text_.end() ? nullptr : &rows_[it->second];
}

StationInfo station_info(const Table& stations, std::string_view id, std::string_view unknown_name) {
  const auto row = find_row(stations, columns::kStationId, id);
  // An unknown id is titled with `unknown_name`, or with the id itself when that name is empty.
  if (!row) return {std::string(unknown_name.empty() ? id : unknown_name), std::nullopt};
  StationInfo info{key_text(stations.column_at(kNamePosition), *row), std::nullopt};
  const double lat = degrees_at(stations.column_at(kLatitudePosition), *row);
  const double lon = degrees_at(stations.column_at(kLongitudePosition), *row);
  // A position is set only when both latitude and longitude read as numbers.
  if (!std::isnan(lat) && !std::isnan(lon)) info.location = QCAT::Station{lat, lon};
  return info;
}

std::optional<ItemInfo> item_info(const Table& items, std::string_view id) {
  const auto row = find_row(items, columns::kItemId, id);
  if (!row) return std::nullopt;
  const Column& units = items.column_at(kUnitPosition);
  std::optional<std::string> unit;
  // A missing unit cell leaves the unit empty, not "nan".
  if (!units.is_null(*row)) unit = key_text(units, *row);
  return ItemInfo{key_text(items.column_at(kNamePosition), *row), std::move(unit)};
}

Table time_window(Table ts, const std::optional<DateLike>& start, const std::optional<DateLike>& end) {
  // With no bounds the table is returned as it is, and rows with no time are kept.
  if (!start && !end) return ts;
  const Timestamp lo = start ? start->timestamp() : NaT;
  const Timestamp hi = end ? end->timestamp() : NaT;
  const std::vector<Timestamp>& times = ts.time_index();
  std::vector<std::uint8_t> keep(times.size());
  for (std::size_t r = 0; r < times.size(); ++r) {
    const Timestamp t = times[r];
    // Both bounds are inclusive, and rows with no time are dropped whenever any bound is given.
    // For example, start 2020-01-01 alone keeps every dated row from that instant on.
    keep[r] = !t.is_nat() && (lo.is_nat() || t >= lo) && (hi.is_nat() || t <= hi);
  }
  return ts.filter(keep);
}

bool has_values(const Table& ts) {
  const Column& values = ts.column(columns::kObsValue);
  // The column is looked up first, so a table without OBSVALUE fails even when it is empty.
  return !ts.empty() && values.null_count() < values.size();
}

std::string sub_title(std::string_view station, std::string_view point, std::string_view item, bool set_zero,
                      double basevalue) {
  std::string title = std::string(station) + "/" + std::string(point) + "/" + std::string(item);
  // For example: "S1/P2/I3/base=12.3".
  if (set_zero) title += "/base=" + format_rounded(basevalue, 1);
  return title;
}

std::vector<double> y_ticks(const Table& ts, bool set_zero) {
  const auto [lo, hi] = value_range(ts.column(columns::kObsValue));
  // Values from 2 to 8 give [2, 5, 8], or [2, 0, 8] with set_zero.
  return {lo, set_zero ? 0.0 : (lo + hi) / 2, hi};
}

void draw_series(figure::Axes& ax, const Table& ts, std::string_view type, const std::optional<std::string>& label,
                 const figure::DrawOptions& extra) {
  const figure::Values x(ts.time_index());
  const Column& obs = ts.column(columns::kObsValue);
  // float32 and float64 values are passed on directly; any other type is first converted to
  // float64.
  const figure::Values y = obs.dtype() == DType::float32   ? figure::Values(obs.f32())
                           : obs.dtype() == DType::float64 ? figure::Values(obs.f64())
                                                           : figure::Values(obs.to_float64().f64());
  // Stems ignore `label` and `extra`.
  if (type == "stem") {
    ax.stem(x, y, "b-", " ", " ");
    return;
  }
  figure::DrawOptions opts;
  // The label is set before `extra` is merged in.
  if (label) opts.set("label", *label);
  opts.merge(extra);
  if (type == "scatter") {
    ax.scatter(x, y, opts);
  } else {
    ax.plot(x, y, "", opts);
  }
}

void add_earthquakes(figure::Axes& ax, const Table& quakes, const QCAT::Station& location, const Table& ts,
                     const std::optional<QCAT::Rules>& filters) {
  try {
    const std::vector<Timestamp>& times = ts.time_index();
    Timestamp first = NaT;
    Timestamp last = NaT;
    // The time range of the series, skipping rows with no time.
    for (const Timestamp t : times) {
      if (t.is_nat()) continue;
      if (first.is_nat() || t < first) first = t;
      if (last.is_nat() || t > last) last = t;
    }
    const std::vector<Timestamp>& origin = quakes.time_index();
    std::vector<std::uint8_t> within(origin.size());
    bool any = false;
    for (std::size_t r = 0; r < origin.size(); ++r) {
      // When the series has no dated row, `first` stays NaT and no earthquake is kept.
      within[r] = !origin[r].is_nat() && !first.is_nat() && origin[r] >= first && origin[r] <= last;
      any = any || within[r];
    }
    // Returns before filtering when no earthquake falls in the range.
    if (!any) return;
    const Table flagged = QCAT::filtered_qcats(quakes.filter(within), location, filters);
    const std::vector<std::int64_t>& flag = flagged.column("flag").i64();
    std::vector<std::uint8_t> relevant(flag.size());
    // Only rows whose flag is 1 are drawn.
    for (std::size_t r = 0; r < flag.size(); ++r) relevant[r] = flag[r] == 1;
    const Table selected = flagged.filter(relevant);
    if (selected.empty()) return;
    // Draws with _add_secondary_data's default style arguments.
    _add_secondary_data(ax, &selected);
  } catch (const std::exception& e) {
    journalkit::plotting_logger().error(std::string("处理地震数据时出错: ") + e.what());
  }
}

figure::Subplots make_figure(std::size_t n, double fig_height) {
  // The height grows with the panel count: 3 panels at 2.5 give a 10 × 7.5 inch figure.
  return figure::subplots(
      static_cast<int>(n),
      {.figsize = std::pair{kFigureWidth, fig_height * static_cast<double>(n)}, .sharex = true, .hspace = kPanelSpace});
}

}  // namespace tessera::chartwork::detail
