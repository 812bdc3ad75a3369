#pragma once
// Shared helpers of the journalkit tests: a throw-away home directory, capture
// of standard error at the descriptor level, and a sink that keeps records.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessera/journalkit.hpp"

namespace journalkit_test {

// Points HOME at a fresh temporary directory before the first test and removes
// it after the last. `prepare` runs right after HOME is set (and before any
// test), which is where a test program arranges files or configures the root.
class HomeEnvironment : public ::testing::Environment {
public:
  explicit HomeEnvironment(std::function<void(const std::filesystem::path& home)> prepare = {});
  void SetUp() override;
  void TearDown() override;

private:
  std::function<void(const std::filesystem::path&)> prepare_;
};

// The home directory made by HomeEnvironment.
const std::filesystem::path& test_home();

// Redirects file descriptor 2 (so both stdio and direct writes) to a temporary
// file until stop(); stop() returns what was written meanwhile.
class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string stop();

private:
  int saved_fd_ = -1;
  std::FILE* target_ = nullptr;
};

// Keeps every record it is given; optionally also appends `tag` to a shared
// trail so tests can see the order in which sinks were reached.
class CaptureSink : public tessera::journalkit::Sink {
public:
  explicit CaptureSink(std::string tag = {}, std::vector<std::string>* trail = nullptr,
                       std::mutex* trail_mutex = nullptr);
  void write(const tessera::journalkit::Record& record) override;
  std::vector<tessera::journalkit::Record> records() const;

private:
  std::string tag_;
  std::vector<std::string>* trail_;
  std::mutex* trail_mutex_;
  mutable std::mutex mutex_;
  std::vector<tessera::journalkit::Record> records_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
std::size_t count_occurrences(const std::string& text, const std::string& needle);
std::vector<std::string> split_lines(const std::string& text);
// A text that occurs nowhere else in this process's output.
std::string unique_token(const std::string& label);
// Whether `line` is "<YYYY-MM-DD HH:MM:SS> - <rest>"; puts the time text and rest in the out-parameters.
bool split_record_line(const std::string& line, std::string& time, std::string& rest);

}  // namespace journalkit_test
