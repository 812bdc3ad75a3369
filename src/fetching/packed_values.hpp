#pragma once
// Unpacking of gzip-packed OBSVALUE cells: the hot step of a minute or second
// fetch, one pass over the value column.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "day_rows.hpp"
#include "tessera/core/column.hpp"

namespace tessera::fetching::detail {

// The text held by each value of `values` at the positions `rows`, in that
// order: a present value is gzip bytes (one or more members, zero padding
// between and after them skipped) of UTF-8 text; a missing value gives "".
// Every whole-day gap ("NULLALL") in a text becomes `day.null_run()` on the
// way; a text that is exactly one gap shares one dictionary entry of the run
// instead of a copy per row.
// `describe(row)` names a row for an error message; it is called on the
// calling thread, while the rows unpack on up to `tessera::thread_limit()` threads.
// Throws ValueError (with `describe(row)`) for a value that is not gzip data,
// whose text is not UTF-8, whose text would take more than
// `day.max_text_bytes()` (refused before more is allocated) or that would
// hold more than a day of samples once its gaps are filled; TypeError when
// `values` holds neither bytes nor only missing values.
StringColumn gunzip_texts(const Column& values, std::span<const std::size_t> rows,
                          const std::function<std::string(std::size_t)>& describe, const DayRows& day);

}  // namespace tessera::fetching::detail
