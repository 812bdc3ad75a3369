// Normalized dates: every index timestamp moved into one reference year, so
// that several years of a series can be laid over each other.

#include <optional>
#include <string>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/postprocessing.hpp"

namespace tessera::postprocessing {

namespace {

constexpr std::string_view kNormColumn = "datetime_norm";

/// The index as timestamps: a timestamp index as it is, texts read one by one;
/// nullopt when the index holds no dates.
std::optional<std::vector<Timestamp>> index_times(const Table& df) {
  const auto& index = df.index();
  if (!index) return std::nullopt;  // row positions are not dates
  if (index->dtype() == DType::timestamp) return index->timestamps();
  if (index->dtype() != DType::string) return std::nullopt;
  const StringColumn& texts = index->strings();
  std::vector<Timestamp> out(texts.size());
  try {
    for (std::size_t r = 0; r < texts.size(); ++r) {
      const auto text = texts.get(r);
      out[r] = text ? parse_timestamp(*text) : NaT;
    }
  } catch (const ValueError&) {
    return std::nullopt;
  }
  return out;
}

/// Midnight of `d`'s month and day in `year`: 29 February becomes the 28th
/// outside leap years, and a date the year cannot hold falls back to the 28th
/// of its month.
Timestamp normalized_date(Timestamp d, int year) {
  const CivilTime c = d.civil();
  const int day = c.month == 2 && c.day == 29 && !detail::_is_leap_year(year) ? 28 : c.day;
  try {
    return make_timestamp(CivilTime{.year = year, .month = c.month, .day = day});
  } catch (const ValueError&) {
    return make_timestamp(CivilTime{.year = year, .month = c.month, .day = 28});
  }
}

}  // namespace

Table& create_normalized_dates(Table& df, int reference_year) {
  std::optional<std::vector<Timestamp>> times = index_times(df);
  if (!times) return df;
  const bool convert_index = df.index()->dtype() != DType::timestamp;

  // Everything is computed before the table is touched, so a failure leaves it as it was.
  std::vector<Timestamp> norm(times->size());
  Timestamp last_day = NaT;
  Timestamp last_norm = NaT;
  for (std::size_t r = 0; r < norm.size(); ++r) {
    const Timestamp d = (*times)[r];
    if (d.is_nat()) {
      throw ValueError("cannot normalize a missing timestamp (index row " + std::to_string(r) + ")");
    }
    const Timestamp day = d.floor_day();
    if (day != last_day) {  // samples of one day share their result
      last_day = day;
      last_norm = normalized_date(d, reference_year);
    }
    norm[r] = last_norm;
  }

  if (convert_index) df.set_index_labels(Column(std::move(*times)), df.index_name());
  df.set_column(std::string(kNormColumn), Column(std::move(norm)));
  return df;
}

}  // namespace tessera::postprocessing
