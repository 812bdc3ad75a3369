// Logging in a process whose host program gave the root its own sink and
// level before the library first logged; the home starts out empty.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tessera/journalkit.hpp"
#include "test_support.hpp"

namespace jk = tessera::journalkit;
namespace fs = std::filesystem;
using namespace journalkit_test;

namespace {

// The host's root level, which set-up must leave in place; fetching and the other library loggers
// keep INFO, so DEBUG from them is still dropped.
constexpr jk::Level kHostLevel = jk::Level::DEBUG;
// Created and attached by the environment before any test runs, so every test can dereference it;
// it gathers records for the whole process.
std::shared_ptr<CaptureSink> g_host_sink;

// Where set-up is expected to put app.log, under the temporary home that HomeEnvironment exports
// as HOME.
fs::path expected_log_directory() { return test_home() / ".local" / "share" / "tessera" / "logs"; }

}  // namespace

// Even with a host-configured root, set-up still creates the directory and an empty app.log.
TEST(HostConfiguredRoot, SetUpCreatesTheLogDirectoryAndAnEmptyLogFile) {
  jk::ensure_configured();
  EXPECT_TRUE(fs::is_directory(expected_log_directory()));
  EXPECT_EQ(jk::log_file_path(), expected_log_directory() / "app.log");
  EXPECT_TRUE(fs::is_regular_file(jk::log_file_path()));
}

// Set-up must neither change the host's DEBUG level nor add its file and standard-error sinks next
// to the host's one.
TEST(HostConfiguredRoot, RootKeepsTheHostsLevelAndOnlyItsSink) {
  jk::ensure_configured();
  EXPECT_EQ(jk::root_logger().level(), kHostLevel);
  const auto sinks = jk::root_logger().sinks();
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_EQ(sinks[0], g_host_sink);
}

TEST(HostConfiguredRoot, LibraryRecordsReachOnlyTheHostSink) {
  const std::string fetching = unique_token("fetching");
  const std::string cleaning = unique_token("cleaning");
  const std::string plotting = unique_token("plotting");
  // The host sink keeps records from earlier tests in this process, so counts are taken relative
  // to this baseline.
  const std::size_t before = g_host_sink->records().size();
  StderrCapture capture;
  jk::fetching_logger().error(fetching);
  jk::cleaning_logger().warning(cleaning);
  jk::plotting_logger().info(plotting);
  // Nothing may reach standard error, since the only sink in play is the host's capture sink.
  const std::string console = capture.stop();

  const auto records = g_host_sink->records();
  ASSERT_EQ(records.size(), before + 3);
  EXPECT_EQ(records[before].logger_name, "fetching");
  EXPECT_EQ(records[before].level, jk::Level::ERROR);
  EXPECT_EQ(records[before].message, fetching);
  EXPECT_EQ(records[before + 1].logger_name, "cleaning");
  EXPECT_EQ(records[before + 2].logger_name, "plotting");
  EXPECT_EQ(console, "");
  // No test in this program may write through a file sink, so app.log stays empty.
  EXPECT_EQ(fs::file_size(jk::log_file_path()), 0u);
}

// Each library logger's own INFO level decides first; the root's DEBUG applies only to records
// logged on the root itself.
TEST(HostConfiguredRoot, LibraryLoggersStillDropDebugThoughTheRootTakesIt) {
  const std::string token = unique_token("debug");
  const std::size_t before = g_host_sink->records().size();
  jk::fetching_logger().debug(token);
  EXPECT_EQ(g_host_sink->records().size(), before);
  jk::root_logger().debug(token);
  ASSERT_EQ(g_host_sink->records().size(), before + 1);
  EXPECT_EQ(g_host_sink->records().back().logger_name, "root");
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new HomeEnvironment([](const fs::path& home) {
    // An empty home proves that the directory and app.log the tests find were made by set-up, not
    // left over.
    if (!fs::is_empty(home)) throw std::runtime_error("the test home must start out empty");
    // What a host program does before it first uses the library.
    g_host_sink = std::make_shared<CaptureSink>();
    // Done before any library logger is fetched, so set-up sees a root that already has a level
    // and a sink.
    jk::root_logger().set_level(kHostLevel);
    jk::root_logger().add_sink(g_host_sink);
  }));
  return RUN_ALL_TESTS();
}
