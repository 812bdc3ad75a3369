// The one text and the one factory of operating-system failures.

#include "tessera/core/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tessera {
namespace {

// The texts are those Python prints for OSError(errno, strerror, path), with the context in front.
TEST(OsErrorMessage, ContextErrnoReasonAndQuotedPath) {
  struct Case {
    std::string context;
    int error_number;
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"cannot read the catalogue", ENOENT, "/data/q.txt",
       "cannot read the catalogue: [Errno 2] No such file or directory: '/data/q.txt'"},
      {"", EACCES, "rel/dir", "[Errno 13] Permission denied: 'rel/dir'"},
      {"cannot write", EISDIR, "/tmp/out", "cannot write: [Errno 21] Is a directory: '/tmp/out'"},
      {"cannot open log file", EEXIST, "/home/u/.local/share/站点",
       "cannot open log file: [Errno 17] File exists: '/home/u/.local/share/站点'"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_error_message(c.context, c.error_number, c.path), c.expected);
}

TEST(ThrowOsError, ChoosesTheKindByErrnoAndKeepsTheCode) {
  try {
    throw_os_error("cannot read", ENOENT, "/nowhere");
    ADD_FAILURE() << "no error";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_STREQ(e.what(), "cannot read: [Errno 2] No such file or directory: '/nowhere'");
  }
  for (const int code : {EACCES, EISDIR, ENOSPC}) {
    try {
      throw_os_error("cannot write", code, "/x");
      ADD_FAILURE() << "no error";
    } catch (const FileNotFoundError&) {
      ADD_FAILURE() << "errno " << code << " reported as a missing file";
    } catch (const OSError& e) {
      EXPECT_EQ(e.code(), code);
      EXPECT_EQ(std::string(e.what()), os_error_message("cannot write", code, "/x"));
    }
  }
  // A call that failed without saying why is reported as an I/O error, never as "Success".
  try {
    throw_os_error("cannot flush", 0, "/x");
    ADD_FAILURE() << "no error";
  } catch (const OSError& e) {
    EXPECT_EQ(e.code(), EIO);
    EXPECT_STREQ(e.what(), "cannot flush: [Errno 5] Input/output error: '/x'");
  }
}

}  // namespace
}  // namespace tessera
