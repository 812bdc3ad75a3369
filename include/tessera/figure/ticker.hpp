#pragma once
/// \file
/// Tick locators and formatters, and the float unit of date axes.
///
/// A date axis holds its values as real days since 1970-01-01 00:00 (the
/// unit of `date2num`); 1.5 is 1970-01-02 12:00. A double keeps about one
/// microsecond of resolution over the representable timestamp range.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tessera/core/timestamp.hpp"
#include "tessera/figure/defaults.hpp"
#include "tessera/visibility/figure.hpp"

namespace tessera::figure {

/// Days since 1970-01-01 00:00 of `t` (NaN for NaT).
TESSERA_FIGURE_API double date2num(Timestamp t) noexcept;
/// The timestamp of `days` since 1970-01-01 00:00, rounded to the microsecond
/// (NaT for NaN or out of range).
TESSERA_FIGURE_API Timestamp num2date(double days) noexcept;

/// What a locator knows about the axis it places ticks on.
struct TickContext {
  double vmin = 0.0;                        ///< view limit, lower (data units)
  double vmax = 1.0;                        ///< view limit, upper (data units)
  double length_points = 0.0;               ///< length of the axis on the figure, in points (0: unknown)
  double label_size = defaults::kFontSize;  ///< tick label font size, in points
  bool vertical = false;                    ///< true for a y axis
};

/// Chooses tick positions for a view interval.
class TESSERA_FIGURE_API Locator {
public:
  virtual ~Locator() = default;
  /// Tick positions, ascending, for the view interval of `ctx` (they may lie
  /// slightly outside it; the axis drops those that are not within).
  virtual std::vector<double> tick_values(const TickContext& ctx) const = 0;
};

/// Turns tick positions into label texts.
class TESSERA_FIGURE_API Formatter {
public:
  virtual ~Formatter() = default;
  /// Labels of `values` (the visible ticks, ascending), one per value.
  /// `locator` is the axis' locator, which date formatters read for scale.
  virtual std::vector<std::string> format_ticks(const std::vector<double>& values, const Locator* locator) const;
  /// Label of one tick at `value`, number `pos` among the visible ticks.
  virtual std::string format(double value, int pos) const = 0;
  /// Text written at the end of the axis (a common offset or power of ten,
  /// as math text), empty when none; valid after `format_ticks`.
  virtual std::string offset_text() const { return {}; }
};

/// "Nice" linear ticks: at most `nbins` intervals whose step is 1, 2, 2.5, 5
/// or 10 times a power of ten, covering the view interval. With `nbins` 0
/// ("auto") the count follows the axis length: one tick per three label
/// heights along x, per two along y, at most 9 intervals and at least 1.
class TESSERA_FIGURE_API MaxNLocator : public Locator {
public:
  explicit MaxNLocator(int nbins = 0, std::vector<double> steps = {1.0, 2.0, 2.5, 5.0, 10.0});
  std::vector<double> tick_values(const TickContext& ctx) const override;

private:
  int nbins_;
  std::vector<double> steps_;
};

/// Ticks exactly at the given values (those in view).
class TESSERA_FIGURE_API FixedLocator : public Locator {
public:
  explicit FixedLocator(std::vector<double> values);
  std::vector<double> tick_values(const TickContext& ctx) const override;
  const std::vector<double>& values() const { return values_; }

private:
  std::vector<double> values_;
};

/// Calendar rule of a date locator: the unit of its step.
enum class DateUnit { Year, Month, Day, Hour, Minute, Second, Microsecond };

/// Date ticks every `interval` units (days since epoch on the axis). Ticks
/// fall on multiples of the interval within the next larger unit (months 1,
/// 4, 7, 10 for three months; days 1, 8, 15, 22 for seven days and 1, 15 for fourteen; hours 0,
/// 6, 12, 18 for six hours; years divisible by the interval).
class TESSERA_FIGURE_API RRuleLocator : public Locator {
public:
  RRuleLocator(DateUnit unit, int interval);
  std::vector<double> tick_values(const TickContext& ctx) const override;
  DateUnit unit() const { return unit_; }
  int interval() const { return interval_; }
  /// Length of one step in days (a month counts 365.25 / 12 days, a year 365.25).
  double step_days() const;

private:
  DateUnit unit_;
  int interval_;
};

/// Ticks on day `bymonthday` (1..31; clipped to the month's length) of every
/// `interval`-th month.
class TESSERA_FIGURE_API MonthLocator : public Locator {
public:
  explicit MonthLocator(int bymonthday = 1, int interval = 1);
  std::vector<double> tick_values(const TickContext& ctx) const override;

private:
  int bymonthday_;
  int interval_;
};

/// Automatic date ticks for spans from under a second to centuries: picks the
/// coarsest unit (years, months, days, hours, minutes, seconds, microseconds)
/// that gives at least `minticks` ticks, then the smallest interval of that
/// unit (years 1 2 4 5 10 20 40 50 100 ...; months 1 2 3 4 6; days 1 2 3 7 14 21;
/// hours 1 2 3 4 6 12; minutes and seconds 1 5 10 15 30) that keeps the count
/// within the unit's maximum (11, 12, 11, 12, 11, 11).
class TESSERA_FIGURE_API AutoDateLocator : public Locator {
public:
  explicit AutoDateLocator(int minticks = 5);
  std::vector<double> tick_values(const TickContext& ctx) const override;
  /// The rule chosen for a view interval in days; `max_ticks` (when above 1)
  /// lowers each unit's maximum count. On an axis of known length the
  /// locator passes the number of labels that fit side by side.
  RRuleLocator choose(double vmin, double vmax, int max_ticks = 0) const;

private:
  int minticks_;
};

/// Plain numbers: as few decimals as keep the ticks within 1/1000 of their
/// range of their value, a power of ten factored out (offset text "1e6"-style,
/// as math text) when the largest magnitude is 1e6 or more or below 1e-5, and
/// a common offset when the range is under 1/10000 of the values. Negative
/// numbers use U+2212 when style "axes.unicode_minus" is true, else "-".
class TESSERA_FIGURE_API ScalarFormatter : public Formatter {
public:
  /// A formatter that has chosen nothing yet (one decimal, no offset).
  ScalarFormatter();
  /// A copy, with the choice of the last `format_ticks` of `other`.
  ScalarFormatter(const ScalarFormatter& other);
  ScalarFormatter& operator=(const ScalarFormatter& other);  ///< As the copy constructor.
  ~ScalarFormatter() override;

  /// Labels of `values`; chooses the decimals, power of ten and offset that
  /// `format` and `offset_text` use afterwards.
  std::vector<std::string> format_ticks(const std::vector<double>& values, const Locator* locator) const override;
  /// `value` by the choice of the last `format_ticks` (one decimal before any).
  std::string format(double value, int pos) const override;
  /// The offset and power of ten of the last `format_ticks`, as math text ("" when none).
  std::string offset_text() const override;

private:
  struct Scale;  // what the last format_ticks chose
  std::unique_ptr<Scale> scale_;
};

/// Dates by a strftime-like format ("%Y-%m-%d", "%m-%d", "%H:%M:%S"; see
/// `tessera::format_timestamp`) of the axis value in days since epoch.
class TESSERA_FIGURE_API DateFormatter : public Formatter {
public:
  explicit DateFormatter(std::string fmt);
  std::string format(double value, int pos) const override;
  const std::string& fmt() const { return fmt_; }

private:
  std::string fmt_;
};

/// Dates in the format that suits the scale of the axis' date locator:
/// "%Y" for a step of a year or more, "%Y-%m" for months, "%Y-%m-%d" for days,
/// "%H:%M" for hours and minutes, "%H:%M:%S" for seconds, "%H:%M:%S.%f" below.
/// With another locator the scale is the spacing of the ticks.
class TESSERA_FIGURE_API AutoDateFormatter : public Formatter {
public:
  /// A formatter that has chosen nothing yet ("%Y-%m-%d").
  AutoDateFormatter();
  /// A copy, with the choice of the last `format_ticks` of `other`.
  AutoDateFormatter(const AutoDateFormatter& other);
  AutoDateFormatter& operator=(const AutoDateFormatter& other);  ///< As the copy constructor.
  ~AutoDateFormatter() override;

  /// Labels of `values`; chooses the format that `format` uses afterwards.
  std::vector<std::string> format_ticks(const std::vector<double>& values, const Locator* locator) const override;
  /// `value` in the format of the last `format_ticks` ("%Y-%m-%d" before any).
  std::string format(double value, int pos) const override;
  /// The format chosen for a tick step of `step_days` days.
  static std::string format_for_step(double step_days);

private:
  struct Choice;  // the format the last format_ticks chose
  std::unique_ptr<Choice> choice_;
};

/// The caller's function of (value, position) gives the label.
class TESSERA_FIGURE_API FuncFormatter : public Formatter {
public:
  using Function = std::function<std::string(double value, int pos)>;
  explicit FuncFormatter(Function fn);
  std::string format(double value, int pos) const override;

private:
  Function fn_;
};

/// Labels given in advance: label i for tick i, empty beyond the list.
class TESSERA_FIGURE_API FixedFormatter : public Formatter {
public:
  explicit FixedFormatter(std::vector<std::string> labels);
  std::string format(double value, int pos) const override;

private:
  std::vector<std::string> labels_;
};

/// `value` as a tick label, formatted by `ScalarFormatter` rules for the lone
/// value (used by tests and callers that label one number the default way).
TESSERA_FIGURE_API std::string format_tick_number(double value);

}  // namespace tessera::figure
