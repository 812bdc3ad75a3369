#pragma once
/// \file
/// Cleaning of observation tables: splitting day-packed line rows into one
/// timestamped row per sample.

#include "tessera/core/table.hpp"
#include "tessera/visibility/cleaning.hpp"

namespace tessera::cleaning {

/// Splits line rows into the sample form of the observation table.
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
/// `OBSVALUE` is absent gives one row with a missing time. The result is a new
/// table indexed by the sample time (`STARTDATE`), sorted ascending with
/// missing times last (equal times keep the input row order), the other
/// columns in input order followed by `OBSVALUE` as float32; `df` is left as
/// it was.
///
/// For longer intervals (daily data) each row is one sample: `df` itself is
/// sorted by `STARTDATE`, indexed by it and its whole `OBSVALUE` text parsed
/// as one number (in place, `OBSVALUE` keeps its position); the converted
/// table is returned as well.
///
/// Any text that is not a decimal number (empty, "NULL", ...) gives NaN.
///
/// \throws KeyError when `STARTDATE` or `OBSVALUE` is missing; TypeError when
/// `STARTDATE` is not timestamps or `OBSVALUE` neither texts nor numbers
/// (texts only when expanding); ValueError when a sample time leaves the
/// representable range. On any error `df` is unchanged.
TESSERA_CLEANING_API Table split_lines(Table& df, double sample_by_seconds);

}  // namespace tessera::cleaning
