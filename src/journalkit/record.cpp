/*
 * Formats a log record as one line "time - logger - LEVEL - message", with the time in local time
 * to the whole second and a raw epoch-second fallback when the calendar cannot express it.
 */
#include <array>
#include <chrono>
#include <ctime>
#include <string>

#include "internal.hpp"

namespace tessera::journalkit {

namespace {

constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";
constexpr std::string_view kSeparator = " - ";

// The Windows variant takes its arguments in the opposite order and returns zero on success.
bool to_local_time(std::time_t seconds, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &seconds) == 0;
#else
  return localtime_r(&seconds, &out) != nullptr;
#endif
}

std::string format_local_time(std::chrono::system_clock::time_point time) {
  // Round down, not toward zero, so times before 1970 keep their own second.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  std::tm local{};
  std::array<char, 64> text{};
  if (to_local_time(static_cast<std::time_t>(seconds), local)) {
    // strftime returns 0 when the text does not fit, which also leads to the fallback.
    const std::size_t n = std::strftime(text.data(), text.size(), kTimeFormat, &local);
    if (n > 0) return std::string(text.data(), n);
  }
  // Out of the calendar's range: still say when, rather than drop the record.
  std::string fallback = "@";
  fallback += std::to_string(seconds);
  return fallback;
}

}  // namespace

std::string level_name(Level level) {
  switch (level) {
    case Level::NOTSET: return "NOTSET";
    case Level::DEBUG: return "DEBUG";
    case Level::INFO: return "INFO";
    case Level::WARNING: return "WARNING";
    case Level::ERROR: return "ERROR";
    case Level::CRITICAL: return "CRITICAL";
  }
  // Values outside the enumeration are named by number, such as "Level 25".
  return "Level " + std::to_string(static_cast<int>(level));
}

std::string format_record(const Record& record) {
  const std::string time = format_local_time(record.time);
  const std::string level = level_name(record.level);
  std::string line;
  // Reserves the exact final length: three separators between four parts.
  line.reserve(time.size() + record.logger_name.size() + level.size() + record.message.size() + 3 * kSeparator.size());
  line += time;
  line += kSeparator;
  line += record.logger_name;
  line += kSeparator;
  line += level;
  line += kSeparator;
  line += record.message;
  return line;
}

}  // namespace tessera::journalkit
