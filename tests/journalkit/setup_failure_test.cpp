// A set-up that fails must report the operating system's reason with the
// path, configure nothing, and succeed on a later call once the cause is gone.
// The steps share one process (the set-up runs once per process), so they
// form one test.

#include <cerrno>
#include <filesystem>
#include <set>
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

// Runs `call`, which must throw tessera::OSError; returns it for inspection.
template <typename Call>
tessera::OSError expect_os_error(Call call) {
  try {
    call();
  } catch (const tessera::OSError& e) {
    return e;
  }
  ADD_FAILURE() << "no tessera::OSError was thrown";
  return tessera::OSError("none", 0);
}

void expect_nothing_configured() {
  EXPECT_FALSE(jk::root_logger().has_sinks());
  EXPECT_EQ(jk::root_logger().level(), jk::Level::WARNING);
  EXPECT_EQ(jk::get_logger("fetching").level(), jk::Level::NOTSET);
}

}  // namespace

TEST(SetUpFailure, ReportsTheObstacleAndSucceedsOnceItIsGone) {
  const fs::path local = test_home() / ".local";
  const fs::path log_directory = local / "share" / "tessera" / "logs";
  const fs::path log_file = log_directory / "app.log";

  // 1. A regular file where a parent of the log directory must go.
  ASSERT_TRUE(fs::is_regular_file(local));
  const tessera::OSError in_the_way = expect_os_error([] { (void)jk::fetching_logger(); });
  EXPECT_EQ(in_the_way.code(), EEXIST);
  const std::string in_the_way_text = in_the_way.what();
  EXPECT_NE(in_the_way_text.find("'" + local.string() + "'"), std::string::npos) << in_the_way_text;
  EXPECT_NE(in_the_way_text.find(log_directory.string()), std::string::npos) << in_the_way_text;
  expect_nothing_configured();

  // 2. The directory can be made, but app.log is a directory and cannot be opened.
  fs::remove(local);
  fs::create_directories(log_file);
  const tessera::OSError not_a_file = expect_os_error([] { jk::ensure_configured(); });
  EXPECT_EQ(not_a_file.code(), EISDIR);
  EXPECT_NE(std::string(not_a_file.what()).find("'" + log_file.string() + "'"), std::string::npos) << not_a_file.what();
  expect_nothing_configured();

  // 3. Cause removed: several threads ask at once, and the set-up runs exactly once.
  fs::remove(log_file);
  constexpr int kThreads = 8;
  std::vector<jk::Logger*> loggers(kThreads, nullptr);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&loggers, &failures, i] {
      try {
        loggers[i] = &jk::fetching_logger();
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(failures[i], "");
    EXPECT_EQ(loggers[i], &jk::get_logger("fetching"));
  }
  EXPECT_EQ(jk::root_logger().sinks().size(), 2u);
  EXPECT_EQ(jk::root_logger().level(), jk::Level::INFO);
  EXPECT_EQ(jk::fetching_logger().level(), jk::Level::INFO);
  EXPECT_EQ(jk::log_file_path(), log_file);

  const std::string token = unique_token("after-retry");
  StderrCapture capture;
  jk::fetching_logger().error(token);
  EXPECT_EQ(count_occurrences(capture.stop(), token), 1u);
  EXPECT_EQ(count_occurrences(read_file(log_file), token), 1u);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new HomeEnvironment(
      [](const fs::path& home) { write_file(home / ".local", "a file where a directory must go\n"); }));
  return RUN_ALL_TESTS();
}
