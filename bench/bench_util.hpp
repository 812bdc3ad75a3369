#pragma once
// Small helpers shared by the benchmark programs: peak memory of the process,
// inputs named by the environment, and a tab-separated table reader for the
// inputs the peers read too.

#include <cstddef>
#include <string>
#include <vector>

#include "tessera/core/table.hpp"

namespace tessera::bench {

/// Resets the kernel's peak resident set size of this process (Linux).
void reset_peak_rss();
/// Peak resident set size since the last reset, in bytes.
std::size_t peak_rss_bytes();
/// Current resident set size, in bytes.
std::size_t current_rss_bytes();

/// The value of the environment variable `name`, or `fallback` when it is unset or empty.
std::string env_or(const char* name, const char* fallback);

/// Reads a tab-separated file with a header line: columns named in
/// `time_columns` are parsed as timestamps, every other column is text.
Table read_tsv(const std::string& path, const std::vector<std::string>& time_columns);

}  // namespace tessera::bench
