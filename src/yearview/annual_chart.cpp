// The annual comparison chart: the years of one series over one calendar year.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rolling_mean.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/observation.hpp"
#include "tessera/core/time_text.hpp"
#include "tessera/figure/color.hpp"
#include "tessera/journalkit.hpp"
#include "tessera/postprocessing.hpp"
#include "tessera/yearview.hpp"

namespace tessera::yearview {

namespace {

namespace fig = tessera::figure;

// Draws every calendar year of a table's OBSVALUE series over the shared month-day axis of its
// datetime_norm column, then saves the figure. plot_annual_comparison checks the input, calls
// create_normalized_dates when datetime_norm is absent, requires a timestamp index, and groups the
// rows by year with rows_by_year. One YearDrawing draws the years in ascending order and reuses
// its buffers between them. Each year's mean labels its legend entry, and the mean of those means
// becomes a dashed reference line. A failed save is logged rather than thrown, so the figure is
// still returned.
constexpr std::string_view kNormColumn = "datetime_norm";

constexpr double kScatterArea = 10.0;  // square points
constexpr double kScatterAlpha = 0.3;
constexpr double kLineWidth = 2.0;
constexpr double kLineAlpha = 0.9;
constexpr double kFillAlpha = 0.1;

constexpr std::string_view kTitleSuffix = "同年对比";
constexpr std::string_view kDefaultTitle = "同年对比曲线";
constexpr double kTitlePad = 15.0;  // points
constexpr std::string_view kXLabel = "日期 (月-日)";
constexpr double kLabelPad = 10.0;  // points

constexpr std::string_view kStampPrefix = "Generated: ";
constexpr std::string_view kStampFormat = "%Y-%m-%d %H:%M";
constexpr double kStampX = 0.99;  // figure fraction
constexpr double kStampY = 0.01;
constexpr double kStampSize = 8.0;
constexpr double kStampAlpha = 0.5;

constexpr std::string_view kReferenceColor = "red";
constexpr std::string_view kReferenceStyle = "--";
constexpr double kReferenceAlpha = 0.6;
constexpr double kReferenceWidth = 1.0;

constexpr std::string_view kMonthTickFormat = "%m-%d";
constexpr double kTickRotation = 45.0;  // degrees

constexpr std::string_view kLegendTitle = "年份 (年平均值)";
constexpr std::string_view kLegendLoc = "upper left";
constexpr double kLegendFrameAlpha = 0.8;

constexpr std::string_view kGridStyle = "--";
constexpr double kGridAlpha = 0.3;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The rows of each calendar year of the index, years ascending and rows in
/// row order within a year; rows with a missing time belong to no year.
struct YearRows {
  std::vector<int> years;
  // Year i owns rows[start[i], start[i + 1]); with no years the vector is just {0}, so the offsets
  // stay consistent.
  std::vector<std::size_t> start;  // years.size() + 1 offsets into `rows`
  std::vector<std::size_t> rows;

  // Requires i < years.size(); the result is a view into `rows` and lives only as long as this
  // object.
  std::span<const std::size_t> of(std::size_t i) const {
    return std::span(rows).subspan(start[i], start[i + 1] - start[i]);
  }
};

// A counting sort by year: the years of the representable range are few.
YearRows rows_by_year(std::span<const Timestamp> times) {
  YearRows out;
  // Rows with a missing time keep year 0 here, but every later pass skips them, so that 0 is never
  // read.
  std::vector<int> year(times.size());
  int lo = std::numeric_limits<int>::max();
  int hi = std::numeric_limits<int>::min();
  for (std::size_t r = 0; r < times.size(); ++r) {
    if (times[r].is_nat()) continue;
    year[r] = times[r].civil().year;
    lo = std::min(lo, year[r]);
    hi = std::max(hi, year[r]);
  }
  // Only true when `times` is empty or every time is missing.
  if (lo > hi) {
    out.start = {0};
    return out;
  }
  // One slot per year in [lo, hi], empty years included: times in 2019 and 2021 give three slots,
  // the middle one zero.
  std::vector<std::size_t> count(static_cast<std::size_t>(hi - lo) + 1, 0);
  for (std::size_t r = 0; r < times.size(); ++r) {
    if (!times[r].is_nat()) ++count[static_cast<std::size_t>(year[r] - lo)];
  }
  std::vector<std::size_t> next(count.size());
  out.start.push_back(0);
  for (std::size_t k = 0; k < count.size(); ++k) {
    // Years without rows are skipped, so `years` lists only years that have rows; next[k] is the
    // first free slot of year k in `rows`.
    if (count[k] == 0) continue;
    next[k] = out.start.back();
    out.years.push_back(lo + static_cast<int>(k));
    out.start.push_back(out.start.back() + count[k]);
  }
  out.rows.resize(out.start.back());
  // Rows are visited in ascending order, so each year keeps its rows in row order.
  for (std::size_t r = 0; r < times.size(); ++r) {
    if (!times[r].is_nat()) out.rows[next[static_cast<std::size_t>(year[r] - lo)]++] = r;
  }
  return out;
}

/// Mean, minimum and maximum of the values present (NaN when there are none).
struct YearStats {
  double mean = kNaN;
  double min = kNaN;
  double max = kNaN;
};

YearStats stats_of(std::span<const double> v) {
  double sum = 0.0;
  std::size_t n = 0;
  YearStats s;
  for (double x : v) {
    if (std::isnan(x)) continue;
    sum += x;
    // min and max start as NaN, so the first present value sets them before std::min/std::max
    // compare anything.
    s.min = n == 0 ? x : std::min(s.min, x);
    s.max = n == 0 ? x : std::max(s.max, x);
    ++n;
  }
  if (n > 0) s.mean = sum / static_cast<double>(n);
  return s;
}

double min_present(std::span<const double> v) {
  double m = kNaN;
  for (double x : v) {
    // While m is NaN, x >= m is false, so the first present value is taken; after that only
    // smaller values replace it. {NaN, 3, 1} gives 3, then 1.
    if (!std::isnan(x) && !(x >= m)) m = x;
  }
  return m;
}

std::string legend_label(int year, double mean) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d (Mean: %.2f)", year, mean);
  return buf;
}

std::string chart_title(const AnnualOptions& o) {
  // The default title is used only when both parts are empty; otherwise they are joined with no
  // separator.
  if (o.station_name.empty() && o.direction.empty()) return std::string(kDefaultTitle);
  return o.station_name + o.direction + std::string(kTitleSuffix);
}

std::string save_path(const std::string& output_file) {
  // An existing prefix is kept as it is, so a path that already carries kSavePrefix does not get
  // it twice.
  if (output_file.starts_with(kSavePrefix)) return output_file;
  return std::string(kSavePrefix) + output_file;
}

// What is wrong with an index the chart cannot place on the calendar.
std::string index_problem(const Table& df, bool normalized) {
  const std::string what = "plot_annual_comparison needs an index of timestamps: ";
  if (!df.index()) return what + "the index is the default row positions, which are not dates";
  if (df.index()->dtype() == DType::string) {
    // `normalized` tells whether create_normalized_dates ran during this call, which selects the
    // wording.
    return what + (normalized ? "the text index holds values that are not dates"
                              : "the index holds texts (a table that has datetime_norm is not converted)");
  }
  return what + "the index holds " + std::string(dtype_name(df.index()->dtype())) + " values, which are not dates";
}

// Checks what can be checked before anything is changed.
void check_input(const Table& df, const AnnualOptions& o) {
  // draw casts rolling_window to size_t, so a value below 1 must be rejected here.
  if (o.rolling_window < 1) {
    throw ValueError("rolling_window must be at least 1, got " + std::to_string(o.rolling_window));
  }
  const Column& values = df.column(columns::kObsValue);
  if (!values.is_numeric()) {
    throw TypeError("OBSVALUE must be numeric, got a " + std::string(dtype_name(values.dtype())) + " column");
  }
  // draw reads an existing datetime_norm through timestamps(), so any other dtype is refused
  // before drawing starts.
  if (df.has_column(kNormColumn) && df.column(kNormColumn).dtype() != DType::timestamp) {
    throw TypeError("datetime_norm must be a timestamp column, got " +
                    std::string(dtype_name(df.column(kNormColumn).dtype())));
  }
}

// Draws one year: scatter, smoothed line and, for the last year, the fill under the line.
struct YearDrawing {
  fig::Axes& ax;
  std::vector<Timestamp> x;  // reused from year to year
  std::vector<double> y;
  std::vector<double> smooth;

  YearStats draw(const Table& df, std::span<const std::size_t> rows, int year, const fig::Color& color, bool last,
                 const AnnualOptions& o) {
    const Column& values = df.column(columns::kObsValue);
    const std::vector<Timestamp>& norm = df.column(kNormColumn).timestamps();
    // Resizing keeps the capacity from earlier years, so the buffers only reallocate when a year
    // has more rows than any year before it.
    x.resize(rows.size());
    y.resize(rows.size());
    smooth.resize(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      x[k] = norm[rows[k]];
      y[k] = values.number_at(rows[k]);
    }
    // The year is centred on its own mean before the statistics are taken, so with subtract_mean
    // the legend mean is close to zero.
    if (o.subtract_mean) {
      const double mean = stats_of(y).mean;
      for (double& v : y) v -= mean;
    }
    const YearStats stats = stats_of(y);
    // Writes one smoothed value per point into `smooth`, which was resized to the same length as
    // y.
    detail::centered_rolling_mean(y, static_cast<std::size_t>(o.rolling_window), smooth);

    const std::string hex = fig::to_hex(color, true);
    ax.scatter(x, y, {{"s", kScatterArea}, {"color", hex}, {"alpha", kScatterAlpha}});
    ax.plot(
        x, smooth, "",
        {{"color", hex}, {"linewidth", kLineWidth}, {"alpha", kLineAlpha}, {"label", legend_label(year, stats.mean)}});
    // Only the last year is filled, down to its lowest smoothed value; if smooth has no present
    // value, the fill is skipped.
    if (last) {
      const double lowest = min_present(smooth);
      if (!std::isnan(lowest)) ax.fill_between(x, smooth, lowest, {{"color", hex}, {"alpha", kFillAlpha}});
    }
    return stats;
  }
};

void save(const fig::Figure& f, const AnnualOptions& o) {
  journalkit::Logger& log = journalkit::plotting_logger();
  // Any exception from building the path or saving is logged and swallowed.
  try {
    const std::string path = save_path(o.output_file);
    f.savefig(path, {.dpi = o.dpi, .bbox_inches = "tight"});
    log.info("Annual comparison chart saved as: " + path);
  } catch (const std::exception& e) {
    log.error(std::string("Error saving chart: ") + e.what());
  }
}

}  // namespace

figure::Subplots plot_annual_comparison(Table& df, const AnnualOptions& o) {
  check_input(df, o);
  chartaid::create_figures_folder();
  // An existing datetime_norm column is used as it is and is not recomputed.
  const bool normalize = !df.has_column(kNormColumn);
  if (normalize) postprocessing::create_normalized_dates(df);
  // The index is checked only after the optional normalization, because it must be a timestamp
  // index by the time the rows are grouped.
  if (!df.index() || df.index()->dtype() != DType::timestamp) throw TypeError(index_problem(df, normalize));

  const YearRows by_year = rows_by_year(df.time_index());
  const std::size_t n = by_year.years.size();

  auto f = fig::figure({.figsize = o.figsize});
  fig::Axes& ax = f->add_subplot();

  std::vector<double> year_means;
  year_means.reserve(n);
  YearDrawing drawing{ax, {}, {}, {}};
  for (std::size_t i = 0; i < n; ++i) {
    // The colour fraction is i / n, which lies in [0, 1): four years give 0, 0.25, 0.5 and 0.75,
    // so the top of the colormap is never used.
    const fig::Color color = fig::viridis(static_cast<double>(i) / static_cast<double>(n));
    // Years are in ascending order, so i + 1 == n marks the latest year, the one that gets the
    // fill.
    const YearStats s = drawing.draw(df, by_year.of(i), by_year.years[i], color, i + 1 == n, o);
    year_means.push_back(s.mean);
  }

  if (o.invert_y) ax.invert_yaxis();
  ax.set_title(chart_title(o), chartaid::font_title(), kTitlePad);
  ax.set_xlabel(std::string(kXLabel), chartaid::font_xlabel(), kLabelPad);
  ax.set_ylabel(o.y_label, chartaid::font_unit(), kLabelPad);

  f->text(kStampX, kStampY, std::string(kStampPrefix) + format_timestamp(Timestamp::now(), kStampFormat),
          {{"ha", std::string("right")},
           {"fontsize", kStampSize},
           {"fontstyle", std::string("italic")},
           {"alpha", kStampAlpha}});

  // A year without values has no mean and is left out rather than hiding the line.
  const double reference = stats_of(year_means).mean;
  // The reference is NaN when no year has a present value, for example when there are no years,
  // and then no line is drawn.
  if (!std::isnan(reference)) {
    ax.axhline(reference, {{"color", std::string(kReferenceColor)},
                           {"linestyle", std::string(kReferenceStyle)},
                           {"alpha", kReferenceAlpha},
                           {"linewidth", kReferenceWidth}});
  }

  ax.xaxis().set_major_locator(std::make_shared<fig::MonthLocator>());
  ax.xaxis().set_major_formatter(std::make_shared<fig::DateFormatter>(std::string(kMonthTickFormat)));
  ax.xaxis().set_tick_label_rotation(kTickRotation, "right");
  // Without a y_axis_format the axis keeps its default formatter.
  if (o.y_axis_format) ax.yaxis().set_major_formatter(std::make_shared<fig::FuncFormatter>(o.y_axis_format));

  ax.legend({.title = std::string(kLegendTitle),
             .loc = std::string(kLegendLoc),
             .prop = chartaid::legend_font(),
             .framealpha = kLegendFrameAlpha});
  if (o.grid) ax.grid(true, "both", {{"linestyle", std::string(kGridStyle)}, {"alpha", kGridAlpha}});
  f->tight_layout();

  save(*f, o);
  // Returns the figure together with its single axes.
  return {f, {&ax}};
}

}  // namespace tessera::yearview
