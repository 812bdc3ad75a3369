/*
 * Tests write_replacing, which has a callback fill a temporary path that then takes the target's
 * place, and the read_file and create_directories helpers, whose failures become OSError
 * subclasses worded by os_error_message. Each fixture test works in a temporary directory named
 * after it, emptied before and removed after. That way a count of one entry shows that no
 * temporary file was left behind.
 */
#include "tessera/core/files.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line reads it.
void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Counts direct entries only, not recursively.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class WriteReplacing : public ::testing::Test {
protected:
  void SetUp() override {
    // Per-test names keep tests from sharing files; the remove_all clears leftovers of an
    // interrupted run.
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
  // Both durability settings must replace the content and leave exactly one file.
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
  // The callback's exception must come out with its own type.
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
    // The callback's code 28 must survive, and the target's path must be added to the message.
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
  // The missing parent must not be created as a side effect.
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
  fs::create_directory(dir_ / "taken");
  EXPECT_THROW(write_replacing(dir_ / "taken", [](const fs::path& tmp) { put(tmp, "x"); }), OSError);
  EXPECT_TRUE(fs::is_directory(dir_ / "taken"));
  // Only "taken" remains: no temporary beside the directory in the way.
  EXPECT_EQ(entries(dir_), 1u);
}

TEST_F(WriteReplacing, WritesThroughASymbolicLink) {
  put(dir_ / "real.bin", "old");
  // A relative link target resolves against the link's own directory.
  fs::create_symlink("real.bin", dir_ / "link.bin");
  write_replacing(dir_ / "link.bin", [](const fs::path& tmp) { put(tmp, "new"); });
  // The link must stay a link while the file it names gets the new bytes.
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
  EXPECT_EQ(slurp(dir_ / "real.bin"), "new");
}

TEST_F(WriteReplacing, RefusesAWriteProtectedFileAndKeepsTheModeOfAWritableOne) {
  const fs::path target = dir_ / "out.bin";
  put(target, "old");
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(target, read_only);
  // Refused by the mode bits, so even where root could write the file.
  try {
    write_replacing(target, [](const fs::path& tmp) { put(tmp, "new"); });
    FAIL() << "no error";
  } catch (const OSError& e) {
    EXPECT_EQ(e.code(), EACCES);
    // The text is exactly the shared format with the "cannot write" context and the target path.
    EXPECT_EQ(std::string(e.what()), os_error_message("cannot write", EACCES, target));
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(fs::status(target).permissions(), read_only);
  EXPECT_EQ(entries(dir_), 1u);

  // Not what a new file gets under the usual umask.
  const fs::perms shared =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
  // Group write is kept on replacement, so the mode is copied from the old file.
  fs::permissions(target, shared);
  write_replacing(target, [](const fs::path& tmp) { put(tmp, "new"); });
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), shared);
}

TEST_F(WriteReplacing, RemovesTheTemporaryFilesOfDeadWritersOnly) {
  // The child exits at once; waitpid reaps it, so its pid names a finished process.
  const pid_t dead = ::fork();  // a pid that ran and has ended
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string dead_pid = std::to_string(dead);
  const std::string live_pid = std::to_string(::getpid());

  using std::chrono::hours;
  using std::chrono::minutes;
  struct Case {
    const char* label;
    std::string name;
    fs::file_time_type::duration idle;
    bool removed;
  };
  // Temporaries are named "." + target name + ".tmp-" + pid + "-" + counter. Per this table, only
  // a dead writer's idle file or any file idle over a day is expected to go; fresh files, another
  // target's, and names without a counter stay.
  const Case cases[] = {
      {"dead writer", ".cache.sqlite.tmp-" + dead_pid + "-0", minutes(2), true},
      {"dead writer, touched just now", ".cache.sqlite.tmp-" + dead_pid + "-1", minutes(0), false},
      {"running writer", ".cache.sqlite.tmp-" + live_pid + "-4000000000", hours(2), false},
      {"running pid, a day untouched", ".cache.sqlite.tmp-" + live_pid + "-4000000001", hours(25), true},
      {"another target's", ".other.sqlite.tmp-" + dead_pid + "-0", hours(2), false},
      {"not a temporary name", ".cache.sqlite.tmp-" + dead_pid, hours(2), false},
  };
  const auto now = fs::file_time_type::clock::now();
  for (const auto& c : cases) {
    put(dir_ / c.name, "half");
    // Backdates each file's modification time by its idle span.
    fs::last_write_time(dir_ / c.name, now - c.idle);
  }
  // The cleanup is expected as a side effect of writing cache.sqlite.
  write_replacing(dir_ / "cache.sqlite", [](const fs::path& tmp) { put(tmp, "new"); });
  EXPECT_EQ(slurp(dir_ / "cache.sqlite"), "new");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(fs::exists(dir_ / c.name), !c.removed);
  }
}

class FileHelpers : public WriteReplacing {};

TEST_F(FileHelpers, ReadFileGivesTheBytesOrAnErrorNamingThePath) {
  std::string big(200000, 'x');  // more than one read chunk
  // A leading zero byte, CR LF and multibyte text must come back unchanged, so reading is binary.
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
    // The missing file must map to exactly the ENOENT text with the requested path.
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
  // Every missing parent is created; repeating the call on an existing directory must not throw.
  create_directories(dir_ / "a" / "b" / "c", "cannot create");
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  create_directories(dir_ / "a" / "b" / "c", "cannot create");  // there already: fine

  put(dir_ / "file", "x");
  try {
    create_directories(dir_ / "file" / "sub", "cannot create the cache directory");
    FAIL() << "no error";
  } catch (const OSError& e) {
    EXPECT_EQ(e.code(), EEXIST);
    // The message names the component in the way, dir_ / "file", not the full requested path.
    EXPECT_EQ(std::string(e.what()), os_error_message("cannot create the cache directory", EEXIST, dir_ / "file"));
  }
  // The blocking file must be left as it was.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "file"));
}

}  // namespace
}  // namespace tessera
