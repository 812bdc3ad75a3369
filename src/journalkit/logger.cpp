/*
 * Keeps a tree of loggers, each with a level, a parent pointer and an immutable sink list that add
 * and remove replace copy-on-write under a mutex. log takes a snapshot of each list, so it writes
 * without holding the lock. Each record goes up from the logger to the root and reaches every sink
 * on the way that accepts its level. With no sink anywhere, warnings and above go to stderr. Named
 * loggers are created on demand in a process-wide registry, each a direct child of the root, and
 * neither the registry nor any logger is ever destroyed.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "internal.hpp"

namespace tessera::journalkit {

namespace {

// Last resort for text that has no sink to go to; one fwrite keeps it whole.
void write_to_stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  // Flushing pushes the text out at once instead of leaving it in the stderr buffer.
  std::fflush(stderr);
}

void dispatch(Sink& sink, const Record& record) {
  // A failing sink must not turn logging into a failure of the code that logs.
  try {
    sink.write(record);
  } catch (const std::exception& e) {
    write_to_stderr("journalkit: a sink failed to write a record of logger '" + record.logger_name + "': " + e.what() +
                    "\n");
  } catch (...) {
    write_to_stderr("journalkit: a sink failed to write a record of logger '" + record.logger_name + "'\n");
  }
}

}  // namespace

// The list starts empty rather than null, so readers can always dereference it.
Logger::Logger(std::string name, Level level, Logger* parent)
    : name_(std::move(name)), level_(level), parent_(parent), sinks_(std::make_shared<const SinkList>()) {}

Level Logger::effective_level() const noexcept {
  const Level own = level();
  // NOTSET inherits up the parent chain; the root returns its own level even when NOTSET.
  if (own != Level::NOTSET || parent_ == nullptr) return own;
  return parent_->effective_level();
}

bool Logger::is_enabled_for(Level level) const noexcept {
  return static_cast<int>(level) >= static_cast<int>(effective_level());
}

// Only the pointer is copied under the lock; the list is const, so callers iterate it unlocked
// while add and remove install new lists.
std::shared_ptr<const Logger::SinkList> Logger::sink_snapshot() const {
  std::lock_guard lock(sinks_mutex_);
  return sinks_;
}

void Logger::log(Level level, std::string_view message) {
  // Only the originating logger's effective level filters here; after that each sink applies its
  // own accepts.
  if (!is_enabled_for(level)) return;
  // The record keeps the originating logger's name even when an ancestor's sinks write it.
  const Record record{std::chrono::system_clock::now(), name_, level, std::string(message)};
  bool any_sink = false;
  for (const Logger* logger = this; logger != nullptr; logger = logger->parent_) {
    const auto sinks = logger->sink_snapshot();
    for (const auto& sink : *sinks) {
      // Set even for a sink that rejects the level, so a rejected warning gets no stderr fallback.
      any_sink = true;
      if (sink->accepts(level)) dispatch(*sink, record);
    }
  }
  if (!any_sink && static_cast<int>(level) >= static_cast<int>(Level::WARNING)) {
    write_to_stderr(record.message + "\n");
  }
}

void Logger::add_sink(std::shared_ptr<Sink> sink) {
  if (!sink) return;
  std::lock_guard lock(sinks_mutex_);
  // A sink already in the list, by pointer, is not added twice.
  if (std::find(sinks_->begin(), sinks_->end(), sink) != sinks_->end()) return;
  auto updated = std::make_shared<SinkList>(*sinks_);
  updated->push_back(std::move(sink));
  sinks_ = std::move(updated);
}

void Logger::remove_sink(const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(sinks_mutex_);
  auto updated = std::make_shared<SinkList>(*sinks_);
  const auto removed = std::remove(updated->begin(), updated->end(), sink);
  // When the sink is absent, the list is left as it was.
  if (removed == updated->end()) return;
  updated->erase(removed, updated->end());
  sinks_ = std::move(updated);
}

bool Logger::has_sinks() const { return !sink_snapshot()->empty(); }

std::vector<std::shared_ptr<Sink>> Logger::sinks() const { return *sink_snapshot(); }

bool detail::LoggerAccess::configure_if_unset(Logger& logger, Level level,
                                              const std::vector<std::shared_ptr<Sink>>& sinks) {
  // Holds the same mutex as add_sink, so an existing sink is seen and a sink added meanwhile is
  // not overwritten.
  std::lock_guard lock(logger.sinks_mutex_);
  if (!logger.sinks_->empty()) return false;
  // The level changes only when the sinks are installed.
  logger.set_level(level);
  logger.sinks_ = std::make_shared<const Logger::SinkList>(sinks);
  return true;
}

// Loggers are never destroyed: a host's static destructors may still log
// while the process winds down.
Logger& root_logger() {
  // The root starts at WARNING, so loggers left at NOTSET drop DEBUG and INFO until a level is
  // set.
  static Logger* const root = new Logger(std::string(kRootLoggerName), Level::WARNING, nullptr);
  return *root;
}

Logger& get_logger(std::string_view name) {
  // An empty name or the root's name gives the root itself.
  if (name.empty() || name == kRootLoggerName) return root_logger();
  Logger& root = root_logger();

  struct Registry {
    std::mutex mutex;
    // std::less<> lets find take the string_view without building a string.
    std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
  };
  static Registry* const registry = new Registry;

  std::lock_guard lock(registry->mutex);
  auto found = registry->loggers.find(name);
  if (found == registry->loggers.end()) {
    // Every named logger's parent is the root itself, whatever its name, and NOTSET makes it
    // follow the root's level.
    std::unique_ptr<Logger> logger(new Logger(std::string(name), Level::NOTSET, &root));
    found = registry->loggers.emplace(std::string(name), std::move(logger)).first;
  }
  return *found->second;
}

}  // namespace tessera::journalkit
