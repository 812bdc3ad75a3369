#pragma once
// The one way a fuzz target reports a broken invariant: a message on standard
// error and an abort, which libFuzzer records as a crash with its input.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tessera::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n  %.*s\n", file, line, what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace tessera::fuzz

/// Aborts with `detail` (a text) when `cond` does not hold.
#define FUZZ_CHECK(cond, detail)                                             \
  do {                                                                       \
    if (!(cond)) ::tessera::fuzz::fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (false)
