#pragma once
// A test fixture that runs each test in a fresh temporary working directory
// (figures land in its ./figures) and goes back afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace tessera_test {

class ScratchDirectory : public ::testing::Test {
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
  std::filesystem::path dir_;

private:
  std::filesystem::path saved_;
};

}  // namespace tessera_test
