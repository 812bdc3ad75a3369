#pragma once
/// \file
/// Post-processing of observation series: a robust outlier filter built on a
/// rolling median absolute deviation, resampling into regular time bins per
/// series, and normalized calendar dates for laying years over each other.
///
/// Missing values are NaN in real columns and `NaT` in timestamp columns, as
/// everywhere in tessera.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tessera/core/table.hpp"
#include "tessera/core/timestamp.hpp"
#include "tessera/visibility/postprocessing.hpp"

namespace tessera::postprocessing {

/// Scale that makes the median absolute deviation comparable to a standard
/// deviation for normally distributed data.
inline constexpr double kMadScale = 1.4826;
/// Default number of samples in each window of `filter_with_fast_mad`.
inline constexpr std::int64_t kDefaultWindowSize = 15;
/// Default number of spread units a sample may lie from its local median.
inline constexpr double kDefaultThresholdFactor = 5.0;
/// Default aggregation of `resample_timeseries_data`.
inline constexpr std::string_view kDefaultAggMethod = "mean";
/// Default reference year of `create_normalized_dates` (a leap year, so that
/// 29 February has a place).
inline constexpr int kDefaultReferenceYear = 2024;

// --- robust filtering -------------------------------------------------------

/// The scaled median absolute deviation of one window of values:
/// 1.4826 × median(|x − median(x)|), the median of an even count being the mean
/// of its two middle values. NaN when `x` holds a NaN or is empty (and when the
/// deviations themselves are undefined, as |inf − inf|). Does not modify `x`;
/// O(n) extra memory. Never throws except `std::bad_alloc`.
TESSERA_POSTPROCESSING_API double fast_mad(std::span<const double> x);

/// Replaces isolated spikes of a series by their local median.
///
/// The series is positional: row order only, timestamps play no part. With
/// w = `window_size`, h = ⌊w/2⌋ and k = `threshold_factor`:
/// - the rolling median at i is the median of the w values at positions
///   i − h .. i − h + w − 1 (so an even window reaches one position further
///   back than forward); it is missing unless that window lies wholly inside
///   the series and holds no NaN;
/// - missing medians are filled by carrying the last present one forward, then
///   the first present one backward over the start (missing everywhere when
///   no window is complete);
/// - deviation(i) = |data(i) − median(i)|, missing where data(i) is missing;
/// - the rolling spread is `fast_mad` of the w deviations of the same window,
///   present only when all w are, and filled the same way;
/// - a sample is an outlier when deviation(i) > k × spread(i) (strictly; a
///   comparison with a missing value is false, so NaN samples stay NaN) and
///   is replaced by median(i). One pass: the result is not filtered again.
///
/// Exact: both rolling statistics come from sorted windows slid one sample at
/// a time (no approximate selection) and equal what `fast_mad` and a plain
/// median give window by window. Cost per sample: a shift of the values
/// between the leaving and the entering one (at most w moves, typically a
/// few) and O(log w) comparisons (a count of w for w <= 64); two arrays of n
/// doubles besides the result.
///
/// \param data the series; not modified.
/// \param window_size w, at least 1. A series shorter than w comes back unchanged.
/// \param threshold_factor k (NaN: nothing is an outlier).
/// \return the filtered copy, as long as `data`.
/// \throws ValueError when `window_size` < 1.
TESSERA_POSTPROCESSING_API std::vector<double> filter_with_fast_mad(std::span<const double> data,
                                                                    std::int64_t window_size = kDefaultWindowSize,
                                                                    double threshold_factor = kDefaultThresholdFactor);

/// The float32 series form: the statistics are computed in double precision on
/// the widened values and an outlier takes its median rounded to float.
/// Otherwise as the double overload.
/// \throws ValueError when `window_size` < 1.
TESSERA_POSTPROCESSING_API std::vector<float> filter_with_fast_mad(std::span<const float> data,
                                                                   std::int64_t window_size = kDefaultWindowSize,
                                                                   double threshold_factor = kDefaultThresholdFactor);

/// The table form: a copy of the observation table `df` whose `OBSVALUE`
/// column is the filtered series (see the series form); every other column,
/// the index and the row order are unchanged, and `df` is not modified.
/// A float32 or float64 `OBSVALUE` keeps its kind; int64 and bool values
/// become float64, since a replacing median may be fractional.
/// \throws KeyError when `df` has no `OBSVALUE` column; TypeError when it is
/// not numeric; ValueError when `window_size` < 1.
TESSERA_POSTPROCESSING_API Table filter_with_fast_mad(const Table& df, std::int64_t window_size = kDefaultWindowSize,
                                                      double threshold_factor = kDefaultThresholdFactor);

// --- resampling ---------------------------------------------------------------

/// Regular time bins per series of an observation table.
///
/// `df` holds `STARTDATE` as an ordinary column (timestamps, or texts that
/// `parse_timestamp` reads; an absent text is a missing time) and `STATIONID`,
/// `POINTID`, `ITEMID`, `OBSVALUE` (numeric). A series is one
/// (`STATIONID`, `POINTID`, `ITEMID`) triple; rows with any of the three
/// missing belong to no series and are dropped, and so are rows with a missing
/// time. Other columns are ignored.
///
/// Each series is binned on its own: bins of width `freq` are aligned to
/// midnight of the day of the series' earliest sample (they start at that
/// midnight plus whole multiples of the width, also past the day when the
/// width does not divide it), run without gaps from the bin holding the
/// earliest sample to the bin holding the latest, are labelled by their start
/// and hold the samples from their start (inclusive) to their end (exclusive). `agg_method` aggregates a
/// bin ignoring NaN: "mean", "median" (mean of the two middle values for an
/// even count), "max" and "min" give NaN for a bin without values, "sum" gives 0.
///
/// The result is a new table with the columns `STARTDATE` (bin start),
/// `OBSVALUE`, `STATIONID`, `POINTID`, `ITEMID`, one row per bin, series in
/// ascending (`STATIONID`, `POINTID`, `ITEMID`) order (texts by code point) and
/// bins in time order within a series; its row labels are the positions 0, 1, 2, ...
/// `OBSVALUE` is float32 when the input's is, float64 otherwise; the key columns
/// keep their kinds. A table without any complete series gives an empty table
/// with these five columns.
///
/// `freq` is an interval text (`parse_interval`): an optional positive integer
/// count followed by a unit: "s" (second), "min" (minute), "h" or "H" (hour),
/// "D" (day), such as "D", "H", "15min". Rows may come in any order (series interleaved, times unsorted).
/// A few passes over the rows in their own order, O(rows + bins) time and
/// memory; the median also groups the values by bin (O(rows) more).
///
/// Checks, in this order (the first failure is thrown; `df` is never modified):
/// \throws ValueError "缺少必要的列: <name>" for the first required column missing
/// (looked for in the order `STARTDATE`, `STATIONID`, `POINTID`, `ITEMID`,
/// `OBSVALUE`); TypeError when `STARTDATE` is neither timestamps nor texts, and
/// the ValueError of `parse_timestamp` for a text it cannot read; ValueError
/// "Invalid frequency: <freq>" for an unrecognised `freq`; ValueError
/// "不支持的聚合方法，请选择'mean', 'sum', 'median', 'max', 'min'之一" for any
/// other `agg_method`; TypeError when `OBSVALUE` is not numeric. The two
/// argument checks are made even when there is nothing to resample.
TESSERA_POSTPROCESSING_API Table resample_timeseries_data(const Table& df, std::string_view freq,
                                                          std::string_view agg_method = kDefaultAggMethod);

// --- normalized dates -----------------------------------------------------------

/// Adds the column `datetime_norm` (replacing one of that name) to `df`: each
/// index timestamp moved to the same month and day of `reference_year`, at
/// midnight, in row order. 29 February becomes 28 February when
/// `reference_year` is not a leap year; when a date does not exist or cannot
/// be represented in `reference_year` (only possible near the ends of the
/// representable range, 1677 and 2262), the 28th of its month is used instead.
///
/// A text index is first converted with `parse_timestamp` (an absent text is a
/// missing time) and installed on `df` as a timestamp index. When the index
/// cannot be converted (a text that is not a date, or an index of numbers or
/// default positions, which are not dates) `df` is returned unchanged, without
/// `datetime_norm`: callers must not assume the column exists.
///
/// \param df the table, changed in place; rows keep their order and index.
/// \param reference_year the calendar year the dates move to.
/// \return `df`.
/// \throws ValueError naming the row for a missing index timestamp, and the
/// `make_timestamp` ValueError when neither the date nor the 28th of its month
/// exists in `reference_year`; on these errors `df` is left as it was.
TESSERA_POSTPROCESSING_API Table& create_normalized_dates(Table& df, int reference_year = kDefaultReferenceYear);

namespace detail {

/// Gregorian leap-year rule (divisible by 4 and not by 100, or by 400). Internal
/// to the module.
constexpr bool _is_leap_year(int year) noexcept { return is_leap_year(year); }

}  // namespace detail

}  // namespace tessera::postprocessing
