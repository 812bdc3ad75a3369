#pragma once
// Unpacking of gzip-packed OBSVALUE cells: the hot step of a minute or second
// fetch, one pass over the value column.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tessera/core/column.hpp"

namespace tessera::fetching::detail {

// The text held by each value of `values` at the positions `rows`, in that
// order: a present value is gzip bytes (one or more members, zero padding
// between and after them skipped) of UTF-8 text; a missing value gives "".
// With `replacement`, every occurrence of `replacement.from` in a text becomes
// `replacement.to` on the way; a text that is exactly `from` shares one
// dictionary entry of `to` instead of a copy per row.
// `describe(row)` names a row for an error message; it is called on the
// calling thread, while the rows unpack on up to `tessera::thread_limit()` threads.
// Throws ValueError (with `describe(row)`) for a value that is not gzip data
// or whose text is not UTF-8; TypeError when `values` holds neither bytes nor
// only missing values.
struct Replacement {
  std::string_view from;
  std::string_view to;
};

StringColumn gunzip_texts(const Column& values, std::span<const std::size_t> rows,
                          const std::function<std::string(std::size_t)>& describe,
                          const std::optional<Replacement>& replacement = std::nullopt);

}  // namespace tessera::fetching::detail
