#pragma once
// Keeps the records that reach one logger while it is in scope.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tessera/journalkit.hpp"

namespace tessera_test {

class LogCapture {
public:
  /// Captures `logger`'s records; with `level`, the logger's level is set to it
  /// for the capture's lifetime.
  explicit LogCapture(tessera::journalkit::Logger& logger,
                      std::optional<tessera::journalkit::Level> level = std::nullopt)
      : logger_(logger), saved_level_(logger.level()), sink_(std::make_shared<Keeper>()) {
    if (level) logger_.set_level(*level);
    logger_.add_sink(sink_);
  }
  ~LogCapture() {
    logger_.remove_sink(sink_);
    logger_.set_level(saved_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<tessera::journalkit::Record> records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
  }
  /// Every record as "LEVEL message", in order.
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

  tessera::journalkit::Logger& logger_;
  tessera::journalkit::Level saved_level_;
  std::shared_ptr<Keeper> sink_;
};

}  // namespace tessera_test
