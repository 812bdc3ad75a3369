/*
 * Implements the benchmark helpers on Linux's /proc files and the standard library. The memory
 * readers scan /proc/self/status for a kB field. The tab-separated reader splits each line into
 * views and sends each field to a timestamp or text column by its header name, then builds a
 * Table. Peak readings count from the last reset_peak_rss.
 */
#include "bench_util.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tessera/core/time_text.hpp"

namespace tessera::bench {

namespace {

// Returns the number after the first line that starts with key, e.g. "VmHWM:   20480 kB" gives
// 20480, since stoul skips the spaces and stops at " kB". A missing key or unreadable file gives
// 0.
std::size_t status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stoul(line.substr(key.size()));
  }
  return 0;
}

// Keeps empty fields: "a\t\tb" gives "a", "", "b". The views point into line, so they live only as
// long as the caller's string.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t tab = line.find('\t', pos);
    out.push_back(line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) return out;
    pos = tab + 1;
  }
}

}  // namespace

// Writing 5 to clear_refs makes the kernel reset the peak (VmHWM) to the current RSS.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::size_t peak_rss_bytes() { return status_kib("VmHWM:") * 1024; }
std::size_t current_rss_bytes() { return status_kib("VmRSS:") * 1024; }

Table read_tsv(const std::string& path, const std::vector<std::string>& time_columns) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line;
  std::getline(in, line);
  const auto header = split_tabs(line);
  std::vector<std::string> names(header.begin(), header.end());
  std::vector<std::vector<Timestamp>> times(names.size());
  std::vector<StringColumn> texts(names.size());
  std::vector<bool> is_time(names.size());
  for (std::size_t c = 0; c < names.size(); ++c) {
    is_time[c] = std::find(time_columns.begin(), time_columns.end(), names[c]) != time_columns.end();
  }
  // Every row must have exactly as many fields as the header, or the whole read throws.
  while (std::getline(in, line)) {
    const auto fields = split_tabs(line);
    if (fields.size() != names.size()) throw std::runtime_error("bad line in " + path);
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (is_time[c]) times[c].push_back(parse_timestamp(fields[c]));
      else
        texts[c].push_back(fields[c]);
    }
  }
  Table t;
  for (std::size_t c = 0; c < names.size(); ++c) {
    if (is_time[c]) t.set_column(names[c], Column(std::move(times[c])));
    else
      t.set_column(names[c], Column(std::move(texts[c])));
  }
  return t;
}

// An empty value counts as unset, so VAR= also falls back.
std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace tessera::bench
