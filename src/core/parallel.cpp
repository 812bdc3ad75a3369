#include "tessera/core/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessera {

namespace {

// 0: no limit set by the host program.
std::atomic<std::size_t> g_set_limit{0};

// True on a thread while it runs chunks of a parallel_for, so that a nested
// call runs inline instead of multiplying threads.
thread_local bool t_in_parallel = false;

std::size_t default_limit() noexcept {
  // Read once: a process that changes its environment later keeps the first answer.
  static const std::size_t limit = [] {
    // The name is a literal, so its view ends in a null character.
    if (const char* text = std::getenv(kThreadLimitVariable.data())) {
      if (const auto parsed = detail::parse_thread_limit(text)) return *parsed;
    }
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
  }();
  return limit;
}

// Marks this thread as running chunks for the lifetime of the object.
class InParallel {
public:
  InParallel() noexcept : saved_(t_in_parallel) { t_in_parallel = true; }
  ~InParallel() { t_in_parallel = saved_; }
  InParallel(const InParallel&) = delete;
  InParallel& operator=(const InParallel&) = delete;

private:
  bool saved_;
};

// The shared state of one parallel_for: the next chunk to hand out and the
// failure of the lowest chunk so far.
class Chunks {
public:
  Chunks(std::size_t count, std::size_t grain, std::size_t chunks, detail::RangeBody body, void* context) noexcept
      : count_(count), grain_(grain), chunks_(chunks), body_(body), context_(context) {}

  // Runs chunks until none is left or one has failed.
  void work() noexcept {
    const InParallel marker;
    while (!stop_.load(std::memory_order_relaxed)) {
      const std::size_t chunk = next_.fetch_add(1, std::memory_order_relaxed);
      if (chunk >= chunks_) return;
      const std::size_t begin = chunk * grain_;
      try {
        body_(context_, begin, count_ - begin > grain_ ? begin + grain_ : count_);
      } catch (...) {
        fail(chunk, std::current_exception());
        return;
      }
    }
  }

  void rethrow_failure() const {
    if (error_) std::rethrow_exception(error_);
  }

private:
  void fail(std::size_t chunk, std::exception_ptr error) noexcept {
    stop_.store(true, std::memory_order_relaxed);
    const std::lock_guard lock(mutex_);
    // Chunks are handed out in ascending order, so every chunk below the
    // lowest failing one has run to its end: that failure is the first in order.
    if (!error_ || chunk < failed_chunk_) {
      failed_chunk_ = chunk;
      error_ = std::move(error);
    }
  }

  const std::size_t count_;
  const std::size_t grain_;
  const std::size_t chunks_;
  const detail::RangeBody body_;
  void* const context_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::size_t failed_chunk_ = std::numeric_limits<std::size_t>::max();
  std::exception_ptr error_;
};

}  // namespace

std::size_t thread_limit() noexcept {
  const std::size_t set = g_set_limit.load(std::memory_order_relaxed);
  return set != 0 ? set : default_limit();
}

void set_thread_limit(std::size_t limit) noexcept { g_set_limit.store(limit, std::memory_order_relaxed); }

namespace detail {

std::optional<std::size_t> parse_thread_limit(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value == 0) return std::nullopt;
  return value;
}

void parallel_for_ranges(std::size_t count, std::size_t grain, RangeBody body, void* context) {
  if (count == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  const std::size_t chunks = (count - 1) / grain + 1;
  const std::size_t workers = t_in_parallel ? 1 : std::min(thread_limit(), chunks);
  if (workers <= 1) {
    const InParallel marker;
    body(context, 0, count);
    return;
  }

  Chunks work(count, grain, chunks, body, context);
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    try {
      for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back([&work] { work.work(); });
    } catch (const std::system_error&) {
      // No more threads to be had: those already started and this one share the work.
    }
    work.work();
  }  // joins the helpers
  work.rethrow_failure();
}

}  // namespace detail

}  // namespace tessera
