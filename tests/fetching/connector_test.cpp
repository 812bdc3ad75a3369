#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "log_capture.hpp"  // tests/support
#include "tessera/core/errors.hpp"
#include "tessera/fetching/connector.hpp"

namespace fs = std::filesystem;
using tessera::ValueError;
using tessera::fetching::conn_to_Oracle;
using tessera::fetching::DatabaseConnector;

namespace {

constexpr const char* kMissingConfig = "ERROR 数据库配置文件缺失或不完整，请检查default.conf";
constexpr const char* kPassword = "pa@ss/w0rd";

// A fresh working directory and home for each test; both restored afterwards.
class ConnectorTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessera-conn-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "home" / ".tessel");
    saved_cwd_ = fs::current_path();
    saved_home_ = std::getenv("HOME");
    fs::current_path(root_ / "work");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(saved_cwd_);
    ::setenv("HOME", saved_home_.c_str(), 1);
    fs::remove_all(root_);
  }

  void write_work(const std::string& text) { std::ofstream(root_ / "work" / "default.conf") << text; }
  void write_home(const std::string& text) { std::ofstream(root_ / "home" / ".tessel" / "default.conf") << text; }

  fs::path root_;
  fs::path saved_cwd_;
  std::string saved_home_;
};

std::string oracle_section(const std::string& name, const std::string& port) {
  return "[" + name + "]\nHOST = db.example\nPORT = " + port + "\nUSERNAME = scott\nPASSWORD = " + kPassword +
         "\nTNSNAME = ORCL\n";
}

// The password never reaches a record, whatever happened.
void expect_no_password(const tessera_test::LogCapture& log) {
  for (const auto& line : log.lines()) EXPECT_EQ(line.find("w0rd"), std::string::npos) << line;
}

TEST_F(ConnectorTest, LooksInTheWorkingDirectoryThenTheHome) {
  EXPECT_EQ(DatabaseConnector::config_files(),
            (std::vector<fs::path>{fs::current_path() / "default.conf", root_ / "home" / ".tessel" / "default.conf"}));
}

TEST_F(ConnectorTest, UrlKeyOpensTheNamedDatabase) {
  const fs::path database = root_ / "demo.db";
  std::ofstream(database).close();  // an empty file is an empty database
  write_work("[demo]\nurl = sqlite:///" + database.string() + "\n");
  tessera_test::LogCapture log(tessera::journalkit::fetching_logger());
  const auto conn = conn_to_Oracle("demo");
  ASSERT_TRUE(conn.has_value()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(conn->url(), "sqlite:///" + database.string());
  EXPECT_TRUE(conn->execute("SELECT 1 AS one").num_rows() == 1);
  EXPECT_TRUE(log.lines().empty());  // the DEBUG record is below the logger's level
}

TEST_F(ConnectorTest, BuildsTheOracleUrlFromTheFiveKeysHomeWinning) {
  // No Oracle driver in this build, so the URL shows up (masked) in the error.
  struct Case {
    const char* label;
    std::string work;
    std::string home;
    const char* url;
  };
  const Case cases[] = {
      {"working directory only", oracle_section("prod", "1521"), "",
       "oracle+cx_oracle://scott:***@db.example:1521/ORCL"},
      {"home wins key by key", oracle_section("prod", "1521"), "[prod]\nport = 1600\n",
       "oracle+cx_oracle://scott:***@db.example:1600/ORCL"},
      {"home only, lower-case keys", "",
       "[prod]\nhost = h\nport = 1\nusername = u\npassword = " + std::string(kPassword) + "\ntnsname = s\n",
       "oracle+cx_oracle://u:***@h:1/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(root_ / "work" / "default.conf");
    fs::remove(root_ / "home" / ".tessel" / "default.conf");
    if (!c.work.empty()) write_work(c.work);
    if (!c.home.empty()) write_home(c.home);
    tessera_test::LogCapture log(tessera::journalkit::fetching_logger());
    EXPECT_EQ(DatabaseConnector::connect_to_oracle("prod"), std::nullopt);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ERROR 数据库连接错误: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.url), std::string::npos) << lines[0];
    expect_no_password(log);
  }
}

TEST_F(ConnectorTest, ConfigurationFaultsAreLoggedAndGiveNothing) {
  struct Case {
    const char* label;
    std::string work;
    std::string expected_start;  // of the one ERROR record
    std::string also_contains;
  };
  const Case cases[] = {
      {"no file at all", "", kMissingConfig, ""},
      {"only DEFAULT", "[DEFAULT]\nHOST = h\n", kMissingConfig, ""},
      {"section of another name", oracle_section("test", "1521"), kMissingConfig, ""},
      {"section name differs in case", oracle_section("Prod", "1521"), kMissingConfig, ""},
      {"missing TNSNAME", "[prod]\nHOST = h\nPORT = 1\nUSERNAME = u\nPASSWORD = " + std::string(kPassword) + "\n",
       "ERROR 数据库连接错误: ", "No option 'tnsname' in section: 'prod'"},
      {"lone percent in the password", "[prod]\nHOST = h\nPORT = 1\nUSERNAME = u\nPASSWORD = w0rd%x\nTNSNAME = s\n",
       "ERROR 数据库连接错误: ", "'password'"},
      {"URL that is no URL", "[prod]\nURL = not-a-url\n", "ERROR 数据库连接错误: ", ""},
      {"URL of a missing file", "[prod]\nURL = sqlite:///" + std::string("/nonexistent/dir/x.db") + "\n",
       "ERROR 数据库连接错误: ", "/nonexistent/dir/x.db"},
      {"sqlite URL with a password", "[prod]\nURL = sqlite://u:" + std::string(kPassword) + "@//nonexistent/x.db\n",
       "ERROR 数据库连接错误: ", "sqlite://u:***@//nonexistent/x.db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(root_ / "work" / "default.conf");
    if (!c.work.empty()) write_work(c.work);
    tessera_test::LogCapture log(tessera::journalkit::fetching_logger());
    EXPECT_EQ(DatabaseConnector::connect_to_oracle("prod"), std::nullopt);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind(c.expected_start, 0), 0u) << lines[0];
    if (c.expected_start == kMissingConfig) {
      EXPECT_EQ(lines[0], kMissingConfig);
    }
    EXPECT_NE(lines[0].find(c.also_contains), std::string::npos) << lines[0];
    expect_no_password(log);
  }
}

TEST_F(ConnectorTest, AFileThatCannotBeParsedEndsTheCallBeforeAnyRecord) {
  write_work(oracle_section("prod", "1521"));
  write_home("[prod]\nPORT = 1\nPORT = 2\n");
  tessera_test::LogCapture log(tessera::journalkit::fetching_logger());
  try {
    (void)DatabaseConnector::connect_to_oracle("prod");
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find(".tessel/default.conf' [line  3]"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ConnectorTest, AConfigurationFileThatCannotBeReadIsAnOSErrorNamingIt) {
  const fs::path file = root_ / "work" / "default.conf";
  fs::create_directory(file);
  tessera_test::LogCapture log(tessera::journalkit::fetching_logger());
  try {
    (void)conn_to_Oracle("prod");
    FAIL() << "no error";
  } catch (const tessera::OSError& e) {
    EXPECT_EQ(e.code(), EISDIR);
    EXPECT_NE(std::string(e.what()).find("'" + file.string() + "'"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ConnectorTest, AConfigurationFileThatCannotBeLookedAtIsNotAMissingOne) {
  // A file behind a directory without search permission exists but cannot be looked at.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  fs::create_directory(root_ / "locked");
  std::ofstream(root_ / "locked" / "default.conf") << oracle_section("prod", "1521");
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<fs::path> files = {root_ / "locked" / "default.conf"};
  EXPECT_THROW((void)DatabaseConnector::connect_to_oracle("prod", files), tessera::OSError);
  fs::permissions(root_ / "locked", fs::perms::owner_all);
}

TEST_F(ConnectorTest, ExplicitFilesReplaceTheDefaultPlaces) {
  write_work("[prod]\nURL = sqlite:///:memory:\n");
  std::ofstream(root_ / "other.conf") << "[elsewhere]\nURL = sqlite:///:memory:\n";
  const std::vector<fs::path> files = {root_ / "other.conf"};
  tessera_test::LogCapture log(tessera::journalkit::fetching_logger());
  EXPECT_TRUE(DatabaseConnector::connect_to_oracle("elsewhere", files).has_value());
  EXPECT_EQ(DatabaseConnector::connect_to_oracle("prod", files), std::nullopt);
  EXPECT_EQ(log.lines(), std::vector<std::string>{kMissingConfig});
}

}  // namespace
