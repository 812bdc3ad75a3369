// Line splitting: one row per packed day of samples becomes one row per sample.
//
// The expansion never materialises tokens or a permutation. Every row is an
// arithmetic progression of sample times with the same step, so the sorted
// output is a sweep over grid steps: at each step the rows covering it emit
// one sample each, ordered by their offset within the step and then by input
// order. The set of covering rows only changes where a row starts or ends, so
// the sweep is recorded as a short list of segments (a step range and the
// covering rows) and replayed once per output column with tight typed loops.
// Sample texts are parsed during the replay through one cursor per row.

#include "tessera/cleaning.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/memory.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/parallel.hpp"
#include "tessera/core/text.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::cleaning {

namespace {

constexpr std::string_view kTimeColumn = columns::kStartDate;
constexpr std::string_view kValueColumn = columns::kObsValue;
// Intervals up to this many seconds are split into samples; longer ones
// (daily data) hold one sample per row.
constexpr double kMaxExpandedInterval = static_cast<double>(kSecondsPerHour);
// From this many samples on, the output's columns are built on several threads.
constexpr std::size_t kParallelSamples = 1 << 16;

bool expands(double sample_by_seconds) { return sample_by_seconds <= kMaxExpandedInterval; }

/// Length of one sample step for an interval: seconds, hours, or minutes for any other interval.
std::int64_t step_nanos(double sample_by_seconds) {
  if (sample_by_seconds == kSecondRate.seconds) return kNanosPerSecond;
  if (sample_by_seconds == kHourRate.seconds) return kNanosPerHour;
  return kNanosPerMinute;  // 60 and every other interval
}

/// A run of grid steps [g0, g1) and the rows covering all of it, as a slice of the pool.
struct Segment {
  std::uint64_t g0;
  std::uint64_t g1;
  std::size_t a_begin;
  std::size_t a_end;
};

/// Where every sample of the output comes from.
struct Plan {
  std::int64_t base = 0;              // time of grid step 0
  std::int64_t step = 0;              // nanoseconds per step
  std::vector<std::uint64_t> offset;  // per row: nanoseconds of its start past its grid step
  std::vector<Segment> segments;      // the sweep, in output order
  std::vector<std::uint32_t> pool;    // covering rows of the segments
  std::vector<std::uint32_t> tail;    // rows with no time, in input order
  std::vector<std::uint32_t> count;   // samples per row
  std::size_t total = 0;
};

/// Calls f(row) for every output sample, in output order.
template <class F>
void for_each_sample(const Plan& plan, F&& f) {
  for (const Segment& s : plan.segments) {
    const std::uint32_t* rows = plan.pool.data() + s.a_begin;
    const std::size_t n = s.a_end - s.a_begin;
    for (std::uint64_t g = s.g0; g < s.g1; ++g) {
      for (std::size_t i = 0; i < n; ++i) f(rows[i]);
    }
  }
  for (std::uint32_t r : plan.tail) {
    for (std::uint32_t k = 0; k < plan.count[r]; ++k) f(r);
  }
}

/// The stripped text of every row (a view into the dictionary) and its token count.
struct RowTexts {
  std::vector<std::string_view> text;
  std::vector<std::uint8_t> present;
};

RowTexts row_texts(const StringColumn& values, std::vector<std::uint32_t>& count) {
  const auto& dict = values.dictionary();
  // Rows often share one text (whole missing days): strip and count each entry once.
  std::vector<std::string_view> stripped(dict.size());
  std::vector<std::uint32_t> tokens(dict.size());
  for (std::size_t i = 0; i < dict.size(); ++i) {
    stripped[i] = strip_whitespace(dict[i]);
    const std::size_t samples = line_sample_count(stripped[i]);
    if (samples > std::numeric_limits<std::uint32_t>::max()) throw ValueError("a line row holds too many samples");
    tokens[i] = static_cast<std::uint32_t>(samples);
  }
  const auto codes = values.codes();
  RowTexts out;
  out.text.resize(codes.size());
  out.present.resize(codes.size());
  count.resize(codes.size());
  for (std::size_t r = 0; r < codes.size(); ++r) {
    if (codes[r] < 0) {
      count[r] = 1;  // one row with no time and no value
      continue;
    }
    const auto c = static_cast<std::size_t>(codes[r]);
    out.text[r] = stripped[c];
    out.present[r] = 1;
    count[r] = tokens[c];
  }
  return out;
}

Plan make_plan(const std::vector<Timestamp>& starts, const RowTexts& texts, std::vector<std::uint32_t> count,
               std::int64_t step) {
  Plan plan;
  plan.step = step;
  plan.count = std::move(count);
  const std::size_t n = starts.size();
  const auto ustep = static_cast<std::uint64_t>(step);

  std::vector<std::uint32_t> timed;
  std::int64_t base = std::numeric_limits<std::int64_t>::max();
  for (std::size_t r = 0; r < n; ++r) {
    plan.total += plan.count[r];
    if (texts.present[r] && !starts[r].is_nat()) {
      timed.push_back(static_cast<std::uint32_t>(r));
      base = std::min(base, starts[r].ns);
      // The last sample must still be a representable time.
      std::int64_t span = 0;
      std::int64_t last = 0;
      if (__builtin_mul_overflow(static_cast<std::int64_t>(plan.count[r] - 1), step, &span) ||
          __builtin_add_overflow(starts[r].ns, span, &last)) {
        throw ValueError("the samples of row " + std::to_string(r) + " run past the last representable time");
      }
    } else {
      plan.tail.push_back(static_cast<std::uint32_t>(r));
    }
  }
  if (timed.empty()) return plan;
  plan.base = base;

  std::vector<std::uint64_t> first(n), end(n);
  plan.offset.assign(n, 0);
  for (std::uint32_t r : timed) {
    const std::uint64_t since = static_cast<std::uint64_t>(starts[r].ns) - static_cast<std::uint64_t>(base);
    first[r] = since / ustep;
    plan.offset[r] = since % ustep;
    end[r] = first[r] + plan.count[r];
  }
  // Within a grid step rows emit by their offset, equal offsets in input order.
  auto by_offset = [&](std::uint32_t a, std::uint32_t b) {
    return plan.offset[a] != plan.offset[b] ? plan.offset[a] < plan.offset[b] : a < b;
  };
  std::stable_sort(timed.begin(), timed.end(), [&](std::uint32_t a, std::uint32_t b) { return first[a] < first[b]; });

  std::vector<std::uint32_t> active, starting, merged;
  std::size_t next = 0;
  std::uint64_t g = first[timed[0]];
  while (next < timed.size() || !active.empty()) {
    if (active.empty()) g = std::max(g, first[timed[next]]);
    starting.clear();
    while (next < timed.size() && first[timed[next]] == g) starting.push_back(timed[next++]);
    if (!starting.empty()) {
      std::sort(starting.begin(), starting.end(), by_offset);
      merged.clear();
      std::merge(active.begin(), active.end(), starting.begin(), starting.end(), std::back_inserter(merged), by_offset);
      active.swap(merged);
    }
    std::uint64_t stop = next < timed.size() ? first[timed[next]] : std::numeric_limits<std::uint64_t>::max();
    for (std::uint32_t r : active) stop = std::min(stop, end[r]);
    const std::size_t a_begin = plan.pool.size();
    plan.pool.insert(plan.pool.end(), active.begin(), active.end());
    plan.segments.push_back({g, stop, a_begin, plan.pool.size()});
    g = stop;
    std::erase_if(active, [&](std::uint32_t r) { return end[r] == g; });
  }
  return plan;
}

/// Output column built by repeating each input row's value on its samples.
Column repeat_rows(const Column& in, const Plan& plan) {
  return std::visit(
      [&](const auto& v) -> Column {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, StringColumn>) {
          StringColumn out = v.empty_like();
          auto& codes = out.mutable_codes();
          resize_large(codes, plan.total);
          const std::int32_t* src = v.codes().data();
          std::int32_t* dst = codes.data();
          for_each_sample(plan, [&](std::uint32_t r) { *dst++ = src[r]; });
          return Column(std::move(out));
        } else {
          V out;
          resize_large(out, plan.total);
          auto dst = out.begin();
          for_each_sample(plan, [&](std::uint32_t r) { *dst++ = v[r]; });
          Column c = Column::empty(in.dtype());
          std::get<V>(c.storage()) = std::move(out);
          return c;
        }
      },
      in.storage());
}

std::vector<Timestamp> sample_times(const Plan& plan) {
  std::vector<Timestamp> out;
  resize_large(out, plan.total, NaT);
  std::size_t pos = 0;
  for (const Segment& s : plan.segments) {
    const std::uint32_t* rows = plan.pool.data() + s.a_begin;
    const std::size_t n = s.a_end - s.a_begin;
    for (std::uint64_t g = s.g0; g < s.g1; ++g) {
      // Unsigned arithmetic: the step's time is in range for every covering row.
      const std::uint64_t step_time = static_cast<std::uint64_t>(plan.base) + g * static_cast<std::uint64_t>(plan.step);
      for (std::size_t i = 0; i < n; ++i) out[pos++].ns = static_cast<std::int64_t>(step_time + plan.offset[rows[i]]);
    }
  }
  return out;  // the tail keeps NaT
}

std::vector<float> sample_values(const Plan& plan, const RowTexts& texts) {
  std::vector<float> out;
  resize_large(out, plan.total);
  // One cursor per row, advanced a token per sample; the tokens of a row are
  // consumed in order because the sweep visits a row's samples in order.
  std::vector<const char*> cursor(texts.text.size(), nullptr);
  for (std::size_t r = 0; r < texts.text.size(); ++r) cursor[r] = texts.text[r].data();
  float* dst = out.data();
  for_each_sample(plan, [&](std::uint32_t r) {
    if (!texts.present[r]) {
      *dst++ = std::numeric_limits<float>::quiet_NaN();
      return;
    }
    // Parse in place: the token is a number exactly when the number ends at
    // the token's end; otherwise skip to the next blank and give NaN.
    const char* p = cursor[r];
    const char* row_end = texts.text[r].data() + texts.text[r].size();
    double v;
    const char* q = parse_decimal_prefix(p, row_end, v);
    if (q == p || (q != row_end && *q != ' ')) {
      v = std::numeric_limits<double>::quiet_NaN();
      while (q != row_end && *q != ' ') ++q;
    }
    *dst++ = narrow_to_f32(v);
    cursor[r] = q == row_end ? q : q + 1;
  });
  return out;
}

void check_input(const Table& df) {
  const Column& start = df.column(kTimeColumn);
  df.column(kValueColumn);
  if (start.dtype() != DType::timestamp) {
    throw TypeError("column 'STARTDATE' holds " + std::string(dtype_name(start.dtype())) + " values, not timestamps");
  }
}

Table expand(const Table& df, double sample_by_seconds) {
  const Column& values = df.column(kValueColumn);
  if (values.dtype() != DType::string) {
    throw TypeError("column 'OBSVALUE' holds " + std::string(dtype_name(values.dtype())) +
                    " values; splitting needs texts");
  }
  std::vector<std::uint32_t> count;
  const RowTexts texts = row_texts(values.strings(), count);
  if (df.num_rows() >= std::numeric_limits<std::uint32_t>::max()) throw ValueError("too many line rows");
  const Plan plan =
      make_plan(df.column(kTimeColumn).timestamps(), texts, std::move(count), step_nanos(sample_by_seconds));

  // The output's columns share nothing but the plan: the values (half the
  // work, so handed out first), the sample times and each carried column are
  // built as separate jobs, on the library's threads when the split is large.
  std::vector<std::string> carried;
  for (const auto& name : df.column_names()) {
    if (name != kTimeColumn && name != kValueColumn) carried.push_back(name);
  }
  constexpr std::size_t kValuesJob = 0;
  constexpr std::size_t kTimesJob = 1;
  constexpr std::size_t kFirstCarriedJob = 2;
  const std::size_t jobs = kFirstCarriedJob + carried.size();
  std::vector<float> parsed;
  std::vector<Timestamp> times;
  std::vector<Column> built(carried.size());
  const auto build = [&](std::size_t job) {
    if (job == kValuesJob) {
      parsed = sample_values(plan, texts);
    } else if (job == kTimesJob) {
      times = sample_times(plan);
    } else {
      const std::size_t c = job - kFirstCarriedJob;
      built[c] = repeat_rows(df.column(carried[c]), plan);
    }
  };
  // A small split is one chunk: it runs on the calling thread.
  const std::size_t jobs_per_chunk = plan.total >= kParallelSamples ? 1 : jobs;
  tessera::detail::parallel_for(jobs, jobs_per_chunk, [&](std::size_t begin, std::size_t end) {
    for (std::size_t job = begin; job < end; ++job) build(job);
  });
  Table out;
  for (std::size_t c = 0; c < carried.size(); ++c) out.set_column(carried[c], std::move(built[c]));
  out.set_column(std::string(kValueColumn), Column(std::move(parsed)));
  out.set_index_labels(Column(std::move(times)), std::string(kTimeColumn));
  return out;
}

/// Daily and longer intervals: each row is one sample, its whole text one number.
Column whole_values(const Column& values) {
  if (values.dtype() == DType::string) {
    const StringColumn& s = values.strings();
    std::vector<float> parsed(s.dictionary().size());
    for (std::size_t i = 0; i < parsed.size(); ++i) parsed[i] = parse_decimal_f32(strip_whitespace(s.dictionary()[i]));
    std::vector<float> out(s.size());
    const auto codes = s.codes();
    for (std::size_t r = 0; r < out.size(); ++r) {
      out[r] = codes[r] < 0 ? std::numeric_limits<float>::quiet_NaN() : parsed[static_cast<std::size_t>(codes[r])];
    }
    return Column(std::move(out));
  }
  if (values.is_numeric()) {
    std::vector<float> out(values.size());
    for (std::size_t r = 0; r < out.size(); ++r) out[r] = static_cast<float>(values.number_at(r));
    return Column(std::move(out));
  }
  throw TypeError("column 'OBSVALUE' holds " + std::string(dtype_name(values.dtype())) +
                  " values, not numbers or texts");
}

}  // namespace

std::size_t line_sample_count(std::string_view text) noexcept { return count_char(strip_whitespace(text), ' ') + 1; }

Table split_lines(const Table& df, double sample_by_seconds) {
  journalkit::cleaning_logger().debug("Splitting data...");
  check_input(df);
  if (expands(sample_by_seconds)) return expand(df, sample_by_seconds);

  Column converted = whole_values(df.column(kValueColumn));
  const auto order = df.sort_order({SortKey{std::string(kTimeColumn), true}});
  Table out = df.take(order);
  out.set_column(std::string(kValueColumn), converted.take(order));
  out.set_index(kTimeColumn);
  return out;
}

Table split_lines(Table& df, double sample_by_seconds) {
  // Everything is computed aside first, so a failure leaves df as it was.
  Table out = split_lines(std::as_const(df), sample_by_seconds);
  if (!expands(sample_by_seconds)) df = out;
  return out;
}

}  // namespace tessera::cleaning
