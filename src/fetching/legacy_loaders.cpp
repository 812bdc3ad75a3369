/*
 * Fixed-purpose loaders built on fetching_data: a window of days ending now, an hourly resistivity
 * series with one installation's dropouts blanked, and a daily water-level series put on a
 * gap-free calendar with gaps filled backward. The helpers in the anonymous namespace do the table
 * work: text masks, the day calendar and backward fill. The two year loaders pass their fetch
 * through fetched, which turns an empty optional into KeyError.
 */
#include "tessera/fetching/legacy_loaders.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "fetch_support.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/fetching/data_fetcher.hpp"

namespace tessera::fetching {

namespace {

constexpr std::string_view kDayFormat = "%Y%m%d";
constexpr std::string_view kHistoryStart = "20090101";
constexpr double kMaxPeriodDays = 100000;  // well inside the nanosecond range

constexpr std::string_view kResistivityMethod = "直流单装置地电阻率";
constexpr std::string_view kResistivityStation = "370082";
constexpr std::string_view kResistivityItems[] = {"3211", "3212"};
constexpr float kResistivityFloor = 8.0F;

constexpr std::string_view kWaterMethod = "水位";
constexpr std::string_view kWaterStation = "郯城";
constexpr std::string_view kWaterStationId = "37005H";
constexpr std::string_view kWaterStationIdFixed = "37005h";

// Today in the same YYYYMMDD form as kHistoryStart.
std::string today() { return format_timestamp(Timestamp::now(), kDayFormat); }

// A fetch that found nothing has nothing to correct: the column the correction needs is missing.
Table fetched(std::optional<Table> t) {
  if (!t) throw KeyError(std::string(columns::kObsValue) + " (the fetch found no matching data table or method)");
  return std::move(*t);
}

// A mask over the rows whose text in `column` is one of `texts`.
std::vector<std::uint8_t> text_in(const Column& column, std::initializer_list<std::string_view> texts) {
  std::vector<std::uint8_t> mask(column.size(), 0);
  // A column that does not hold text matches no row.
  if (column.dtype() != DType::string) return mask;
  const StringColumn& s = column.strings();
  // Each dictionary entry is compared once; rows then look up their code, and a negative code
  // (missing) never matches.
  std::vector<std::uint8_t> wanted(s.dictionary().size(), 0);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    for (std::string_view text : texts) wanted[i] |= static_cast<std::uint8_t>(s.dictionary()[i] == text);
  }
  for (std::size_t row = 0; row < mask.size(); ++row) {
    const std::int32_t code = s.codes()[row];
    mask[row] = code >= 0 ? wanted[static_cast<std::size_t>(code)] : 0;
  }
  return mask;
}

// Each missing value takes the next later value of its column.
void backward_fill(Column& column) {
  const std::size_t n = column.size();
  if (n == 0) return;
  std::visit(
      [n](auto& values) {
        using T = std::decay_t<decltype(values)>;
        if constexpr (std::is_same_v<T, std::vector<double>> || std::is_same_v<T, std::vector<float>>) {
          // Going from the second-to-last row back to the first, a run of gaps takes the first
          // value after it: [1, NaN, NaN, 4] becomes [1, 4, 4, 4], while trailing gaps stay
          // missing.
          for (std::size_t row = n - 1; row-- > 0;) {
            if (std::isnan(values[row])) values[row] = values[row + 1];
          }
        } else if constexpr (std::is_same_v<T, std::vector<Timestamp>>) {
          for (std::size_t row = n - 1; row-- > 0;) {
            if (values[row].is_nat()) values[row] = values[row + 1];
          }
        } else if constexpr (std::is_same_v<T, StringColumn>) {
          auto& codes = values.mutable_codes();
          for (std::size_t row = n - 1; row-- > 0;) {
            // A negative code is a missing text; copying the code copies the later text.
            if (codes[row] < 0) codes[row] = codes[row + 1];
          }
        } else if constexpr (std::is_same_v<T, BinaryColumn>) {
          for (std::size_t row = n - 1; row-- > 0;) {
            // An element that tests false takes the next one.
            if (!values[row]) values[row] = values[row + 1];
          }
        }
        // int64 and bool hold no missing values.
      },
      column.storage());
}

// One row per day from the earliest to the latest of `times`: the position of
// that day's row in `times`, or kMissingRow. `days` receives the calendar.
std::vector<std::size_t> calendar_rows(const std::vector<Timestamp>& times, std::vector<Timestamp>& days) {
  // Missing times are ignored; with no present time the result is empty and `days` is left as it
  // was.
  Timestamp first = Timestamp::NaT();
  Timestamp last = Timestamp::NaT();
  for (const Timestamp t : times) {
    if (t.is_nat()) continue;
    if (first.is_nat() || t < first) first = t;
    if (last.is_nat() || t > last) last = t;
  }
  std::vector<std::size_t> rows;
  if (first.is_nat()) return rows;
  const Duration day = Duration::days(1);
  // Whole days from first to last plus one: a first time of the 1st and a last time of the 3rd at
  // the same hour give 3 rows.
  const auto count = static_cast<std::size_t>((last - first).ns / day.ns) + 1;
  rows.assign(count, Column::kMissingRow);
  days.resize(count);
  for (std::size_t k = 0; k < count; ++k) days[k] = first + day * static_cast<std::int64_t>(k);
  for (std::size_t row = 0; row < times.size(); ++row) {
    const Timestamp t = times[row];
    // A time that is not a whole number of days after the first (noon when the first is midnight)
    // has no calendar slot.
    if (t.is_nat() || (t - first).ns % day.ns != 0) continue;  // off the calendar: dropped
    std::size_t& slot = rows[static_cast<std::size_t>((t - first).ns / day.ns)];
    if (slot != Column::kMissingRow) {
      // Two rows on the same day throw instead of one silently replacing the other.
      throw ValueError("cannot reindex on an axis with duplicate labels (" + format_timestamp(t) + ")");
    }
    slot = row;
  }
  return rows;
}

}  // namespace

std::optional<Table> load_Oracle_data_daily(const std::optional<db::Connection>& conn, double period,
                                            std::string_view is_preprocessed, std::string_view item,
                                            std::string_view datatype, bool gzip_flag) {
  // NaN, infinities and periods beyond the limit are rejected before the conversion to
  // nanoseconds.
  if (!std::isfinite(period) || std::abs(period) > kMaxPeriodDays) {
    throw ValueError("period must be a number of days within ±" + std::to_string(static_cast<int>(kMaxPeriodDays)) +
                     ", got " + format_repr(period));
  }
  const Timestamp now = Timestamp::now();
  // The period in days becomes rounded nanoseconds: 1.5 gives 36 hours, and a negative period puts
  // the start after now.
  const auto span =
      Duration{static_cast<std::int64_t>(std::llround(period * static_cast<double>(Duration::days(1).ns)))};
  const std::string start = format_timestamp(now - span, kDayFormat);
  // Both dates are whole days; all stations and all items of the method are fetched.
  return fetching_data(conn, start, format_timestamp(now, kDayFormat), item, kAll, datatype, is_preprocessed,
                       std::string(kAll), gzip_flag);
}

Table load_Oracle_data_resistivity_year(const std::optional<db::Connection>& conn, DateLike date_0) {
  Table t = fetched(
      fetching_data(conn, date_0, today(), kResistivityMethod, kAll, SampleRateType::HOUR, DatabaseType::PREPROCESSED));
  // A fetch without rows is returned as it is.
  if (t.empty()) return t;
  Column& values = t.column(columns::kObsValue);
  // The masks are built once and read row by row, so the correction needs the station, item and
  // value columns.
  const auto at_station = text_in(t.column(columns::kStationId), {kResistivityStation});
  const auto of_item = text_in(t.column(columns::kItemId), {kResistivityItems[0], kResistivityItems[1]});
  auto& obs = values.f32();
  for (std::size_t row = 0; row < obs.size(); ++row) {
    // Dropouts of this installation read as small positive values; a real reading is far above 8.
    if (at_station[row] != 0 && of_item[row] != 0 && obs[row] < kResistivityFloor) obs[row] = std::nanf("");
  }
  return t;
}

Table load_Oracle_data_water_year(const std::optional<db::Connection>& conn) {
  Table t = fetched(fetching_data(conn, kHistoryStart, today(), kWaterMethod, kWaterStation, SampleRateType::DAY,
                                  DatabaseType::PREPROCESSED));
  // The id is rewritten in every text column before reindexing.
  detail::replace_in_texts(t, kWaterStationId, kWaterStationIdFixed);
  Column& values = t.column(columns::kObsValue);
  // An empty value column becomes an empty float column and the table is returned without
  // reindexing.
  if (values.size() == 0) {
    values = Column(std::vector<float>());
    return t;
  }
  // Any other value type is converted to float32 by way of float64.
  if (values.dtype() != DType::float32) {
    const Column wide = values.to_float64();
    values = Column(std::vector<float>(wide.f64().begin(), wide.f64().end()));
  }

  std::vector<Timestamp> days;
  // Days without a reading get kMissingRow, and the calendar days become the index labels; each
  // column is then backward-filled.
  Table daily = t.take(calendar_rows(t.time_index(), days));
  daily.set_index_labels(Column(std::move(days)));
  for (std::size_t c = 0; c < daily.num_columns(); ++c) backward_fill(daily.column_at(c));
  return daily;
}

}  // namespace tessera::fetching
