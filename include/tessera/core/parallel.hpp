#pragma once
/// \file
/// How many threads the library may use, process-wide.
///
/// A few long operations (unpacking a fetch's gzip-packed rows, splitting line
/// rows into samples) share their work among threads; their documentation
/// says so. Each such call runs at most `thread_limit()` threads at once, the
/// calling thread included, and returns only when all of them are done: no
/// thread outlives the call. A host program that runs its own pool sets the
/// cap with `set_thread_limit` (1 keeps every operation on the calling
/// thread), or the user sets it with the environment variable
/// `TESSERA_THREADS`.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// The environment variable that sets the default thread cap. Read once, at
/// the first call of `thread_limit()` in the process. Its value counts when it
/// is a whole number of at least 1 written in decimal digits only ("4"); any
/// other value (empty, "0", "-2", "+2", " 4", "4.0", "four", too large for the
/// machine's size type) is ignored, as if the variable were not set.
inline constexpr std::string_view kThreadLimitVariable = "TESSERA_THREADS";

/// The most threads one library call may run at once, the calling thread
/// included; at least 1. In order: the value given to `set_thread_limit`,
/// else a valid `TESSERA_THREADS`, else the number of hardware threads (1 when
/// the system does not say). Thread-safe.
TESSERA_CORE_API std::size_t thread_limit() noexcept;

/// Sets the process-wide thread cap to `limit` threads (1: every operation runs
/// on its calling thread). 0 removes the setting, so `thread_limit()` falls back
/// to `TESSERA_THREADS` or the hardware. Calls that have already started keep
/// the cap they started with. Thread-safe.
TESSERA_CORE_API void set_thread_limit(std::size_t limit) noexcept;

namespace detail {

// ---- internal: for the library's own modules, not a public interface ----------

/// The value of a `TESSERA_THREADS` text by the rule of `kThreadLimitVariable`;
/// nullopt when it does not count.
TESSERA_CORE_API std::optional<std::size_t> parse_thread_limit(std::string_view text) noexcept;

/// Body of `parallel_for_ranges`: runs indices [begin, end) with `context`.
using RangeBody = void (*)(void* context, std::size_t begin, std::size_t end);

/// The untyped engine of `parallel_for`; use that instead.
TESSERA_CORE_API void parallel_for_ranges(std::size_t count, std::size_t grain, RangeBody body, void* context);

/// Calls `body(begin, end)` on disjoint ranges that together cover [0, count)
/// exactly once, on up to `thread_limit()` threads, the calling thread among
/// them, and returns when every range is done.
///
/// The work is cut into chunks of `grain` indices (0 counts as 1), handed out
/// in ascending order to whichever thread is free, so uneven chunks balance
/// themselves; no more threads are started than there are chunks. With one
/// thread (a cap of 1, a single chunk, or a call made from inside another
/// `parallel_for`, which never multiplies threads) `body(0, count)` runs once,
/// inline on the calling thread. Callers must not rely on the size of a range.
/// `body` must be safe to run on several threads at once for disjoint ranges.
///
/// An exception thrown by `body` stops the handing out of further chunks; once
/// the running chunks have ended, the exception of the lowest index is
/// rethrown on the calling thread: the one a plain loop would have thrown.
/// When a thread cannot be started, the threads already running do the work.
template <class Body>
void parallel_for(std::size_t count, std::size_t grain, Body&& body) {
  using Callable = std::remove_reference_t<Body>;
  parallel_for_ranges(
      count, grain,
      [](void* context, std::size_t begin, std::size_t end) { (*static_cast<Callable*>(context))(begin, end); },
      const_cast<void*>(static_cast<const void*>(std::addressof(body))));
}

}  // namespace detail

}  // namespace tessera
