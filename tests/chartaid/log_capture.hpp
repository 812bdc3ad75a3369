#pragma once
// Records what reaches the "plotting" logger while in scope.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tessera/journalkit.hpp"

namespace chartaid_test {

class LogCapture {
public:
  /// Captures the plotting logger's records; with `level` the logger's level
  /// is lowered (or raised) for the capture's lifetime.
  explicit LogCapture(tessera::journalkit::Level level = tessera::journalkit::Level::INFO)
      : logger_(tessera::journalkit::plotting_logger()), saved_level_(logger_.level()),
        sink_(std::make_shared<Sink>()) {
    logger_.set_level(level);
    logger_.add_sink(sink_);
  }
  ~LogCapture() {
    logger_.remove_sink(sink_);
    logger_.set_level(saved_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// "LEVEL message" of every record so far, in order.
  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
  }

private:
  struct Sink : tessera::journalkit::Sink {
    void write(const tessera::journalkit::Record& r) override {
      std::lock_guard lock(mutex);
      lines.push_back(tessera::journalkit::level_name(r.level) + " " + r.message);
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };

  tessera::journalkit::Logger& logger_;
  tessera::journalkit::Level saved_level_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace chartaid_test
