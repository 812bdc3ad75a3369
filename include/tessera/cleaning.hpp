#pragma once
/// \file
/// Cleaning of observation tables: splitting day-packed line rows into one
/// timestamped row per sample.

#include <cstddef>
#include <string_view>

#include "tessera/core/table.hpp"
#include "tessera/visibility/cleaning.hpp"

namespace tessera::cleaning {

/// Splits line rows into the sample form of the observation table, leaving
/// `df` as it is; accepts const tables and temporaries, such as the table a
/// fetch returns.
///
/// `df` holds one row per line row: `STARTDATE` (timestamps, the time of the
/// first sample) and `OBSVALUE` (texts of samples separated by single blanks),
/// plus any other columns, which are repeated on every sample of their row.
///
/// For `sample_by_seconds` up to 3600 each row is expanded: its text is
/// stripped of surrounding white space and split at every single blank (two
/// adjacent blanks give an empty token); the token at position k lies k units
/// after the row's start, the unit being a second for an interval of 1, an hour
/// for 3600 and a minute for 60 and for any other interval. A row whose
/// `OBSVALUE` is absent gives one row with a missing time. The result is
/// indexed by the sample time (`STARTDATE`), sorted ascending with missing
/// times last (equal times keep the input row order), the other columns in
/// input order followed by `OBSVALUE` as float32. A large split builds its
/// columns on up to `tessera::thread_limit()` threads (tessera/core/parallel.hpp),
/// all joined before the call returns.
///
/// For longer intervals (daily data) each row is one sample: the result is
/// `df` sorted by `STARTDATE`, indexed by it, with each whole `OBSVALUE` text
/// parsed as one number (`OBSVALUE` keeps its position).
///
/// Any text that is not a decimal number (empty, "NULL", ...) gives NaN.
/// Returns a new table owned by the caller.
///
/// \throws KeyError when `STARTDATE` or `OBSVALUE` is missing; TypeError when
/// `STARTDATE` is not timestamps or `OBSVALUE` neither texts nor numbers
/// (texts only when expanding); ValueError when a sample time leaves the
/// representable range.
TESSERA_CLEANING_API Table split_lines(const Table& df, double sample_by_seconds);

/// `split_lines` on the caller's own table, with its documented side effect:
/// for intervals over 3600 seconds (daily data) `df` itself becomes the
/// converted table that is returned; for shorter intervals `df` is left as it
/// was. Chosen for a non-const table; pass `std::as_const(df)` to keep `df`
/// in every case.
///
/// \throws as the `const Table&` overload; on any error `df` is unchanged.
TESSERA_CLEANING_API Table split_lines(Table& df, double sample_by_seconds);

/// The number of samples `split_lines` makes of one present `OBSVALUE` text
/// when it expands rows: one more than the single blanks left once surrounding
/// white space is stripped (the empty text is one empty sample). Never throws.
TESSERA_CLEANING_API std::size_t line_sample_count(std::string_view text) noexcept;

}  // namespace tessera::cleaning
