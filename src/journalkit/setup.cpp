#include <cstdio>
#include <filesystem>
#include <string>

#include "internal.hpp"
#include "tessera/core/files.hpp"
#include "tessera/core/platform_dirs.hpp"

namespace tessera::journalkit {

namespace fs = std::filesystem;

namespace {

constexpr Level kLibraryLevel = Level::INFO;

struct Configuration {
  fs::path log_file;
  Logger* plotting;
  Logger* fetching;
  Logger* cleaning;
};

Logger& library_logger(std::string_view name) {
  Logger& logger = get_logger(name);
  logger.set_level(kLibraryLevel);
  return logger;
}

Configuration configure() {
  const fs::path directory = tessera::log_directory();
  tessera::create_directories(directory, "cannot create log directory '" + directory.string() + "'");
  fs::path log_file = directory / kLogFileName;
  // The file is opened even when the host keeps its own root sinks, so it always exists.
  auto file_sink = std::make_shared<FileSink>(log_file);
  auto stderr_sink = std::make_shared<StreamSink>(stderr);
  detail::LoggerAccess::configure_if_unset(root_logger(), kLibraryLevel, {file_sink, stderr_sink});
  Logger& plotting = library_logger(kPlottingLoggerName);
  Logger& fetching = library_logger(kFetchingLoggerName);
  Logger& cleaning = library_logger(kCleaningLoggerName);
  return Configuration{std::move(log_file), &plotting, &fetching, &cleaning};
}

// A function-local static: built once, thread-safe, and when configure()
// throws the exception reaches the caller and the next call tries again.
const Configuration& configuration() {
  static const Configuration instance = configure();
  return instance;
}

}  // namespace

void ensure_configured() { (void)configuration(); }

fs::path log_file_path() { return configuration().log_file; }

Logger& plotting_logger() { return *configuration().plotting; }

Logger& fetching_logger() { return *configuration().fetching; }

Logger& cleaning_logger() { return *configuration().cleaning; }

}  // namespace tessera::journalkit
