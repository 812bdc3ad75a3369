// Run with TESSERA_THREADS=3 in the environment (see CMakeLists.txt): the
// variable gives the default cap, and a cap set by the host wins over it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tessera/core/parallel.hpp"

namespace tessera {
namespace {

TEST(ThreadLimitVariable, GivesTheDefaultCapAndIsReadOnce) {
  const char* value = std::getenv("TESSERA_THREADS");
  ASSERT_NE(value, nullptr) << "run this test through ctest, which sets TESSERA_THREADS";
  ASSERT_EQ(std::string(value), "3");
  EXPECT_EQ(thread_limit(), 3u);
  ::setenv("TESSERA_THREADS", "7", 1);  // too late: read once
  EXPECT_EQ(thread_limit(), 3u);
  set_thread_limit(1);
  EXPECT_EQ(thread_limit(), 1u);
  set_thread_limit(0);
  EXPECT_EQ(thread_limit(), 3u);
}

}  // namespace
}  // namespace tessera
