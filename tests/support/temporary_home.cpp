// Linked into every module test: points HOME at a fresh temporary directory
// before the first test, so the log directory the library sets up on first
// use never lands in the real home of whoever runs the tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TemporaryHome : public ::testing::Environment {
public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-test-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) FAIL() << "cannot create a temporary home";
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

private:
  std::filesystem::path home_;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

}  // namespace
