// Rolling median / median-absolute-deviation outlier filter.
//
// Both rolling statistics slide a sorted copy of the window: each step finds
// the value leaving (by counting the smaller ones, two at a time with SSE2, or
// by a binary search in long windows) and slides the value entering from its
// place to its own, so no window is ever sorted from scratch. The spread needs
// the median of |d - m| where m is the window's own median; on a sorted window
// the values nearest m form a contiguous block, located the same way, and the
// middle deviations are read off its ends. The arithmetic is the one a plain
// per-window evaluation does (|a - m| of the same operands), so the results
// are exact, not approximations.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/postprocessing.hpp"

namespace tessera::postprocessing {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::string_view kValueColumn = columns::kObsValue;

/// Median of a sorted, non-empty run; an even count gives the mean of the middle two.
double sorted_median(const double* a, std::size_t n) {
  const std::size_t mid = n / 2;
  return n % 2 ? a[mid] : (a[mid - 1] + a[mid]) / 2;
}

/// Windows up to this size are searched by counting (independent comparisons
/// that pipeline well) rather than by a binary search (a chain of dependent loads).
constexpr std::size_t kCountingMax = 64;

/// First position j in [0, n) at which pred(j) fails, pred being true on a
/// prefix and false after it; n when it never fails. A binary search whose
/// steps are conditional moves: on noisy data every branch would be a coin toss.
template <class Pred>
std::size_t first_failure(std::size_t n, Pred pred) {
  if (n == 0) return 0;
  std::size_t base = 0;
  for (std::size_t len = n; len > 1;) {
    const std::size_t half = len / 2;
    base = pred(base + half - 1) ? base + half : base;
    len -= half;
  }
  return base + (pred(base) ? 1 : 0);
}

#if defined(__SSE2__)
/// Sum of the two 64-bit lanes of the comparison counters.
inline std::size_t lane_sum(__m128i a, __m128i b) {
  const __m128i sum = _mm_add_epi64(a, b);
  return static_cast<std::size_t>(_mm_cvtsi128_si64(sum)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}
#endif

/// Number of values of a[0, n) below x.
std::size_t count_below(const double* a, std::size_t n, double x) {
  std::size_t j = 0;
  std::size_t count = 0;
#if defined(__SSE2__)
  // A true comparison is an all-ones lane, -1: subtracting it counts.
  const __m128d vx = _mm_set1_pd(x);
  __m128i c0 = _mm_setzero_si128();
  __m128i c1 = _mm_setzero_si128();
  for (; j + 4 <= n; j += 4) {
    c0 = _mm_sub_epi64(c0, _mm_castpd_si128(_mm_cmplt_pd(_mm_loadu_pd(a + j), vx)));
    c1 = _mm_sub_epi64(c1, _mm_castpd_si128(_mm_cmplt_pd(_mm_loadu_pd(a + j + 2), vx)));
  }
  count = lane_sum(c0, c1);
#endif
  for (; j < n; ++j) count += a[j] < x ? 1 : 0;
  return count;
}

/// Number of j in [0, n) with m - a[j] > a[j + c] - m.
std::size_t count_farther_below(const double* a, std::size_t n, std::size_t c, double m) {
  std::size_t j = 0;
  std::size_t count = 0;
#if defined(__SSE2__)
  const __m128d vm = _mm_set1_pd(m);
  __m128i c0 = _mm_setzero_si128();
  for (; j + 2 <= n; j += 2) {
    const __m128d below = _mm_sub_pd(vm, _mm_loadu_pd(a + j));
    const __m128d above = _mm_sub_pd(_mm_loadu_pd(a + j + c), vm);
    c0 = _mm_sub_epi64(c0, _mm_castpd_si128(_mm_cmpgt_pd(below, above)));
  }
  count = lane_sum(c0, _mm_setzero_si128());
#endif
  for (; j < n; ++j) count += m - a[j] > a[j + c] - m ? 1 : 0;
  return count;
}

/// Median of |a[i] - m| over a sorted run whose median is m.
double sorted_abs_deviation_median(const double* a, std::size_t n, double m) {
  // With an infinite median some |a[i] - m| is |inf - inf|, undefined.
  if (!std::isfinite(m)) return kNaN;
  // The c smallest deviations come from a block a[l, l + c) around the middle.
  // Shifting the block right pays while the value leaving lies farther from m
  // than the one entering; for l <= n - c - 1 a[l] <= m <= a[l + c], so that
  // test is monotone in l and the block starts where it first fails.
  const std::size_t c = (n - 1) / 2 + 1;
  const std::size_t probes = n - c;
  const std::size_t l = probes <= kCountingMax
                            ? count_farther_below(a, probes, c, m)
                            : first_failure(probes, [a, c, m](std::size_t j) { return m - a[j] > a[j + c] - m; });
  const double kth = std::max(std::abs(a[l] - m), std::abs(a[l + c - 1] - m));
  if (n % 2) return kth;
  // Even count: the other middle value is the nearer of the two neighbours of the block.
  const double inf = std::numeric_limits<double>::infinity();
  const double before = l > 0 ? std::abs(a[l - 1] - m) : inf;
  const double after = l + c < n ? std::abs(a[l + c] - m) : inf;
  return (kth + std::min(before, after)) / 2;
}

/// The values of a sliding window kept sorted; NaN values are only counted.
class SortedWindow {
public:
  explicit SortedWindow(std::size_t capacity) { values_.reserve(capacity); }

  void insert(double x) {
    if (std::isnan(x)) {
      ++nan_count_;
      return;
    }
    values_.insert(std::upper_bound(values_.begin(), values_.end(), x), x);
  }

  void erase(double x) {
    if (std::isnan(x)) {
      --nan_count_;
      return;
    }
    values_.erase(std::lower_bound(values_.begin(), values_.end(), x));
  }

  /// Replaces one occurrence of `out` by `in`, shifting only the values between them.
  void replace(double out, double in) {
    if (std::isnan(out) || std::isnan(in)) {
      erase(out);
      insert(in);
      return;
    }
    double* a = values_.data();
    const std::size_t n = values_.size();
    // out's first position
    std::size_t j =
        n <= kCountingMax ? count_below(a, n, out) : first_failure(n, [a, out](std::size_t k) { return a[k] < out; });
    // Slide `in` from out's place towards its own, insertion-sort style: the
    // shift is short, and a data-dependent loop is not turned into a memmove call.
    if (in > out) {
      for (; j + 1 < n && a[j + 1] < in; ++j) a[j] = a[j + 1];
    } else {
      for (; j > 0 && a[j - 1] > in; --j) a[j] = a[j - 1];
    }
    a[j] = in;
  }

  bool complete() const noexcept { return nan_count_ == 0; }
  double median() const { return sorted_median(values_.data(), values_.size()); }
  double mad() const {
    const double m = median();
    return sorted_abs_deviation_median(values_.data(), values_.size(), m);
  }

private:
  std::vector<double> values_;
  std::size_t nan_count_ = 0;
};

std::size_t checked_window(std::int64_t window_size) {
  if (window_size < 1) {
    throw ValueError("window_size must be at least 1, got " + std::to_string(window_size));
  }
  return static_cast<std::size_t>(window_size);
}

/// Gap filling of a rolling statistic computed centre by centre, in order:
/// each position gets the value at its centre when present, else the last
/// present one (carried forward); positions before the first present value get
/// that first value (carried backward). `settle(first, last, value)` is called
/// once for every position, in order, as soon as its filled value is known.
template <class Settle>
class GapFiller {
public:
  explicit GapFiller(Settle settle) : settle_(settle) {}

  /// The statistic at centre `i` (NaN: missing); centres come in ascending order.
  void at(std::size_t i, double value) {
    if (!std::isnan(value)) last_ = value;
    if (!std::isnan(last_)) settle_to(i + 1);  // before the first present value nothing settles
  }
  /// Carries the last present value over the positions up to `n`; false when
  /// no value was present at all (nothing settled).
  bool finish(std::size_t n) {
    if (std::isnan(last_)) return false;
    settle_to(n);
    return true;
  }
  std::size_t settled() const noexcept { return settled_; }

private:
  void settle_to(std::size_t end) {
    settle_(settled_, end, last_);
    settled_ = end;
  }

  Settle settle_;
  double last_ = kNaN;
  std::size_t settled_ = 0;
};

/// The filter in one sweep: the median window runs ahead, each position's
/// deviation follows as soon as its filled median is known, and the spread
/// window trails the deviations; a position is judged as soon as its filled
/// spread is known. The same values as computing each stage over the whole
/// series in turn, without storing the spread.
template <class Value>
std::vector<Value> filter_series(std::span<const Value> data, std::int64_t window_size, double threshold_factor) {
  const std::size_t w = checked_window(window_size);
  std::vector<Value> out(data.begin(), data.end());
  const std::size_t n = data.size();
  if (n < w) return out;  // no complete window: nothing can be judged
  const std::size_t h = w / 2;
  const std::size_t last_start = n - w;  // windows start at 0 .. n - w, centred h later

  std::vector<double> median(n);
  std::vector<double> deviation(n);
  GapFiller median_fill([&](std::size_t first, std::size_t end, double m) {
    for (std::size_t j = first; j < end; ++j) {
      median[j] = m;
      deviation[j] = std::abs(static_cast<double>(data[j]) - m);  // NaN for a missing sample
    }
  });
  GapFiller spread_fill([&](std::size_t first, std::size_t end, double spread) {
    const double threshold = threshold_factor * spread;
    for (std::size_t j = first; j < end; ++j) {
      // NaN on either side compares false: missing samples are never outliers.
      if (deviation[j] > threshold) out[j] = static_cast<Value>(median[j]);
    }
  });

  SortedWindow spread_window(w);
  std::size_t spread_start = 0;  // start of the next spread window
  // Slides the spread window over every window whose deviations are all known.
  auto advance_spread = [&] {
    for (; spread_start <= last_start && spread_start + w <= median_fill.settled(); ++spread_start) {
      if (spread_start == 0) {
        for (std::size_t j = 0; j < w; ++j) spread_window.insert(deviation[j]);
      } else {
        spread_window.replace(deviation[spread_start - 1], deviation[spread_start + w - 1]);
      }
      spread_fill.at(spread_start + h, spread_window.complete() ? kMadScale * spread_window.mad() : kNaN);
    }
  };

  SortedWindow median_window(w);
  for (std::size_t j = 0; j < w; ++j) median_window.insert(static_cast<double>(data[j]));
  for (std::size_t s = 0;; ++s) {
    median_fill.at(s + h, median_window.complete() ? median_window.median() : kNaN);
    advance_spread();
    if (s == last_start) break;
    median_window.replace(static_cast<double>(data[s]), static_cast<double>(data[s + w]));
  }
  if (!median_fill.finish(n)) return out;  // no complete window
  advance_spread();
  spread_fill.finish(n);
  return out;
}

/// Median of `v` (non-empty, no NaN), reordering it.
double select_median(std::vector<double>& v) {
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

}  // namespace

double fast_mad(std::span<const double> x) {
  if (x.empty()) return kNaN;
  std::vector<double> v(x.begin(), x.end());
  if (std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); })) return kNaN;
  const double m = select_median(v);
  for (double& d : v) d = std::abs(d - m);
  if (std::any_of(v.begin(), v.end(), [](double d) { return std::isnan(d); })) return kNaN;
  return kMadScale * select_median(v);
}

std::vector<double> filter_with_fast_mad(std::span<const double> data, std::int64_t window_size,
                                         double threshold_factor) {
  return filter_series(data, window_size, threshold_factor);
}

std::vector<float> filter_with_fast_mad(std::span<const float> data, std::int64_t window_size,
                                        double threshold_factor) {
  return filter_series(data, window_size, threshold_factor);
}

Table filter_with_fast_mad(const Table& df, std::int64_t window_size, double threshold_factor) {
  const Column& values = df.column(kValueColumn);
  Column filtered;
  switch (values.dtype()) {
    case DType::float64:
      filtered = Column(filter_series(std::span<const double>(values.f64()), window_size, threshold_factor));
      break;
    case DType::float32:
      filtered = Column(filter_series(std::span<const float>(values.f32()), window_size, threshold_factor));
      break;
    case DType::int64:
    case DType::boolean: {
      const Column widened = values.to_float64();
      filtered = Column(filter_series(std::span<const double>(widened.f64()), window_size, threshold_factor));
      break;
    }
    default: throw TypeError("OBSVALUE must be numeric to be filtered, got " + std::string(dtype_name(values.dtype())));
  }
  Table out = df;
  out.set_column(std::string(kValueColumn), std::move(filtered));
  return out;
}

}  // namespace tessera::postprocessing
