// parallel_for and the process-wide thread cap.

#include "tessera/core/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessera {
namespace {

using detail::parallel_for;

// Every test leaves the cap as it found it: unset.
class ParallelFor : public ::testing::Test {
protected:
  // Zero removes the setting, so thread_limit() falls back to its default, as
  // SettingTheCapAndRemovingTheSetting checks.
  void TearDown() override { set_thread_limit(0); }
};

// The thread ids that ran some range, and the ranges themselves.
struct Trace {
  // Guards both containers, because add runs concurrently from every thread that executes a range.
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;

  void add(std::size_t begin, std::size_t end) {
    const std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
    ranges.emplace_back(begin, end);
  }
};

TEST_F(ParallelFor, ACapOfOneRunsOnceInlineOnTheCallersThread) {
  set_thread_limit(1);
  EXPECT_EQ(thread_limit(), 1u);
  Trace trace;
  // Even with a grain of 7, a cap of one gives a single call over the whole range 0..1000 instead
  // of chunks.
  parallel_for(1000, 7, [&](std::size_t begin, std::size_t end) { trace.add(begin, end); });
  EXPECT_EQ(trace.threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(trace.ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1000}}));
}

TEST_F(ParallelFor, EveryIndexRunsExactlyOnceInRangesOfAtMostTheGrain) {
  struct Case {
    std::size_t limit;
    std::size_t count;
    std::size_t grain;
  };
  // The cases cover a count below the grain, a grain of zero (treated as one by the checks below)
  // and a count of zero, which must produce no calls at all.
  for (const Case c :
       {Case{4, 1000, 7}, Case{3, 10, 1}, Case{8, 5, 100}, Case{2, 1, 1}, Case{4, 64, 0}, Case{4, 0, 3}}) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + " count " + std::to_string(c.count) + " grain " +
                 std::to_string(c.grain));
    set_thread_limit(c.limit);
    // The counters are atomic because ranges may run on several threads at once; each index must
    // end at exactly one.
    std::vector<std::atomic<int>> seen(c.count);
    Trace trace;
    parallel_for(c.count, c.grain, [&](std::size_t begin, std::size_t end) {
      trace.add(begin, end);
      for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(seen[i].load(), 1) << "index " << i;
    const std::size_t grain = c.grain == 0 ? 1 : c.grain;
    for (const auto& [begin, end] : trace.ranges) {
      EXPECT_LT(begin, end);
      // The grain bound is checked only when the work was spread over threads, because a
      // single-threaded run may take the whole range in one call, as the cap-of-one test shows.
      if (trace.threads.size() > 1) {
        EXPECT_LE(end - begin, grain);
      }
    }
    // Any thread that ran a range counts here, the caller included, so the caller plus its helpers
    // must stay within the cap.
    EXPECT_LE(trace.threads.size(), c.limit);
    if (c.count == 0) {
      EXPECT_TRUE(trace.ranges.empty());
    }
  }
}

// Two chunks that wait for each other finish only when two threads run them at once.
TEST_F(ParallelFor, RunsChunksConcurrentlyWhenTheCapAllows) {
  set_thread_limit(2);
  std::mutex mutex;
  std::condition_variable both_started;
  int started = 0;
  // Starts true and is cleared only when the wait times out.
  bool met = true;
  parallel_for(2, 1, [&](std::size_t, std::size_t) {
    std::unique_lock lock(mutex);
    ++started;
    // Notifying before waiting wakes the other chunk if it is already blocked, so whichever chunk
    // starts second releases both.
    both_started.notify_all();
    // A deadlock guard, not a speed check: a single thread would wait for ever.
    if (!both_started.wait_for(lock, std::chrono::seconds(30), [&] { return started == 2; })) met = false;
  });
  EXPECT_TRUE(met) << "the two chunks never ran at the same time";
}

TEST_F(ParallelFor, NoMoreThreadsThanTheCapOrTheChunks) {
  set_thread_limit(3);
  Trace many;
  parallel_for(300, 1, [&](std::size_t begin, std::size_t end) {
    many.add(begin, end);
    // Yielding gives other threads a chance to pick up chunks, so the upper bound on threads is
    // actually exercised.
    std::this_thread::yield();
  });
  EXPECT_LE(many.threads.size(), 3u);

  set_thread_limit(16);
  Trace one_chunk;
  parallel_for(10, 10, [&](std::size_t begin, std::size_t end) { one_chunk.add(begin, end); });
  // One chunk of ten at grain ten needs no helper even under a cap of 16, so it runs on the
  // caller.
  EXPECT_EQ(one_chunk.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(ParallelFor, ANestedCallRunsInlineOnItsWorker) {
  set_thread_limit(4);
  std::atomic<int> nested_elsewhere{0};
  std::atomic<int> inner_ranges{0};
  parallel_for(8, 1, [&](std::size_t, std::size_t) {
    const auto outer = std::this_thread::get_id();
    // An inner call made inside a running chunk runs inline as one range, so the eight outer
    // chunks give exactly eight inner ranges, each on its outer chunk's thread.
    parallel_for(100, 1, [&](std::size_t, std::size_t) {
      inner_ranges.fetch_add(1);
      if (std::this_thread::get_id() != outer) nested_elsewhere.fetch_add(1);
    });
  });
  EXPECT_EQ(nested_elsewhere.load(), 0);
  EXPECT_EQ(inner_ranges.load(), 8) << "each nested call runs as one range";
}

TEST_F(ParallelFor, TheExceptionOfTheLowestFailingIndexReachesTheCaller) {
  // Both the inline path (cap 1) and the threaded path (cap 4) must report index 10, not 500, even
  // if some thread reaches 500 first.
  for (const std::size_t limit : {1u, 4u}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    set_thread_limit(limit);
    try {
      parallel_for(1000, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          if (i == 10 || i == 500) throw std::runtime_error("index " + std::to_string(i));
        }
      });
      FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "index 10");
    }
  }
  // The cap is the same after a failure, and the next call works.
  std::atomic<std::size_t> sum{0};
  // 0 + 1 + … + 99 = 4950, summed over chunks of three, shows that the pool still works after an
  // exception.
  parallel_for(100, 3, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) sum.fetch_add(i);
  });
  EXPECT_EQ(sum.load(), 4950u);
}

TEST_F(ParallelFor, SettingTheCapAndRemovingTheSetting) {
  // Read while no cap is set, so this is the default, which must be at least one.
  const std::size_t fallback = thread_limit();
  EXPECT_GE(fallback, 1u);
  set_thread_limit(5);
  EXPECT_EQ(thread_limit(), 5u);
  set_thread_limit(0);
  EXPECT_EQ(thread_limit(), fallback);
}

TEST(ThreadLimitVariable, OnlyPlainPositiveNumbersCount) {
  // Only unsigned decimal digits with a non-zero value that fits a size_t are accepted. Signs,
  // spaces, fractions, suffixes and overflow give nullopt, and leading zeros are allowed: "0012"
  // is 12.
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
      {"1", 1},
      {"4", 4},
      {"0012", 12},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"-2", std::nullopt},
      {"+2", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"4.0", std::nullopt},
      {"four", std::nullopt},
      {"4x", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(detail::parse_thread_limit(text), expected) << "'" << text << "'";
}

}  // namespace
}  // namespace tessera
