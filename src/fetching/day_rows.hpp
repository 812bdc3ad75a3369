#pragma once
// What one day row of a series may hold: a packed row keeps the samples of one
// day at the row's interval, so a day is the bound on what a row may unpack
// or fill to. Without it a few bytes of outside data ("NULLALL" repeated, or a
// gzip bomb) could ask for gigabytes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tessera/core/table.hpp"
#include "tessera/fetching/data_fetcher.hpp"

namespace tessera::fetching::detail {

// The day of one sample interval: its gap text and the bounds of a row.
class DayRows {
public:
  // A day at `interval_seconds`; an interval outside (0, one day] gives a day of no samples.
  explicit DayRows(std::int64_t interval_seconds);

  std::int64_t interval() const noexcept { return interval_; }
  // Samples in one day: 86400 / interval, rounded down.
  std::size_t samples() const noexcept { return samples_; }
  // The text a whole-day gap becomes: "NULL" once per sample, blank separated.
  const std::string& null_run() const noexcept { return null_run_; }
  // The most bytes a row's unpacked text may take.
  std::size_t max_text_bytes() const noexcept { return samples_ * DataFetcher::kMaxSampleBytes; }

  // The whole-day gaps ("NULLALL") in `text`.
  static std::size_t gaps_in(std::string_view text) noexcept;
  // Whether `text`, holding `gaps` whole-day gaps, would have more samples
  // than one day once they are filled (counted as the line splitter counts).
  bool overfills(std::string_view text, std::size_t gaps) const noexcept;
  // "one day of 1440 samples at 60 s", for error messages.
  std::string limit_text() const;
  // Why a cell of `column` that `overfills` is refused.
  std::string overfill_text(std::string_view column) const;

  // Fills every whole-day gap in the text cells of `t`, except in the column
  // `except` (when given). Every cell is checked before anything is filled.
  // Throws ValueError naming the column and `describe(row)` for a cell that
  // would hold more than one day.
  void fill_gaps(Table& t, const std::function<std::string(std::size_t)>& describe, std::string_view except = {}) const;

private:
  std::int64_t interval_;
  std::size_t samples_;
  std::string null_run_;
};

}  // namespace tessera::fetching::detail
