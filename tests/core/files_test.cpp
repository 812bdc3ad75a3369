#include "tessera/core/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tessera/core/errors.hpp"

namespace tessera {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class WriteReplacing : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tessera-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(WriteReplacing, ReplacesTheFileAndLeavesNothingElse) {
  const fs::path target = dir_ / "out.bin";
  put(target, "old");
  for (const bool durable : {false, true}) {
    write_replacing(
        target, [](const fs::path& tmp) { put(tmp, "new"); }, durable);
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(entries(dir_), 1u);
  }
}

TEST_F(WriteReplacing, AFailedWriteKeepsTheEarlierFileAndRemovesItsTemporary) {
  const fs::path target = dir_ / "out.bin";
  put(target, "old");
  EXPECT_THROW(write_replacing(target,
                               [](const fs::path& tmp) {
                                 put(tmp, "half");
                                 throw std::runtime_error("disk full");
                               }),
               std::runtime_error);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(dir_), 1u);

  // The library's own file errors gain the target's name.
  try {
    write_replacing(target, [](const fs::path&) { throw OSError("no space left", 28); });
    FAIL() << "no error";
  } catch (const OSError& e) {
    EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    EXPECT_EQ(e.code(), 28);
  }
}

TEST_F(WriteReplacing, RefusesAMissingDirectoryOrADirectoryInTheWay) {
  EXPECT_THROW(write_replacing(dir_ / "absent" / "out.bin", [](const fs::path& tmp) { put(tmp, "x"); }),
               FileNotFoundError);
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
  fs::create_directory(dir_ / "taken");
  EXPECT_THROW(write_replacing(dir_ / "taken", [](const fs::path& tmp) { put(tmp, "x"); }), OSError);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  EXPECT_EQ(entries(dir_), 1u);
}

TEST_F(WriteReplacing, WritesThroughASymbolicLink) {
  put(dir_ / "real.bin", "old");
  fs::create_symlink("real.bin", dir_ / "link.bin");
  write_replacing(dir_ / "link.bin", [](const fs::path& tmp) { put(tmp, "new"); });
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
  EXPECT_EQ(slurp(dir_ / "real.bin"), "new");
}

class FileHelpers : public WriteReplacing {};

TEST_F(FileHelpers, ReadFileGivesTheBytesOrAnErrorNamingThePath) {
  std::string big(200000, 'x');  // more than one read chunk
  big[0] = '\0';
  big += "\r\n尾";
  put(dir_ / "data.bin", big);
  EXPECT_EQ(read_file(dir_ / "data.bin", "cannot read"), big);
  put(dir_ / "empty", "");
  EXPECT_EQ(read_file(dir_ / "empty", "cannot read"), "");

  try {
    (void)read_file(dir_ / "absent", "cannot read the catalogue");
    FAIL() << "no error";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(std::string(e.what()), os_error_message("cannot read the catalogue", ENOENT, dir_ / "absent"));
  }
  // A directory opens but does not read: an error, but not a missing file.
  try {
    (void)read_file(dir_, "cannot read");
    FAIL() << "no error";
  } catch (const FileNotFoundError& e) {
    FAIL() << "a directory reported as missing: " << e.what();
  } catch (const OSError& e) {
    EXPECT_EQ(e.code(), EISDIR);
    EXPECT_EQ(std::string(e.what()), os_error_message("cannot read", EISDIR, dir_));
  }
}

TEST_F(FileHelpers, CreateDirectoriesMakesTheParentsAndNamesTheComponentInTheWay) {
  create_directories(dir_ / "a" / "b" / "c", "cannot create");
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  create_directories(dir_ / "a" / "b" / "c", "cannot create");  // there already: fine

  put(dir_ / "file", "x");
  try {
    create_directories(dir_ / "file" / "sub", "cannot create the cache directory");
    FAIL() << "no error";
  } catch (const OSError& e) {
    EXPECT_EQ(e.code(), EEXIST);
    EXPECT_EQ(std::string(e.what()), os_error_message("cannot create the cache directory", EEXIST, dir_ / "file"));
  }
  EXPECT_TRUE(fs::is_regular_file(dir_ / "file"));
}

}  // namespace
}  // namespace tessera
