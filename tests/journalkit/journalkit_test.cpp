// Logging in a process whose home already holds an app.log with earlier
// content: record format, levels, propagation, the set-up's result, threads.

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tessera/core/errors.hpp"
#include "tessera/journalkit.hpp"
#include "test_support.hpp"

namespace jk = tessera::journalkit;
namespace fs = std::filesystem;
using namespace journalkit_test;

namespace {

// Written into app.log before set-up runs, with a non-ASCII message and a second line, so tests
// can check that set-up appends rather than truncates.
const std::string kEarlierContent = "2023-12-31 23:59:59 - fetching - INFO - 早先的记录\nearlier line two\n";

// The path set-up is expected to choose: app.log under the temporary home.
fs::path expected_log_file() { return test_home() / ".local" / "share" / "tessera" / "logs" / "app.log"; }

// Builds a time point from local calendar fields with mktime; tm_isdst -1 lets mktime decide
// daylight saving. Milliseconds are added after the whole second, so 14:07:09 plus 999 ms must
// still format as 14:07:09.
std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour, int minute, int second,
                                                 int milliseconds = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&fields);
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds)) + std::chrono::milliseconds(milliseconds);
}

// Formats a throwaway record with empty name and message and keeps the first 19 characters,
// "YYYY-MM-DD HH:MM:SS". Because the text is fixed-width and zero-padded, plain string comparison
// orders such stamps correctly.
std::string now_text() {
  return jk::format_record({std::chrono::system_clock::now(), "", jk::Level::INFO, ""}).substr(0, 19);
}

// Restores the root's level when a test is done bending it.
class RootLevelGuard {
public:
  // Captures the root level at construction; the destructor restores it even when an ASSERT ends
  // the test early.
  RootLevelGuard() : saved_(jk::root_logger().level()) {}
  ~RootLevelGuard() { jk::root_logger().set_level(saved_); }

private:
  jk::Level saved_;
};

}  // namespace

// Named levels print their name; any other numeric value prints as "Level N", for example 25 gives
// "Level 25".
TEST(LevelName, NamesEachLevelAndNumbersTheRest) {
  const std::vector<std::pair<jk::Level, std::string>> cases = {
      {jk::Level::NOTSET, "NOTSET"},
      {jk::Level::DEBUG, "DEBUG"},
      {jk::Level::INFO, "INFO"},
      {jk::Level::WARNING, "WARNING"},
      {jk::Level::ERROR, "ERROR"},
      {jk::Level::CRITICAL, "CRITICAL"},
      {static_cast<jk::Level>(25), "Level 25"},
  };
  for (const auto& [level, name] : cases) EXPECT_EQ(jk::level_name(level), name);
}

// Each line is "local time - logger - LEVEL - message". A message containing " - " is kept as is,
// and an empty message leaves the line ending in "DEBUG - ".
TEST(FormatRecord, BuildsTheLineFromLocalTimeNameLevelAndMessage) {
  struct Case {
    std::chrono::system_clock::time_point time;
    std::string logger;
    jk::Level level;
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {local_time(2024, 3, 5, 14, 7, 9), "fetching", jk::Level::ERROR, "未选择数据类型!",
       "2024-03-05 14:07:09 - fetching - ERROR - 未选择数据类型!"},
      // Fractions of a second are cut, never rounded up to the next second.
      {local_time(2024, 3, 5, 14, 7, 9, 999), "plotting", jk::Level::INFO, "x",
       "2024-03-05 14:07:09 - plotting - INFO - x"},
      // Before 1970 the second still rounds down.
      {local_time(1965, 6, 1, 12, 0, 0, 500), "cleaning", jk::Level::WARNING, "old",
       "1965-06-01 12:00:00 - cleaning - WARNING - old"},
      {local_time(2000, 1, 1, 0, 0, 0), "root", jk::Level::CRITICAL, "a - b",
       "2000-01-01 00:00:00 - root - CRITICAL - a - b"},
      {local_time(2000, 12, 31, 23, 59, 59), "x", jk::Level::DEBUG, "", "2000-12-31 23:59:59 - x - DEBUG - "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jk::format_record({c.time, c.logger, c.level, c.message}), c.expected);
  }
}

// The environment already created the file, so this checks the reported path more than the file's
// creation.
TEST(SetUp, LogFileIsAppLogUnderTheHome) {
  EXPECT_EQ(jk::log_file_path(), expected_log_file());
  EXPECT_TRUE(fs::is_regular_file(expected_log_file()));
}

// Order matters: the file sink must be first and the standard-error sink second, each identified
// by its dynamic type.
TEST(SetUp, RootGetsLevelInfoAndFileThenStandardErrorSinks) {
  jk::ensure_configured();
  const jk::Logger& root = jk::root_logger();
  EXPECT_EQ(root.name(), "root");
  EXPECT_EQ(root.level(), jk::Level::INFO);
  const auto sinks = root.sinks();
  ASSERT_EQ(sinks.size(), 2u);
  const auto file_sink = std::dynamic_pointer_cast<jk::FileSink>(sinks[0]);
  ASSERT_NE(file_sink, nullptr) << "the file sink comes first";
  EXPECT_EQ(file_sink->path(), expected_log_file());
  EXPECT_NE(std::dynamic_pointer_cast<jk::StreamSink>(sinks[1]), nullptr) << "standard error comes second";
}

// A second call must keep the very same sink objects, neither adding nor replacing any.
TEST(SetUp, RunningItAgainChangesNothing) {
  jk::ensure_configured();
  const auto sinks = jk::root_logger().sinks();
  jk::ensure_configured();
  EXPECT_EQ(jk::root_logger().sinks(), sinks);
}

TEST(SetUp, LibraryLoggersAreAtInfoWithoutSinksOfTheirOwn) {
  // Captureless lambdas convert to plain function pointers, so the three accessors share one
  // table. Each must return the registry entry for its name.
  const std::vector<std::pair<jk::Logger* (*)(), std::string>> cases = {
      {[] { return &jk::plotting_logger(); }, "plotting"},
      {[] { return &jk::fetching_logger(); }, "fetching"},
      {[] { return &jk::cleaning_logger(); }, "cleaning"},
  };
  for (const auto& [accessor, name] : cases) {
    jk::Logger* logger = accessor();
    EXPECT_EQ(logger->name(), name);
    EXPECT_EQ(logger->level(), jk::Level::INFO) << name;
    EXPECT_FALSE(logger->has_sinks()) << name;
    EXPECT_EQ(logger, &jk::get_logger(name)) << name;
  }
}

// Calling fetching_logger first makes sure set-up has happened before the file is read.
TEST(SetUp, EarlierContentIsKeptAndRecordsAreAppended) {
  jk::Logger& logger = jk::fetching_logger();
  const std::string before = read_file(expected_log_file());
  // rfind with position 0 is a starts-with test.
  ASSERT_EQ(before.rfind(kEarlierContent, 0), 0u) << "app.log lost its earlier content:\n" << before;

  const std::string token = unique_token("appended");
  // The record also goes to the standard-error sink; capturing keeps it out of the test output.
  StderrCapture capture;
  logger.info(token);
  capture.stop();

  const std::string after = read_file(expected_log_file());
  ASSERT_EQ(after.rfind(before, 0), 0u) << "app.log was rewritten rather than appended to";
  std::string time, rest;
  const std::string added = after.substr(before.size());
  // The trailing newline is cut before matching, and then checked separately below.
  ASSERT_TRUE(split_record_line(added.substr(0, added.size() - 1), time, rest)) << added;
  EXPECT_EQ(rest, "fetching - INFO - " + token);
  EXPECT_EQ(added.back(), '\n');
}

TEST(SetUp, ErrorOnFetchingIsWrittenOnceToTheFileAndOnceToStandardError) {
  jk::Logger& logger = jk::fetching_logger();
  // The unique token makes this message match only the line written by this call, even though
  // app.log holds lines from earlier tests.
  const std::string message = "未选择数据类型! " + unique_token("error");
  // The earliest and latest stamps bracket the record's stamp; a record second outside that window
  // fails the comparisons below.
  const std::string earliest = now_text();
  StderrCapture capture;
  logger.error(message);
  const std::string console = capture.stop();
  const std::string latest = now_text();

  const std::string file = read_file(expected_log_file());
  for (const auto& [where, text] : {std::pair{"app.log", file}, std::pair{"stderr", console}}) {
    std::vector<std::string> matching;
    for (const std::string& line : split_lines(text)) {
      if (line.find(message) != std::string::npos) matching.push_back(line);
    }
    ASSERT_EQ(matching.size(), 1u) << where << ":\n" << text;
    std::string time, rest;
    ASSERT_TRUE(split_record_line(matching[0], time, rest)) << where << ": " << matching[0];
    EXPECT_EQ(rest, "fetching - ERROR - " + message) << where;
    EXPECT_LE(earliest, time) << where;
    EXPECT_LE(time, latest) << where;
  }
  EXPECT_EQ(console.back(), '\n');
}

// Three loggers times five levels gives fifteen records. Each carries its own token, so its count
// in the whole file is 0 for DEBUG and 1 otherwise.
TEST(SetUp, RecordsFromInfoUpReachBothSinksAndDebugReachesNeither) {
  const std::vector<std::pair<jk::Level, std::size_t>> cases = {
      {jk::Level::DEBUG, 0}, {jk::Level::INFO, 1},     {jk::Level::WARNING, 1},
      {jk::Level::ERROR, 1}, {jk::Level::CRITICAL, 1},
  };
  for (jk::Logger* logger : {&jk::plotting_logger(), &jk::fetching_logger(), &jk::cleaning_logger()}) {
    for (const auto& [level, expected] : cases) {
      const std::string token = unique_token(logger->name() + "-" + jk::level_name(level));
      StderrCapture capture;
      logger->log(level, token);
      const std::string console = capture.stop();
      EXPECT_EQ(count_occurrences(read_file(expected_log_file()), token), expected) << token;
      EXPECT_EQ(count_occurrences(console, token), expected) << token;
    }
  }
}

// "root" and the empty name both map to the root logger, and a newly made logger starts at NOTSET.
TEST(Registry, SameNameGivesTheSameLogger) {
  jk::Logger& a = jk::get_logger("registry.a");
  EXPECT_EQ(&a, &jk::get_logger("registry.a"));
  EXPECT_EQ(a.name(), "registry.a");
  EXPECT_NE(&a, &jk::get_logger("registry.b"));
  EXPECT_EQ(&jk::get_logger("root"), &jk::root_logger());
  EXPECT_EQ(&jk::get_logger(""), &jk::root_logger());
  EXPECT_EQ(jk::get_logger("registry.fresh").level(), jk::Level::NOTSET);
}

// Eight threads ask for the same unseen name at once; every thread must get the same object.
TEST(Registry, ConcurrentFirstRequestsShareOneLogger) {
  constexpr int kThreads = 8;
  std::vector<jk::Logger*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &jk::get_logger("registry.concurrent"); });
  }
  for (auto& thread : threads) thread.join();
  for (jk::Logger* logger : seen) EXPECT_EQ(logger, seen[0]);
}

// The effective level is the logger's own level unless that is NOTSET, in which case the root's
// applies. For example, root WARNING with own NOTSET gives WARNING, so INFO is refused. With both
// at NOTSET the effective level is NOTSET and even DEBUG passes.
TEST(Logger, EffectiveLevelIsTheOwnOrElseTheRoots) {
  struct Case {
    jk::Level root;
    jk::Level own;
    jk::Level asked;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {jk::Level::WARNING, jk::Level::NOTSET, jk::Level::INFO, false},
      {jk::Level::WARNING, jk::Level::NOTSET, jk::Level::WARNING, true},
      {jk::Level::DEBUG, jk::Level::NOTSET, jk::Level::DEBUG, true},
      {jk::Level::WARNING, jk::Level::DEBUG, jk::Level::DEBUG, true},
      {jk::Level::DEBUG, jk::Level::ERROR, jk::Level::WARNING, false},
      {jk::Level::NOTSET, jk::Level::NOTSET, jk::Level::DEBUG, true},
  };
  RootLevelGuard guard;
  jk::Logger& logger = jk::get_logger("levels");
  for (const auto& c : cases) {
    jk::root_logger().set_level(c.root);
    logger.set_level(c.own);
    EXPECT_EQ(logger.effective_level(), c.own != jk::Level::NOTSET ? c.own : c.root);
    EXPECT_EQ(logger.is_enabled_for(c.asked), c.enabled)
        << "root " << jk::level_name(c.root) << ", own " << jk::level_name(c.own) << ", asked "
        << jk::level_name(c.asked);
  }
}

// A propagated record is not filtered by the root's level; only records logged on the root itself
// are. The trail shows the logger's own sink is written before the root's.
TEST(Logger, RecordGoesToOwnSinksThenUpToTheRootWhateverTheRootLevel) {
  RootLevelGuard guard;
  std::vector<std::string> trail;
  std::mutex trail_mutex;
  auto own = std::make_shared<CaptureSink>("own", &trail, &trail_mutex);
  auto at_root = std::make_shared<CaptureSink>("root", &trail, &trail_mutex);
  jk::Logger& logger = jk::get_logger("propagation");
  logger.set_level(jk::Level::INFO);
  logger.add_sink(own);
  jk::root_logger().add_sink(at_root);
  jk::root_logger().set_level(jk::Level::CRITICAL);

  StderrCapture capture;
  logger.info("up");
  jk::root_logger().info("stopped by the root's own level");
  capture.stop();
  // Removed before the checks so the capture sink does not stay on the root for later tests.
  jk::root_logger().remove_sink(at_root);

  EXPECT_EQ(trail, (std::vector<std::string>{"own", "root"}));
  ASSERT_EQ(at_root->records().size(), 1u);
  EXPECT_EQ(at_root->records()[0].logger_name, "propagation");
}

// The record's time must fall between the two clock reads, and the message must survive verbatim,
// including quotes, a tab and non-ASCII text.
TEST(Logger, RecordCarriesTimeNameLevelAndMessage) {
  auto sink = std::make_shared<CaptureSink>();
  jk::Logger& logger = jk::get_logger("record.fields");
  logger.set_level(jk::Level::DEBUG);
  logger.add_sink(sink);
  const auto before = std::chrono::system_clock::now();
  StderrCapture capture;
  logger.warning("数据 ✓ \"quoted\"\tand tab");
  capture.stop();
  const auto after = std::chrono::system_clock::now();

  const auto records = sink->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_LE(before, records[0].time);
  EXPECT_LE(records[0].time, after);
  EXPECT_EQ(records[0].logger_name, "record.fields");
  EXPECT_EQ(records[0].level, jk::Level::WARNING);
  EXPECT_EQ(records[0].message, "数据 ✓ \"quoted\"\tand tab");
}

// The logger at DEBUG passes all three records; the ERROR-level sink keeps only "e", while the
// other sink takes all three.
TEST(Logger, SinkLevelFiltersOnlyThatSink) {
  auto strict = std::make_shared<CaptureSink>();
  auto open = std::make_shared<CaptureSink>();
  strict->set_level(jk::Level::ERROR);
  jk::Logger& logger = jk::get_logger("sink.levels");
  logger.set_level(jk::Level::DEBUG);
  logger.add_sink(strict);
  logger.add_sink(open);
  StderrCapture capture;
  logger.debug("d");
  logger.warning("w");
  logger.error("e");
  capture.stop();
  ASSERT_EQ(strict->records().size(), 1u);
  EXPECT_EQ(strict->records()[0].message, "e");
  EXPECT_EQ(open->records().size(), 3u);
}

// Adding the same sink twice, or a null sink, leaves one entry. After removal, records reach
// nothing on this logger.
TEST(Logger, SinksAreAddedOnceAndCanBeRemoved) {
  auto sink = std::make_shared<CaptureSink>();
  jk::Logger& logger = jk::get_logger("sink.membership");
  logger.set_level(jk::Level::INFO);
  EXPECT_FALSE(logger.has_sinks());
  logger.add_sink(sink);
  logger.add_sink(sink);
  logger.add_sink(nullptr);
  EXPECT_EQ(logger.sinks().size(), 1u);
  StderrCapture capture;
  logger.info("once");
  logger.remove_sink(sink);
  logger.info("after removal");
  capture.stop();
  EXPECT_FALSE(logger.has_sinks());
  ASSERT_EQ(sink->records().size(), 1u);
  EXPECT_EQ(sink->records()[0].message, "once");
}

namespace {
// A sink whose write always throws, used to check that the logger contains sink failures.
class ThrowingSink : public jk::Sink {
public:
  void write(const jk::Record&) override { throw std::runtime_error("disk on fire"); }
};
}  // namespace

// The exception must not escape the logging call; its text appears on standard error, and the sink
// added after it still gets the record.
TEST(Logger, FailingSinkIsReportedAndTheOthersStillWrite) {
  auto failing = std::make_shared<ThrowingSink>();
  auto after = std::make_shared<CaptureSink>();
  jk::Logger& logger = jk::get_logger("sink.failing");
  logger.set_level(jk::Level::INFO);
  logger.add_sink(failing);
  logger.add_sink(after);
  StderrCapture capture;
  EXPECT_NO_THROW(logger.error("still logged"));
  const std::string console = capture.stop();
  EXPECT_NE(console.find("disk on fire"), std::string::npos) << console;
  EXPECT_EQ(after->records().size(), 1u);
}

// With every root sink removed and none on the logger, INFO is dropped. WARNING is printed as the
// bare message and a newline, without the record format.
TEST(Logger, WithNoSinkAnywhereWarningsStillReachStandardError) {
  const auto root_sinks = jk::root_logger().sinks();
  for (const auto& sink : root_sinks) jk::root_logger().remove_sink(sink);
  jk::Logger& logger = jk::get_logger("no.sinks");
  logger.set_level(jk::Level::INFO);
  const std::string info = unique_token("bare-info");
  const std::string warning = unique_token("bare-warning");
  StderrCapture capture;
  logger.info(info);
  logger.warning(warning);
  const std::string console = capture.stop();
  // Restored before the check so a failure here does not leave the root without sinks for later
  // tests.
  for (const auto& sink : root_sinks) jk::root_logger().add_sink(sink);

  EXPECT_EQ(console, warning + "\n");
}

// Opening a directory must throw tessera::OSError carrying EISDIR and the path in single quotes.
TEST(FileSink, FailsToOpenWithThePathAndTheSystemReason) {
  const fs::path directory = test_home() / "a-directory";
  fs::create_directories(directory);
  try {
    jk::FileSink sink(directory);
    FAIL() << "opened a directory as a log file";
  } catch (const tessera::OSError& e) {
    EXPECT_EQ(e.code(), EISDIR);
    EXPECT_NE(std::string(e.what()).find("'" + directory.string() + "'"), std::string::npos) << e.what();
  }
}

// Eight threads each log 200 long records, padded with over 300 bytes and non-ASCII text, giving
// 1600 lines. Every line in app.log and on standard error must parse as a whole record, none may
// repeat, and all must be present.
TEST(Threads, RecordsFromSeveralThreadsAreWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kRecordsPerThread = 200;
  const std::string padding = std::string(300, 'x') + "观测数据";
  jk::Logger& logger = jk::fetching_logger();
  // Only content written after this offset is checked, because app.log already holds earlier
  // tests' lines.
  const auto offset = static_cast<std::size_t>(fs::file_size(expected_log_file()));

  StderrCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&logger, &padding, t] {
      for (int r = 0; r < kRecordsPerThread; ++r) {
        logger.info("thread " + std::to_string(t) + " record " + std::to_string(r) + " " + padding);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::string console = capture.stop();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int r = 0; r < kRecordsPerThread; ++r) {
      expected.insert("fetching - INFO - thread " + std::to_string(t) + " record " + std::to_string(r) + " " + padding);
    }
  }
  const std::string file = read_file(expected_log_file()).substr(offset);
  for (const auto& [where, text] : {std::pair{"app.log", file}, std::pair{"stderr", console}}) {
    ASSERT_EQ(text.back(), '\n') << where;
    std::set<std::string> seen;
    for (const std::string& line : split_lines(text)) {
      std::string time, rest;
      ASSERT_TRUE(split_record_line(line, time, rest)) << where << ": torn line: " << line.substr(0, 120);
      EXPECT_TRUE(seen.insert(rest).second) << where << ": duplicated: " << rest.substr(0, 80);
    }
    EXPECT_EQ(seen, expected) << where;
  }
}

// The environment creates the log directory and seeds app.log before any test triggers set-up.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new HomeEnvironment([](const fs::path& home) {
    const fs::path directory = home / ".local" / "share" / "tessera" / "logs";
    fs::create_directories(directory);
    write_file(directory / "app.log", kEarlierContent);
  }));
  return RUN_ALL_TESTS();
}
