#pragma once
// What the two figure families share between the steps of plotter_steps.hpp:
// input checks, the catalogue read once per call, series lookup, metadata
// lookup, the time window, titles and ticks, drawing a series, the earthquakes
// of a panel, and making and saving a figure. Private to the module.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plotter_steps.hpp"
#include "tessera/core/table.hpp"

namespace tessera::chartwork::detail {

/// Space between stacked panels, fraction of the mean panel height.
inline constexpr double kPanelSpace = 0.5;
/// Width of every figure, inches.
inline constexpr double kFigureWidth = 10;

/// \throws KeyError for the first of `ITEMID`, `STATIONID`, `POINTID`,
/// `OBSVALUE` that `ts` lacks; TypeError when its index is not timestamps.
void check_input(const Table& ts);

/// The earthquake table of `qcat_dir`, read within its guard: logs
/// "成功读取地震目录: " + path, or the error "读取地震目录出错: " + reason and
/// gives nullopt.
std::optional<Table> read_catalogue(const std::optional<std::filesystem::path>& qcat_dir);

/// Text of a key cell as messages and file names write it ("nan" when missing).
std::string key_text(const Column& column, std::size_t row);

/// The groups of `ts` by three key columns in order of first appearance
/// (missing keys kept), found by their key texts.
class SeriesGroups {
public:
  SeriesGroups(const Table& ts, const std::array<std::string_view, 3>& keys);
  std::size_t size() const noexcept { return rows_.size(); }
  /// The key texts of group `g`.
  const std::array<std::string, 3>& key(std::size_t g) const { return keys_[g]; }
  /// True when group `g` has no missing key.
  bool complete(std::size_t g) const { return complete_[g]; }
  /// Row positions of group `g`.
  const std::vector<std::size_t>& rows(std::size_t g) const { return rows_[g]; }
  /// The group with these key texts and no missing key, if any.
  const std::vector<std::size_t>* find(std::string_view a, std::string_view b, std::string_view c) const;

private:
  std::vector<std::array<std::string, 3>> keys_;
  std::vector<bool> complete_;
  std::vector<std::vector<std::size_t>> rows_;
  std::unordered_map<std::string, std::size_t> by_text_;
};

/// A station's title name and position (latitude, longitude) for the catalogue filter.
struct StationInfo {
  std::string name;
  std::optional<QCAT::Station> location;
};
/// The first row of `stations` whose `STATIONID` is `id`: name at position 1,
/// latitude at 3 and longitude at 2; no row: `unknown_name` (default `id`) as
/// name and no position.
StationInfo station_info(const Table& stations, std::string_view id, std::string_view unknown_name = {});

/// Name (position 1) and unit code (position 2) of an item.
struct ItemInfo {
  std::string name;
  std::optional<std::string> unit;
};
/// The first row of `items` whose `ITEMID` is `id`, or nullopt.
std::optional<ItemInfo> item_info(const Table& items, std::string_view id);

/// The rows of `ts` within [start, end], an absent bound open; the table
/// itself when neither bound is given.
Table time_window(Table ts, const std::optional<DateLike>& start, const std::optional<DateLike>& end);

/// True when `ts` has rows and some `OBSVALUE` present.
bool has_values(const Table& ts);

/// "station/point/item", plus "/base=" and the base value to one decimal when `set_zero`.
std::string sub_title(std::string_view station, std::string_view point, std::string_view item, bool set_zero,
                      double basevalue);

/// [min, 0, max] when `set_zero`, else [min, mid, max], of the present values.
std::vector<double> y_ticks(const Table& ts, bool set_zero);

/// Draws the series on `ax` as "stem" (blue stems, nothing else), "scatter" or
/// "line" (any other type). `label` (when given) and `extra` go to line and scatter.
void draw_series(figure::Axes& ax, const Table& ts, std::string_view type, const std::optional<std::string>& label,
                 const figure::DrawOptions& extra);

/// The earthquakes of `quakes` within the time range of `ts` that the rules
/// flag for `location`, on a twin axis; errors are logged as
/// "处理地震数据时出错: " + reason and end only this panel's earthquakes.
void add_earthquakes(figure::Axes& ax, const Table& quakes, const QCAT::Station& location, const Table& ts,
                     const std::optional<QCAT::Rules>& filters);

/// A figure of `n` stacked panels sharing x, `kFigureWidth` × `fig_height` × n inches.
figure::Subplots make_figure(std::size_t n, double fig_height);

}  // namespace tessera::chartwork::detail
