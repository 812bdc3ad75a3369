#pragma once
// A test fixture that runs each test in a fresh temporary working directory
// (for code that writes below the working directory, such as the figures
// folder) and goes back and removes it afterwards.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace tessera_test {

class TemporaryCwdTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "tessera-cwd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;  ///< the working directory of the test

private:
  std::filesystem::path saved_;
};

}  // namespace tessera_test
