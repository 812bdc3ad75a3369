#pragma once
// Keeps the records of the "fetching" logger for as long as it lives.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tessera/journalkit.hpp"

namespace fetching_test {

class LogCapture {
public:
  LogCapture() : sink_(std::make_shared<Keeper>()) { tessera::journalkit::fetching_logger().add_sink(sink_); }
  ~LogCapture() { tessera::journalkit::fetching_logger().remove_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<tessera::journalkit::Record> records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
  }
  // Every record as "LEVEL message", one per element.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& r : records()) out.push_back(tessera::journalkit::level_name(r.level) + " " + r.message);
    return out;
  }

private:
  struct Keeper : tessera::journalkit::Sink {
    void write(const tessera::journalkit::Record& record) override {
      std::lock_guard lock(mutex);
      records.push_back(record);
    }
    mutable std::mutex mutex;
    std::vector<tessera::journalkit::Record> records;
  };
  std::shared_ptr<Keeper> sink_;
};

}  // namespace fetching_test
