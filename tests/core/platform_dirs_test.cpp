// The per-user places: the rule of each system, exercised on this one, and
// the running process's own environment.

#include "tessera/core/platform_dirs.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "environment_override.hpp"
#include "tessera/core/errors.hpp"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using tessera_test::EnvironmentOverride;

// Reads HOME at the time of the call, so it reflects any override active then.
fs::path test_home() { return std::getenv("HOME"); }

// Builds a Platform whose environment answers only LOCALAPPDATA, so each case controls that one
// variable. The optional is captured by value, so the lambda stays valid after this function
// returns.
Platform platform_of(std::string name, std::optional<std::string> local_app_data, fs::path home) {
  Platform platform;
  platform.name = std::move(name);
  platform.home = std::move(home);
  platform.getenv = [local_app_data](const std::string& variable) -> std::optional<std::string> {
    if (variable == "LOCALAPPDATA") return local_app_data;
    return std::nullopt;
  };
  return platform;
}

TEST(LogDirectory, FollowsThePlatformRule) {
  struct Case {
    std::string platform;
    std::optional<std::string> local_app_data;
    std::string home;
    std::string expected;
  };
  // On nt, LOCALAPPDATA is used only when set and non-empty; otherwise the root is
  // home/AppData/Local. Other names, posix and also unknown ones such as java, use
  // home/.local/share and ignore LOCALAPPDATA.
  const std::vector<Case> cases = {
      {"nt", "/data/Local", "/home/u", "/data/Local/tessera/logs"},
      {"nt", std::nullopt, "/home/u", "/home/u/AppData/Local/tessera/logs"},
      {"nt", "", "/home/u", "/home/u/AppData/Local/tessera/logs"},
      // With LOCALAPPDATA set, the home directory is not needed at all.
      {"nt", "/data/Local", "", "/data/Local/tessera/logs"},
      {"posix", "/data/Local", "/home/u", "/home/u/.local/share/tessera/logs"},
      {"java", std::nullopt, "/home/u", "/home/u/.local/share/tessera/logs"},
  };
  for (const auto& c : cases) {
    const Platform platform = platform_of(c.platform, c.local_app_data, c.home);
    EXPECT_EQ(log_directory(platform).generic_string(), c.expected)
        << c.platform << " LOCALAPPDATA=" << c.local_app_data.value_or("<unset>");
  }
}

TEST(LogDirectory, WithoutEnvironmentAccessWindowsFallsBackToHome) {
  // The getenv member is left empty here, and log_directory falls back to the home rule instead of
  // failing.
  Platform platform{"nt", {}, "/home/u"};
  EXPECT_EQ(log_directory(platform).generic_string(), "/home/u/AppData/Local/tessera/logs");
}

TEST(LogDirectory, NeedsAHomeWhereTheRuleUsesIt) {
  const auto no_env = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  for (const std::string name : {"posix", "nt"}) {
    // With an empty home and no LOCALAPPDATA, every rule that needs the home throws OSError. On nt
    // that includes config, which always lives in the home.
    Platform platform{name, no_env, {}};
    EXPECT_THROW((void)log_directory(platform), OSError) << name;
    EXPECT_THROW((void)cache_directory(platform), OSError) << name;
    EXPECT_THROW((void)config_directory(platform), OSError) << name;
  }
}

// Data, logs and cache share one root; the configuration lives in the home on every system.
TEST(PlatformDirectories, DataLogsCacheAndConfigurationPerSystem) {
  struct Case {
    Platform platform;
    std::string data;
    std::string config;
  };
  // The nt case with a drive-letter home shows that config is home/.tessel even when data sits
  // under LOCALAPPDATA.
  const std::vector<Case> cases = {
      {platform_of("posix", std::nullopt, "/home/u"), "/home/u/.local/share/tessera", "/home/u/.tessel"},
      {platform_of("nt", "D:/Users/u/AppData/Local", "D:/Users/u"), "D:/Users/u/AppData/Local/tessera",
       "D:/Users/u/.tessel"},
      {platform_of("nt", std::nullopt, "/home/u"), "/home/u/AppData/Local/tessera", "/home/u/.tessel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.platform.name + " " + c.platform.home.string());
    // home_directory gives the platform's home unchanged.
    EXPECT_EQ(home_directory(c.platform), c.platform.home);
    EXPECT_EQ(data_directory(c.platform).generic_string(), c.data);
    EXPECT_EQ(log_directory(c.platform).generic_string(), c.data + "/logs");
    EXPECT_EQ(cache_directory(c.platform).generic_string(), c.data + "/cache");
    EXPECT_EQ(config_directory(c.platform).generic_string(), c.config);
  }
}

TEST(PlatformDirectories, TheRunningProcessUsesHomeAndIgnoresXdgAndLocalAppData) {
  const fs::path home = test_home();
  // These variables point at paths that must not appear in any of the results below.
  EnvironmentOverride data_home("XDG_DATA_HOME", "/elsewhere/data");
  EnvironmentOverride cache_home("XDG_CACHE_HOME", "/elsewhere/cache");
  EnvironmentOverride local_app_data("LOCALAPPDATA", "/elsewhere/local");
  EXPECT_EQ(log_directory(), home / ".local/share/tessera/logs");
  EXPECT_EQ(cache_directory(), home / ".local/share/tessera/cache");
  EXPECT_EQ(config_directory(), home / ".tessel");

  // A different HOME moves everything with it, without a restart.
  EnvironmentOverride other_home("HOME", "/other/home");
  // The new HOME takes effect right away, so the no-argument overloads must read it on each call
  // rather than keep an earlier value.
  EXPECT_EQ(log_directory(), fs::path("/other/home/.local/share/tessera/logs"));
  EXPECT_EQ(cache_directory(), fs::path("/other/home/.local/share/tessera/cache"));
}

TEST(PlatformDirectories, ExpandHomeReplacesOnlyALeadingTilde) {
  const Platform platform = platform_of("posix", std::nullopt, "/home/u");
  // Only "~" on its own or followed by "/" is expanded. "~other" is not read as another user's
  // home, and a tilde anywhere else is kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"~", "/home/u"},
      {"~/meta", "/home/u/meta"},
      {"~/a/b", "/home/u/a/b"},
      {"~other/x", "~other/x"},
      {"/abs/~/x", "/abs/~/x"},
      {"rel/dir", "rel/dir"},
      {"", ""},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(expand_home(in, platform).generic_string(), expected) << in;
  // Without a home there is nothing to put in its place.
  EXPECT_EQ(expand_home("~/meta", platform_of("posix", std::nullopt, {})), fs::path("~/meta"));
}

TEST(Platform, CurrentReadsTheProcessEnvironment) {
  // A non-ASCII value checks that getenv hands back the bytes unchanged. The nullopt override
  // makes sure the second variable is absent.
  EnvironmentOverride variable("JOURNALKIT_TEST_VARIABLE", "值");
  EnvironmentOverride unset("JOURNALKIT_TEST_UNSET", std::nullopt);
  const Platform platform = Platform::current();
  // The test expects to run on a POSIX system, where current() reports "posix".
  EXPECT_EQ(platform.name, "posix");
  EXPECT_EQ(platform.getenv("JOURNALKIT_TEST_VARIABLE"), std::optional<std::string>("值"));
  EXPECT_EQ(platform.getenv("JOURNALKIT_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(platform.home, test_home());
}

TEST(Platform, HomeFallsBackToThePasswordDatabase) {
  // The expected home comes from the password database entry of the current user.
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr) << "this user has no password database entry";
  const fs::path expected = entry->pw_dir;
  // An unset HOME and an empty HOME must both fall back to that entry.
  for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>("")}) {
    EnvironmentOverride override_home("HOME", home);
    EXPECT_EQ(Platform::current().home, expected) << (home ? "HOME empty" : "HOME unset");
  }
}

}  // namespace
}  // namespace tessera
