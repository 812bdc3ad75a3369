/*
 * Gives the journalkit tests a private HOME, a way to capture standard error, a sink that records
 * what it receives, and small text helpers. HomeEnvironment makes a temporary directory, points
 * HOME at it and runs a per-program preparation step before any test; test_home returns that path
 * to the tests. StderrCapture swaps file descriptor 2 for a temporary file until stop returns the
 * text. CaptureSink stores records under its own mutex and can also append a tag to a trail shared
 * with other sinks, so tests see the order in which sinks were written.
 */
#include "test_support.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <unistd.h>

namespace journalkit_test {

namespace fs = std::filesystem;

namespace {
// Set once in HomeEnvironment::SetUp and empty until then, so test_home is only meaningful inside
// tests.
fs::path g_home;
}

HomeEnvironment::HomeEnvironment(std::function<void(const fs::path&)> prepare) : prepare_(std::move(prepare)) {}

// mkdtemp replaces the XXXXXX in place, so the string ends up holding the new directory's name.
// HOME is exported before prepare_ runs and before any test.
void HomeEnvironment::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "journalkit-home-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  g_home = pattern;
  ::setenv("HOME", g_home.c_str(), 1);
  if (prepare_) prepare_(g_home);
}

// The error_code overload keeps a cleanup failure from throwing during teardown.
void HomeEnvironment::TearDown() {
  std::error_code ec;
  fs::remove_all(g_home, ec);
}

const fs::path& test_home() { return g_home; }

// Flushing first keeps earlier buffered output out of the capture. The original descriptor is
// duplicated so stop can put it back.
StderrCapture::StderrCapture() {
  std::fflush(stderr);
  target_ = std::tmpfile();
  if (target_ == nullptr) throw std::runtime_error("tmpfile failed");
  saved_fd_ = ::dup(STDERR_FILENO);
  if (saved_fd_ < 0 || ::dup2(::fileno(target_), STDERR_FILENO) < 0) {
    throw std::runtime_error("cannot redirect standard error");
  }
}

// Stops only if stop has not already run, which is marked by saved_fd_ being -1.
StderrCapture::~StderrCapture() {
  if (saved_fd_ >= 0) stop();
}

// Flushes the stdio buffer before restoring the descriptor, so output from this period lands in
// the temporary file, then rewinds and reads it all.
std::string StderrCapture::stop() {
  std::fflush(stderr);
  ::dup2(saved_fd_, STDERR_FILENO);
  ::close(saved_fd_);
  saved_fd_ = -1;
  std::string text;
  std::rewind(target_);
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, target_)) > 0) text.append(buffer, n);
  std::fclose(target_);
  target_ = nullptr;
  return text;
}

CaptureSink::CaptureSink(std::string tag, std::vector<std::string>* trail, std::mutex* trail_mutex)
    : tag_(std::move(tag)), trail_(trail), trail_mutex_(trail_mutex) {}

// The record is stored under this sink's mutex. The tag goes under the shared trail mutex, so
// several sinks on different loggers can record their order in one list.
void CaptureSink::write(const tessera::journalkit::Record& record) {
  {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
  }
  if (trail_ != nullptr) {
    std::lock_guard lock(*trail_mutex_);
    trail_->push_back(tag_);
  }
}

std::vector<tessera::journalkit::Record> CaptureSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::size_t count_occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  // Counts non-overlapping matches by resuming after each one, so "aa" in "aaa" counts once.
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// A trailing newline adds no empty last line, while an empty line between two others is kept:
// "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The process id and an atomic counter make each token distinct within and across test programs.
std::string unique_token(const std::string& label) {
  static std::atomic<int> counter{0};
  return label + "#" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

bool split_record_line(const std::string& line, std::string& time, std::string& rest) {
  // The first 19 characters must be the stamp followed by " - "; [\s\S]* lets the rest hold any
  // characters, including line breaks.
  static const std::regex pattern(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}) - ([\s\S]*)$)");
  std::smatch match;
  if (!std::regex_match(line, match, pattern)) return false;
  time = match[1].str();
  rest = match[2].str();
  return true;
}

}  // namespace journalkit_test
