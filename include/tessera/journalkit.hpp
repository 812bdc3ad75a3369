#pragma once
/// \file
/// Process-wide logging of tessera.
///
/// Loggers are named and live for the whole process. A record passes a
/// logger's effective level, goes to the logger's own sinks and then up to the
/// root logger's sinks; the root's level does not filter records that come up
/// from another logger, and each sink may have a level of its own.
///
/// The library logs through `plotting_logger()`, `fetching_logger()` and
/// `cleaning_logger()`. The first call of any of them (or of
/// `ensure_configured()`) sets logging up once for the process: a log
/// directory in the user's profile, `app.log` in it (appended to, never
/// truncated), and, unless the host program already gave the root a sink, the
/// root at level INFO with a file sink and a standard-error sink. Every record
/// reads "2024-03-05 14:07:09 - fetching - ERROR - message" (local time to the
/// second). Text is UTF-8.
///
/// A host program that wants its own logging gives the root a sink (and a
/// level) through `root_logger()` before the library first logs; the set-up
/// then leaves the root alone.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/visibility/journalkit.hpp"

namespace tessera::journalkit {

/// Severity of a record; the numbers order the levels and may be compared.
enum class Level : int {
  NOTSET = 0,  ///< No level of its own: a logger then takes the root's level; a sink accepts all.
  DEBUG = 10,
  INFO = 20,
  WARNING = 30,
  ERROR = 40,
  CRITICAL = 50,
};

/// Name of the logger every other logger passes its records up to.
inline constexpr std::string_view kRootLoggerName = "root";
/// Name of the logger of figure style, reindexing and the plotters.
inline constexpr std::string_view kPlottingLoggerName = "plotting";
/// Name of the logger of data access and export.
inline constexpr std::string_view kFetchingLoggerName = "fetching";
/// Name of the logger of line splitting.
inline constexpr std::string_view kCleaningLoggerName = "cleaning";
/// File name of the log file inside the log directory.
inline constexpr std::string_view kLogFileName = "app.log";

/// The upper-case name of `level` ("DEBUG", "INFO", "WARNING", "ERROR",
/// "CRITICAL", "NOTSET"); a value between the named levels reads "Level 25".
TESSERA_JOURNALKIT_API std::string level_name(Level level);

/// One logged event, handed to every sink that accepts its level.
struct Record {
  std::chrono::system_clock::time_point time;  ///< When the record was made.
  std::string logger_name;                     ///< Name of the logger it was logged on.
  Level level = Level::NOTSET;                 ///< Its severity.
  std::string message;                         ///< The message text, UTF-8, as given.
};

/// The record as one line without a line end:
/// "<local time %Y-%m-%d %H:%M:%S> - <logger> - <LEVEL> - <message>", e.g.
/// "2024-03-05 14:07:09 - fetching - ERROR - 未选择数据类型!". Fractions of a
/// second are dropped (the time is rounded down to the second).
TESSERA_JOURNALKIT_API std::string format_record(const Record& record);

/// Destination of records. Implementations must be safe to call from several
/// threads at once and should write each record whole.
class TESSERA_JOURNALKIT_API Sink {
public:
  virtual ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  /// Writes one record. Called only for records the sink's level accepts.
  /// An exception thrown here is reported on standard error by the logger and
  /// does not reach the code that logged.
  virtual void write(const Record& record) = 0;

  /// The sink's own threshold (NOTSET by default: every record is written).
  Level level() const noexcept { return level_.load(std::memory_order_relaxed); }
  /// Sets the sink's own threshold; records below it are not written here.
  void set_level(Level level) noexcept { level_.store(level, std::memory_order_relaxed); }
  /// Whether a record of `level` is written by this sink.
  bool accepts(Level level) const noexcept { return static_cast<int>(level) >= static_cast<int>(this->level()); }

protected:
  Sink() = default;

private:
  std::atomic<Level> level_{Level::NOTSET};
};

/// Appends formatted records, one line each, to a file. The file is opened in
/// append mode when the sink is made (created if missing, never truncated) and
/// stays open for the sink's lifetime; each record is written in one piece
/// under a lock and flushed at once.
class TESSERA_JOURNALKIT_API FileSink final : public Sink {
public:
  /// Opens `path` for appending.
  /// \throws tessera::OSError (with errno and the path) when the file cannot be opened.
  explicit FileSink(std::filesystem::path path);
  ~FileSink() override;

  /// Writes `format_record(record)` and a line end, then flushes.
  /// \throws tessera::OSError when the operating system refuses the write.
  void write(const Record& record) override;

  /// The path the sink was opened with.
  const std::filesystem::path& path() const noexcept { return path_; }

private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
};

/// Writes formatted records, one line each, to a C stream (standard error
/// unless told otherwise), each in one piece under a lock and flushed at once.
/// The stream is borrowed, not closed.
class TESSERA_JOURNALKIT_API StreamSink final : public Sink {
public:
  /// Writes to `stream`, which must outlive the sink.
  explicit StreamSink(std::FILE* stream = stderr) noexcept : stream_(stream) {}

  /// Writes `format_record(record)` and a line end, then flushes. Failures
  /// of the stream are ignored: there is nowhere left to report them.
  void write(const Record& record) override;

private:
  std::FILE* stream_;
  std::mutex mutex_;
};

class Logger;

/// The root logger: name "root", level WARNING and no sinks until set up or
/// configured by the host. Calling it does not run the set-up, so a host may
/// give the root its own sinks and level before the library first logs.
TESSERA_JOURNALKIT_API Logger& root_logger();

/// The logger called `name`, made on first request; the same name always gives
/// the same object (thread-safe). "" and "root" give the root logger. Every
/// other logger passes its records up to the root. Does not run the set-up.
TESSERA_JOURNALKIT_API Logger& get_logger(std::string_view name);

namespace detail {
struct LoggerAccess;
}

/// A named logger. Loggers are made by `get_logger` and live until the process
/// ends; all operations are thread-safe.
class TESSERA_JOURNALKIT_API Logger {
public:
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  /// The logger's name.
  const std::string& name() const noexcept { return name_; }

  /// The logger's own level (NOTSET unless set; the root starts at WARNING).
  Level level() const noexcept { return level_.load(std::memory_order_relaxed); }
  /// Sets the logger's own level.
  void set_level(Level level) noexcept { level_.store(level, std::memory_order_relaxed); }
  /// The level that decides which records are made: the own level, or the
  /// root's when the own level is NOTSET.
  Level effective_level() const noexcept;
  /// Whether a record of `level` would be made (`level >= effective_level()`).
  bool is_enabled_for(Level level) const noexcept;

  /// Makes a record of `level` with `message` (UTF-8) when the logger is
  /// enabled for it, and hands it to the own sinks, then to the root's sinks;
  /// each sink writes it when its own level accepts it. With no sink at all on
  /// the way, records of WARNING and above go bare (the message alone) to
  /// standard error rather than vanish.
  void log(Level level, std::string_view message);
  /// `log(Level::DEBUG, message)`.
  void debug(std::string_view message) { log(Level::DEBUG, message); }
  /// `log(Level::INFO, message)`.
  void info(std::string_view message) { log(Level::INFO, message); }
  /// `log(Level::WARNING, message)`.
  void warning(std::string_view message) { log(Level::WARNING, message); }
  /// `log(Level::ERROR, message)`.
  void error(std::string_view message) { log(Level::ERROR, message); }
  /// `log(Level::CRITICAL, message)`.
  void critical(std::string_view message) { log(Level::CRITICAL, message); }

  /// Adds `sink` after the existing ones; adding a sink already present or a
  /// null pointer does nothing. The logger shares ownership of the sink.
  void add_sink(std::shared_ptr<Sink> sink);
  /// Removes `sink` if present.
  void remove_sink(const std::shared_ptr<Sink>& sink);
  /// Whether the logger has sinks of its own.
  bool has_sinks() const;
  /// The logger's own sinks, in the order records reach them (a snapshot).
  std::vector<std::shared_ptr<Sink>> sinks() const;

private:
  using SinkList = std::vector<std::shared_ptr<Sink>>;

  Logger(std::string name, Level level, Logger* parent);
  std::shared_ptr<const SinkList> sink_snapshot() const;

  friend Logger& root_logger();
  friend Logger& get_logger(std::string_view name);
  friend struct detail::LoggerAccess;

  const std::string name_;
  std::atomic<Level> level_;
  Logger* const parent_;  // null for the root
  mutable std::mutex sinks_mutex_;
  // Replaced, never changed in place, so a record is dispatched without holding the lock.
  std::shared_ptr<const SinkList> sinks_;
};

/// Runs the one-time logging set-up if it has not succeeded yet. In order:
/// determine the log directory (`tessera::log_directory()` of
/// tessera/core/platform_dirs.hpp: ~/.local/share/tessera/logs, on Windows
/// %LOCALAPPDATA%/tessera/logs), create it with its missing parents, open
/// `app.log` in it for appending (creating it), give the root level INFO and a file sink then a standard-error sink
/// only when the root has no sink yet (a host-configured root keeps its level
/// and sinks), and set the loggers "plotting", "fetching" and "cleaning" to
/// INFO. Thread-safe; runs once per process.
/// \throws tessera::OSError (with errno and the path) when the home directory
/// is unknown, the directory cannot be created or the file cannot be opened;
/// nothing is configured then, and a later call tries again.
TESSERA_JOURNALKIT_API void ensure_configured();

/// The logger "plotting" (level INFO), after `ensure_configured()`.
/// \throws tessera::OSError as `ensure_configured()`.
TESSERA_JOURNALKIT_API Logger& plotting_logger();
/// The logger "fetching" (level INFO), after `ensure_configured()`.
/// \throws tessera::OSError as `ensure_configured()`.
TESSERA_JOURNALKIT_API Logger& fetching_logger();
/// The logger "cleaning" (level INFO), after `ensure_configured()`.
/// \throws tessera::OSError as `ensure_configured()`.
TESSERA_JOURNALKIT_API Logger& cleaning_logger();

/// The path of the process's `app.log` (running the set-up first if needed).
/// \throws tessera::OSError as `ensure_configured()`.
TESSERA_JOURNALKIT_API std::filesystem::path log_file_path();

}  // namespace tessera::journalkit
