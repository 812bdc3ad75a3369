#include "day_rows.hpp"

#include <algorithm>
#include <utility>

#include "tessera/cleaning.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/fetching/data_fetcher.hpp"

namespace tessera::fetching::detail {

DayRows::DayRows(std::int64_t interval_seconds)
    : interval_(interval_seconds),
      samples_(interval_seconds > 0 ? static_cast<std::size_t>(kSecondsPerDay / interval_seconds) : 0) {
  if (samples_ == 0) return;
  null_run_.reserve(samples_ * (DataFetcher::kNullToken.size() + 1));
  null_run_ += DataFetcher::kNullToken;
  for (std::size_t k = 1; k < samples_; ++k) {
    null_run_ += ' ';
    null_run_ += DataFetcher::kNullToken;
  }
}

std::size_t DayRows::gaps_in(std::string_view text) noexcept {
  const std::string_view gap = DataFetcher::kNullDay;
  std::size_t n = 0;
  for (std::size_t pos = text.find(gap); pos != std::string_view::npos; pos = text.find(gap, pos + gap.size())) ++n;
  return n;
}

bool DayRows::overfills(std::string_view text, std::size_t gaps) const noexcept {
  // No gaps, or gaps that fill with nothing: the text does not grow.
  if (gaps == 0 || samples_ == 0) return false;
  // Each gap is one sample before and a day of samples after. No overflow:
  // gaps < text size and samples <= 86400.
  return cleaning::line_sample_count(text) + gaps * (samples_ - 1) > samples_;
}

std::string DayRows::limit_text() const {
  return "one day of " + std::to_string(samples_) + " samples at " + std::to_string(interval_) + " s";
}

std::string DayRows::overfill_text(std::string_view column) const {
  return std::string(column) + " holds more samples than " + limit_text() + " once \"" +
         std::string(DataFetcher::kNullDay) + "\" is filled";
}

void DayRows::fill_gaps(Table& t, const std::function<std::string(std::size_t)>& describe,
                        std::string_view except) const {
  for (std::size_t c = 0; c < t.num_columns(); ++c) {
    const std::string& name = t.column_names()[c];
    const Column& column = std::as_const(t).column_at(c);
    if (column.dtype() != DType::string || name == except) continue;
    const StringColumn& texts = column.strings();
    const auto& dict = texts.dictionary();
    for (std::size_t entry = 0; entry < dict.size(); ++entry) {
      if (!overfills(dict[entry], gaps_in(dict[entry]))) continue;
      const auto codes = texts.codes();
      const auto at = std::find(codes.begin(), codes.end(), static_cast<std::int32_t>(entry));
      std::string message = overfill_text(name);
      if (at != codes.end()) message += "; " + describe(static_cast<std::size_t>(at - codes.begin()));
      throw ValueError(message);
    }
  }
  for (std::size_t c = 0; c < t.num_columns(); ++c) {
    Column& column = t.column_at(c);
    if (column.dtype() == DType::string && t.column_names()[c] != except) {
      column.strings().replace_all(DataFetcher::kNullDay, null_run_);
    }
  }
}

}  // namespace tessera::fetching::detail
