// make_demo_db <output-dir> [--seed N] [--end YYYYMMDD] [--all-minute]
//
// Writes a synthetic observation network for the demo and the tests:
//   <dir>/demo.db              the embedded database (schema attached as DOZOZO)
//   <dir>/demo_catalogue.txt   an earthquake catalogue in fixed columns
//   <dir>/default.conf         section [demo] with URL = sqlite:///<absolute path of demo.db>
// Minute data cover two stations per item of the continuous methods (point 1
// only); --all-minute gives every series of those methods, at every measuring
// point, its month of minute data (a larger file, for the fetch benchmark).
// The content depends only on the seed, the end day and --all-minute: the
// generator has its own random numbers (splitmix64) and formats numbers
// without the locale.
// Every file is written under a temporary name and renamed when complete.

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/db.hpp"

namespace {

namespace fs = std::filesystem;
using tessera::Timestamp;

// ---- defaults --------------------------------------------------------------

constexpr std::uint64_t kDefaultSeed = 20240101;
// Parsed with the format "%Y%m%d" in parse_options, the same form that --end takes.
constexpr std::string_view kDefaultEnd = "20241231";
constexpr int kLongSpanDays = 731;   // daily and hourly data: 2023-01-01 to 2024-12-31 by default
constexpr int kMinuteSpanDays = 31;  // minute data
constexpr int kSecondSpanDays = 3;   // second data
constexpr int kCatalogueEvents = 220;
// Chance per hourly, minute or second sample of being written as NULL; the draw is made for every
// sample, hit or not.
constexpr double kNullSampleChance = 0.002;
// Chance per series and day that the hourly and daily rows hold the single word NULLALL in place
// of their samples.
constexpr double kNullDayChance = 0.004;  // "NULLALL" rows
// Chance per series and day that all four long-span rows of that day are left out.
constexpr double kMissingRowChance = 0.003;
constexpr double kSpikeChance = 0.0004;   // raw minute and second data only
constexpr double kDropoutChance = 0.003;  // resistivity values below 8 at station 370082
// Compression level handed to deflateInit2 for every packed minute and second row.
constexpr int kGzipLevel = 6;
constexpr int kDaysPerYear = 365;

// ---- random numbers ---------------------------------------------------------

/// splitmix64: small, fast, and the same sequence everywhere.
class Rng {
public:
  // The seed is the whole state, so two generators built from the same seed give the same
  // sequence.
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // Each call first advances the state by a fixed step and then scrambles that counter, so an
  // output follows from the counter alone, not from earlier outputs.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  /// Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Maps uniform() linearly onto [lo, hi); with lo equal to hi it returns lo.
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // True with probability p: a p of zero never hits, a p of one always does, and each call uses up
  // one draw.
  bool chance(double p) { return uniform() < p; }
  // Remainder of a 64-bit draw, so the result lies in [0, n); n must be positive.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  /// Standard normal (Box-Muller).
  double normal() {
    // 1 - uniform() lies in (0, 1], so log(u) stays finite; only the cosine of the pair is used,
    // so each call costs two draws.
    const double u = 1.0 - uniform();
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
  }
  // Inverse-transform sampling: 1 - uniform() lies in (0, 1], so the result is finite and never
  // negative, with the given mean.
  double exponential(double mean) { return -mean * std::log(1.0 - uniform()); }

private:
  std::uint64_t state_;
};

// Folds each byte of text into a 64-bit hash started from a, then runs one Rng step on it, so
// every key gets its own stream and a series' numbers do not shift when other series are added or
// reordered.
std::uint64_t mix(std::uint64_t a, std::string_view text) {
  std::uint64_t h = a ^ 0xCBF29CE484222325ULL;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  return Rng(h).next();
}

// ---- the network ------------------------------------------------------------

struct Method {
  // Method ids are the first three characters of item ids (see method_of) and the middle part of
  // data table names.
  const char* id;
  const char* name;
  const char* discipline;  // 形变, 电磁, 流体
};

// Method ids hold none of the rate ids (02, 01, 60, 90), so table-name LIKE
// lookups never pick a table of another rate.
const Method kMethods[] = {
    {"211", "分量钻孔应变", "形变"},
    {"221", "体积式钻孔应变", "形变"},
    {"231", "水管倾斜", "形变"},
    {"241", "洞体应变", "形变"},
    {"321", "直流单装置地电阻率", "电磁"},
    {"331", "地电场", "电磁"},
    {"341", "磁通门磁力仪", "电磁"},
    {"411", "水位", "流体"},
    {"421", "水温", "流体"},
    {"431", "气氡", "流体"},
    {"417", "辅助观测", "流体"},
};

// smooth series come only from SeriesModel; rainfall series take their hours from the station's
// daily rain; water series add the station's rain-driven rise to the model.
enum class Signal { smooth, rainfall, water };

struct Item {
  const char* id;
  const char* name;
  const char* unit;
  double base;
  double drift;    // per year
  double annual;   // amplitude
  double diurnal;  // amplitude
  double tidal;    // amplitude
  double noise;    // one sigma per sample
  // Digits after the point in hourly, minute and second text; the daily value gets one more.
  int decimals;
  Signal signal = Signal::smooth;
};

const Item kItems[] = {
    {"2111", "NS向分量应变", "10-10", 1200.0, 400.0, 300.0, 40.0, 60.0, 2.0, 1},
    {"2112", "EW向分量应变", "10-10", -800.0, -250.0, 220.0, 35.0, 55.0, 2.0, 1},
    {"2211", "体应变", "10-9", 50.0, 30.0, 25.0, 3.0, 8.0, 0.3, 2},
    {"2311", "NS向倾斜", "ms", 15.0, 8.0, 20.0, 6.0, 10.0, 0.4, 2},
    {"2312", "EW向倾斜", "ms", -6.0, -5.0, 14.0, 5.0, 9.0, 0.4, 2},
    {"2411", "NS向洞体应变", "10-10", 300.0, 120.0, 90.0, 20.0, 30.0, 1.5, 1},
    {"3211", "NS测道视电阻率", "Ω·m", 28.0, -0.3, 0.8, 0.05, 0.0, 0.08, 3},
    {"3212", "EW测道视电阻率", "Ω·m", 31.0, -0.2, 0.9, 0.05, 0.0, 0.08, 3},
    {"3311", "NS向地电场", "mV/km", 2.0, 0.5, 1.5, 4.0, 0.0, 0.3, 2},
    {"3312", "EW向地电场", "mV/km", -1.0, 0.3, 1.2, 3.5, 0.0, 0.3, 2},
    {"3411", "地磁总强度F", "nT", 52300.0, -20.0, 3.0, 15.0, 0.0, 0.2, 2},
    {"4111", "水位", "m", -12.5, -0.05, 0.4, 0.0, 0.03, 0.002, 4, Signal::water},
    {"4211", "水温", "℃", 23.4, 0.01, 0.02, 0.0, 0.0, 0.0005, 4},
    {"4311", "气氡", "Bq/L", 18.0, 0.5, 4.0, 0.8, 0.0, 1.2, 1},
    {"4171", "降雨量", "mm", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1, Signal::rainfall},
    {"4172", "气压", "hPa", 1012.0, 0.0, 9.0, 1.2, 0.0, 0.3, 1},
};

// Linear search over the sixteen items; an id missing from kItems throws logic_error, which main
// reports as an error.
const Item& item_by_id(std::string_view id) {
  for (const Item& i : kItems) {
    if (id == i.id) return i;
  }
  throw std::logic_error("unknown item " + std::string(id));
}

// One observing site; items lists the item ids it records, and points says how many measuring
// points each of them is generated for.
struct Station {
  const char* id;
  const char* name;
  const char* province;
  const char* place;  // for catalogue place names
  double lon;
  double lat;
  double altitude;
  std::vector<const char*> items;
  // Points are numbered 1 to points; 370011 is the one station below with two.
  int points = 1;
};

// A synthetic network in east China. 37005H is the well of 郯城 (water level),
// 370082 the geoelectric station the legacy resistivity loader corrects.
const std::vector<Station>& stations() {
  // Function-local static, built once on the first call; Series, SeriesModel and the dictionary
  // code keep pointers into it for the rest of the run.
  static const std::vector<Station> kStations = {
      {"370082", "泰安台", "山东", "泰安", 117.12, 36.20, 160, {"3211", "3212", "3311", "3312"}},
      {"37005H", "郯城马陵山井", "山东", "郯城", 118.35, 34.61, 72, {"4111", "4211", "4171", "4172"}},
      {"370011", "郯城台", "山东", "郯城", 118.37, 34.58, 68, {"2311", "2312", "2111", "2112"}, 2},
      {"370021", "临沂台", "山东", "临沂", 118.33, 35.06, 95, {"2211", "3411", "4171"}},
      {"370031", "莒县台", "山东", "莒县", 118.83, 35.58, 110, {"2311", "2312", "3311", "3312"}},
      {"370041", "安丘台", "山东", "安丘", 119.21, 36.43, 80, {"3211", "3212"}},
      {"37006H", "聊城井", "山东", "聊城", 115.98, 36.45, 35, {"4111", "4211", "4311"}},
      {"370071", "菏泽台", "山东", "菏泽", 115.47, 35.25, 50, {"3211", "3212", "3411"}},
      {"370091", "乳山台", "山东", "乳山", 121.54, 36.92, 40, {"2411", "2311", "2312"}},
      {"370101", "烟台台", "山东", "烟台", 121.39, 37.53, 45, {"3411", "4172"}},
      {"320011", "南京台", "江苏", "南京", 118.78, 32.05, 30, {"2211", "3411", "4171"}},
      {"320021", "溧阳台", "江苏", "溧阳", 119.48, 31.42, 25, {"2111", "2112", "2311", "2312"}},
      {"320031", "新沂台", "江苏", "新沂", 118.35, 34.37, 40, {"3211", "3212", "3311", "3312"}},
      {"32004H", "宿迁井", "江苏", "宿迁", 118.28, 33.96, 20, {"4111", "4211"}},
      {"320051", "高邮台", "江苏", "高邮", 119.45, 32.78, 8, {"3211", "3212"}},
      {"320061", "海安台", "江苏", "海安", 120.46, 32.54, 6, {"2211", "3311", "3312"}},
      {"32007H", "江宁井", "江苏", "江宁", 118.84, 31.95, 15, {"4111", "4311", "4171"}},
      {"340011", "合肥台", "安徽", "合肥", 117.23, 31.82, 40, {"2311", "2312", "3411"}},
      {"340021", "蒙城台", "安徽", "蒙城", 116.56, 33.27, 28, {"3211", "3212"}},
      {"340031", "嘉山台", "安徽", "明光", 117.98, 32.78, 60, {"2111", "2112", "3311", "3312"}},
      {"34004H", "马鞍山井", "安徽", "马鞍山", 118.51, 31.67, 20, {"4111", "4211", "4311"}},
      {"340051", "黄山台", "安徽", "黄山", 118.17, 30.13, 420, {"2411", "4172"}},
      {"330011", "湖州台", "浙江", "湖州", 120.09, 30.87, 12, {"2311", "2312", "3411"}},
      {"330021", "杭州台", "浙江", "杭州", 120.15, 30.28, 40, {"2211", "4171"}},
      {"33003H", "嘉兴井", "浙江", "嘉兴", 120.75, 30.75, 5, {"4111", "4211"}},
      {"410011", "商丘台", "河南", "商丘", 115.65, 34.41, 50, {"3211", "3212", "3311", "3312"}},
      {"410021", "周口台", "河南", "周口", 114.65, 33.62, 45, {"2211", "4311"}},
      {"13001H", "邢台井", "河北", "邢台", 114.50, 37.07, 80, {"4111", "4211"}},
      {"130021", "邯郸台", "河北", "邯郸", 114.49, 36.61, 70, {"2311", "2312", "3411"}},
      {"130031", "衡水台", "河北", "衡水", 115.67, 37.74, 25, {"3211", "3212"}},
  };
  return kStations;
}

// E.g. "3211" gives "321".
std::string method_of(std::string_view item) { return std::string(item.substr(0, 3)); }

// One generated stream of station, measuring point and item; minute and second decide whether
// short_span writes rows for it.
struct Series {
  const Station* station;
  std::string point;
  const Item* item;
  bool minute = false;
  bool second = false;
};

/// Whether a method records continuously, and so has minute data at all.
bool continuous(std::string_view method) { return method != "417" && method != "321"; }

// Walks stations in table order, then points, then items, so which stations count as the first
// ones for minute and second data follows that order.
std::vector<Series> all_series(bool all_minute) {
  std::vector<Series> out;
  std::map<std::string, int> minute_stations;  // per item
  std::map<std::string, int> second_stations;
  for (const Station& s : stations()) {
    for (int p = 1; p <= s.points; ++p) {
      for (const char* id : s.items) {
        Series series{&s, std::to_string(p), &item_by_id(id)};
        const std::string m = method_of(id);
        // Minute data for a few stations of the continuous methods (or all of
        // them), second data for two.
        if (continuous(m) && (all_minute || (p == 1 && minute_stations[id]++ < 2))) series.minute = true;
        // Only the first station per item of 341 and 331 at point 1 gets second data, e.g. 370021
        // for 3411 and 370082 for 3311.
        if ((m == "341" || m == "331") && p == 1 && second_stations[id]++ < 1) series.second = true;
        out.push_back(series);
      }
    }
  }
  return out;
}

// ---- signals ----------------------------------------------------------------

/// Deterministic shape of one series plus the rainfall that drives wells.
class SeriesModel {
public:
  // The stream is keyed by station, point and item, so the offset, phases and drift of a series
  // are the same in every table it is written to; rain_response may be null.
  SeriesModel(const Series& s, std::uint64_t seed, const std::vector<double>* rain_response)
      : item_(*s.item), rain_response_(rain_response) {
    Rng rng(mix(seed, std::string(s.station->id) + "/" + s.point + "/" + s.item->id));
    // The offset's sigma grows with the item's size: for 3411 it is 52300 × 0.05 + 0.2 × 10 = 2617
    // nT.
    offset_ = rng.normal() * (std::abs(item_.base) * 0.05 + item_.noise * 10);
    annual_phase_ = rng.uniform(0, 2 * std::numbers::pi);
    diurnal_phase_ = rng.uniform(0, 2 * std::numbers::pi);
    // The item's yearly drift is scaled by a factor between 0.5 and 1.5 for each series.
    drift_ = item_.drift * rng.uniform(0.5, 1.5);
  }

  /// The noiseless value at `day` (days since the first day, fractional).
  double value(double day) const {
    // frac is the time of day in [0, 1) and drives the diurnal term; day itself drives drift, the
    // 365.25-day cycle and both tidal periods.
    const double frac = day - std::floor(day);
    double v = item_.base + offset_ + drift_ * day / kDaysPerYear +
               item_.annual * std::sin(2 * std::numbers::pi * day / 365.25 + annual_phase_) +
               item_.diurnal * std::sin(2 * std::numbers::pi * frac + diurnal_phase_) +
               item_.tidal * (std::sin(2 * std::numbers::pi * day / 0.5175) +
                              0.45 * std::sin(2 * std::numbers::pi * day / 0.9973 + 1.0));
    // Only water series carry a rise vector; for them the daily rise is interpolated linearly
    // between whole days.
    if (rain_response_ != nullptr && !rain_response_->empty()) {
      // Clamping keeps day inside the vector: days before 0 use entry 0, days past the end use the
      // last entry.
      const auto d = static_cast<std::size_t>(std::clamp(day, 0.0, static_cast<double>(rain_response_->size() - 1)));
      const std::size_t e = std::min(d + 1, rain_response_->size() - 1);
      // E.g. day 10.25 gives d 10, e 11 and w 0.25, adding 0.75 × rise[10] + 0.25 × rise[11]; on
      // the last entry d and e coincide.
      const double w = std::clamp(day - static_cast<double>(d), 0.0, 1.0);
      v += (*rain_response_)[d] * (1 - w) + (*rain_response_)[e] * w;
    }
    return v;
  }
  double noise() const { return item_.noise; }
  int decimals() const { return item_.decimals; }

private:
  // Refers into kItems, which outlives every model.
  const Item& item_;
  // Points into Generator::rise, which must not change while a model built from it is in use.
  const std::vector<double>* rain_response_;
  double offset_ = 0;
  double annual_phase_ = 0;
  double diurnal_phase_ = 0;
  double drift_ = 0;
};

/// Daily rainfall (mm) of a station: wetter in summer, dry spells in winter.
std::vector<double> daily_rain(std::string_view station, std::uint64_t seed, Timestamp first_day, int days) {
  // Keyed on the station alone, so a rain gauge and a well at the same station see the same days
  // of rain.
  Rng rng(mix(seed, std::string("rain/") + std::string(station)));
  std::vector<double> out(static_cast<std::size_t>(days));
  for (int d = 0; d < days; ++d) {
    // The month decides both the chance of rain and its mean: June to August 0.38 and 14 mm,
    // April, May and September 0.22 and 6 mm, otherwise 0.08 and 6 mm.
    const int month = (first_day + tessera::Duration::days(d)).civil().month;
    const double wet = (month >= 6 && month <= 8) ? 0.38 : (month >= 4 && month <= 9) ? 0.22 : 0.08;
    const double mean = (month >= 6 && month <= 8) ? 14.0 : 6.0;
    // The amount is drawn only on wet days and rounded to 0.1 mm; dry days stay 0.
    if (rng.chance(wet)) out[static_cast<std::size_t>(d)] = std::round(rng.exponential(mean) * 10) / 10;
  }
  return out;
}

/// Water-level rise (m) from past rain: each day's rain recharges and decays over weeks.
std::vector<double> water_rise(const std::vector<double>& rain) {
  constexpr double kMetresPerMm = 0.004;
  constexpr double kDecayPerDay = 0.93;
  std::vector<double> out(rain.size());
  double level = 0;
  for (std::size_t d = 0; d < rain.size(); ++d) {
    // Each day keeps 93 percent of the previous rise and adds 0.004 m per mm of rain: 10 mm on day
    // 0 gives 0.04 m, then 0.0372 m and 0.034596 m on two dry days.
    level = level * kDecayPerDay + rain[d] * kMetresPerMm;
    out[d] = level;
  }
  return out;
}

/// Hourly split of one day's rain: a shower of a few hours.
std::array<double, 24> hourly_rain(double total, Rng& rng) {
  std::array<double, 24> h{};
  // A dry day returns zeros without drawing, so the stream advances only on days with rain.
  if (total <= 0) return h;
  const int start = rng.below(24);
  // One to eight consecutive hours from a random start; the % 24 wraps a late shower onto the
  // early hours of the same day.
  const int hours = 1 + rng.below(8);
  double weight_sum = 0;
  std::array<double, 24> w{};
  for (int k = 0; k < hours; ++k) {
    w[static_cast<std::size_t>((start + k) % 24)] = 0.2 + rng.uniform();
  }
  for (const double x : w) weight_sum += x;
  // Each hour gets the total in proportion to its weight, rounded to 0.1 mm, so the hours may sum
  // to a little more or less than total; with total 5.0 and weights 0.4 and 0.6 the hours are 2.0
  // and 3.0.
  for (std::size_t k = 0; k < 24; ++k) h[k] = std::round(total * w[k] / weight_sum * 10) / 10;
  return h;
}

// ---- text and gzip ------------------------------------------------------------

/// Appends `v` with `decimals` fixed digits, without the locale.
void append_number(std::string& out, double v, int decimals) {
  char buf[64];
  // std::to_chars does not consult the locale, so the decimal separator is always a point.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  // A negative value that rounds to zero, e.g. -0.0004 with two decimals, prints as -0.00;
  // dropping the sign leaves 0.00.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string_view::npos) text.remove_prefix(1);
  out += text;
}

/// The samples of one row as the database keeps them: blank-separated, "NULL" for NaN.
void samples_text(std::string& out, const std::vector<double>& values, int decimals) {
  // The buffer is reused across rows, so it is cleared first; an empty vector yields an empty
  // string.
  out.clear();
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k != 0) out += ' ';
    // E.g. {1.26, NaN, 3} with one decimal gives "1.3 NULL 3.0".
    if (std::isnan(values[k])) out += "NULL";
    else
      append_number(out, values[k], decimals);
  }
}

// Keeps one zlib stream and one output buffer across many rows; copying is deleted so the stream
// is ended only once.
class Gzip {
public:
  Gzip() {
    // 15 + 16: a gzip wrapper around the deflate stream.
    if (deflateInit2(&z_, kGzipLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("zlib: deflateInit2 failed");
    }
  }
  // deflateEnd releases the state that deflateInit2 allocated.
  ~Gzip() { deflateEnd(&z_); }
  Gzip(const Gzip&) = delete;
  Gzip& operator=(const Gzip&) = delete;

  const std::string& pack(std::string_view text) {
    // Resetting makes each call produce a complete gzip stream of its own, and total_out then
    // counts this call only.
    deflateReset(&z_);
    // deflateBound is the most output this input can produce, so the single deflate call with
    // Z_FINISH completes inside this buffer.
    out_.resize(deflateBound(&z_, static_cast<uLong>(text.size())));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z_.avail_in = static_cast<uInt>(text.size());
    z_.next_out = reinterpret_cast<Bytef*>(out_.data());
    z_.avail_out = static_cast<uInt>(out_.size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
    // The returned reference aliases out_ and changes on the next pack; short_span inserts each
    // packed blob before packing the next one.
    out_.resize(z_.total_out);
    return out_;
  }

private:
  z_stream z_{};
  std::string out_;
};

// ---- database -----------------------------------------------------------------

class Database {
public:
  explicit Database(const fs::path& path) {
    // On failure SQLite may still hand back a handle that carries the error text, so the message
    // is read from it before closing; sqlite3_close accepts a null handle.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("cannot create " + path.string() + ": " + message);
    }
  }
  // After close() the map is empty and db_ is null, so this does nothing further.
  ~Database() {
    for (auto& [name, st] : inserts_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements separated by semicolons; SQLite's error text is freed before
  // throwing, and only the first 120 characters of the SQL go into the message.
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error("SQL failed: " + message + " in: " + sql.substr(0, 120));
    }
  }

  /// Creates `table` with `columns` and remembers a prepared INSERT for it.
  void create(const std::string& table, const std::vector<std::pair<std::string, std::string>>& columns) {
    // Names and types are pasted into the SQL as given; three columns, for instance, give "INSERT
    // INTO T VALUES (?, ?, ?)".
    std::string ddl = "CREATE TABLE " + table + " (";
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      ddl += (i ? ", " : "") + columns[i].first + " " + columns[i].second;
      insert += i ? ", ?" : "?";
    }
    exec(ddl + ")");
    sqlite3_stmt* st = nullptr;
    insert += ")";
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
    }
    // A second create of an existing name already throws at CREATE TABLE, before this entry could
    // be replaced.
    inserts_[table] = st;
    tables_.push_back(table);
  }

  /// One row: each value is null, an integer, a real, a text or a blob.
  struct Value {
    // insert reads only the field that matches kind; the others keep their defaults.
    enum Kind { null, integer, real, text, blob } kind = null;
    std::int64_t i = 0;
    double d = 0;
    std::string_view s;
  };
  static Value integer(std::int64_t v) { return {Value::integer, v, 0, {}}; }
  // NaN is stored as SQL NULL rather than as a real.
  static Value real(double v) { return std::isnan(v) ? Value{} : Value{Value::real, 0, v, {}}; }
  static Value text(std::string_view v) { return {Value::text, 0, 0, v}; }
  static Value blob(std::string_view v) { return {Value::blob, 0, 0, v}; }
  // Dates are stored as the real that tessera::db::julian_day returns.
  static Value date(Timestamp t) { return real(tessera::db::julian_day(t)); }

  // Values bind in order to parameters 1, 2, ..., so the list must match the table's columns; an
  // unknown table throws out_of_range from at().
  void insert(const std::string& table, std::initializer_list<Value> values) {
    sqlite3_stmt* st = inserts_.at(table);
    int i = 1;
    for (const Value& v : values) {
      switch (v.kind) {
        case Value::null: sqlite3_bind_null(st, i); break;
        case Value::integer: sqlite3_bind_int64(st, i, v.i); break;
        case Value::real: sqlite3_bind_double(st, i, v.d); break;
        // SQLITE_STATIC tells SQLite not to copy, so the viewed bytes must stay alive until
        // sqlite3_step below, as values built in the caller's call expression do.
        case Value::text: sqlite3_bind_text64(st, i, v.s.data(), v.s.size(), SQLITE_STATIC, SQLITE_UTF8); break;
        case Value::blob: sqlite3_bind_blob64(st, i, v.s.data(), v.s.size(), SQLITE_STATIC); break;
      }
      ++i;
    }
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(db_));
    // Reset readies the statement for the next row; old bindings remain, but every call rebinds
    // each column it lists.
    sqlite3_reset(st);
    // Counts every inserted row, dictionaries and event logs included, for run's summary line.
    ++rows_;
  }

  std::size_t rows() const { return rows_; }
  const std::vector<std::string>& tables() const { return tables_; }

  void close() {
    // Statements are finalized first because sqlite3_close refuses to close while any remain; a
    // failed close becomes an exception here instead of passing silently in the destructor.
    for (auto& [name, st] : inserts_) sqlite3_finalize(st);
    inserts_.clear();
    if (sqlite3_close(db_) != SQLITE_OK) throw std::runtime_error("closing the database failed");
    db_ = nullptr;
  }

private:
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> inserts_;
  std::vector<std::string> tables_;
  std::size_t rows_ = 0;
};

using Columns = std::vector<std::pair<std::string, std::string>>;

// packed selects BLOB for the gzip-packed minute and second rows and TEXT for the plain daily and
// hourly rows.
Columns data_columns(bool packed) {
  return {{"STATIONID", "TEXT"}, {"POINTID", "TEXT"},       {"ITEMID", "TEXT"},
          {"STARTDATE", "DATE"}, {"SAMPLERATE", "INTEGER"}, {"OBSVALUE", packed ? "BLOB" : "TEXT"}};
}

struct Rate {
  const char* id;
  // Samples per row, with one row per day: 1, 24, 1440 and 86400.
  int samples_per_day;
  std::int64_t sample_rate_value;  // as stored in SAMPLERATE
};
constexpr Rate kDay{"90", 1, 90};
constexpr Rate kHour{"60", 24, 60};
constexpr Rate kMinute{"01", 1440, 1};
constexpr Rate kSecond{"02", 86400, 2};

// Method "321", kind "CP", kHour and suffix "INS" give QZ_321_CP_60_INS; without a suffix, "DYU"
// and kDay give QZ_321_DYU_90.
std::string data_table(const std::string& method, std::string_view kind, const Rate& rate,
                       std::string_view suffix = {}) {
  std::string name = "QZ_" + method + "_" + std::string(kind) + "_" + rate.id;
  if (!suffix.empty()) name += "_" + std::string(suffix);
  return name;
}

// run calls dictionaries, rainfall, long_span, the two short_span calls and event_logs in that
// order; rainfall must precede the spans because response_for looks up rise with at().
struct Generator {
  Generator(std::uint64_t s, Timestamp end, bool all_minute, Database& database)
      : seed(s), end_day(end), db(database), series(all_series(all_minute)) {}

  std::uint64_t seed;
  Timestamp end_day;
  Database& db;
  std::vector<Series> series;
  std::map<std::string, std::vector<double>> rain;  // station -> daily rain over the long span
  std::map<std::string, std::vector<double>> rise;  // station -> water-level rise from rain
  // Counts data rows only, four per long-span day and two per short-span day, whereas
  // Database::rows counts all rows.
  std::size_t series_rows = 0;

  // The span ends on end_day inclusive: with end 2024-12-31, a span of 31 starts on 2024-12-01.
  Timestamp first_day(int span) const { return end_day - tessera::Duration::days(span - 1); }

  void dictionaries() {
    db.create("QZ_DICT_STATIONS", {{"STATIONID", "TEXT"},
                                   {"STATIONNAME", "TEXT"},
                                   {"LONGITUDE", "REAL"},
                                   {"LATITUDE", "REAL"},
                                   {"ALTITUDE", "REAL"},
                                   {"PROVINCE", "TEXT"}});
    db.create("QZ_DICT_POINTS", {{"STATIONID", "TEXT"},
                                 {"POINTID", "TEXT"},
                                 {"POINTNAME", "TEXT"},
                                 {"LONGITUDE", "REAL"},
                                 {"LATITUDE", "REAL"},
                                 {"ALTITUDE", "REAL"}});
    db.create("QZ_DICT_ITEMS", {{"ITEMID", "TEXT"}, {"ITEMNAME", "TEXT"}, {"UNIT", "TEXT"}, {"METHODID", "TEXT"}});
    db.create("QZ_DICT_METHODS", {{"METHODID", "TEXT"}, {"METHODNAME", "TEXT"}, {"DISCIPLINE", "TEXT"}});
    db.create("QZ_DICT_STATIONITEMS", {{"STATIONID", "TEXT"},
                                       {"POINTID", "TEXT"},
                                       {"ITEMID", "TEXT"},
                                       {"STARTDATE", "DATE"},
                                       {"SAMPLERATES", "TEXT"}});
    for (const Station& s : stations()) {
      db.insert("QZ_DICT_STATIONS", {Database::text(s.id), Database::text(s.name), Database::real(s.lon),
                                     Database::real(s.lat), Database::real(s.altitude), Database::text(s.province)});
      for (int p = 1; p <= s.points; ++p) {
        const std::string point = std::to_string(p);
        // E.g. point 2 of 郯城台 is named 郯城台2号测点.
        const std::string name = std::string(s.name) + point + "号测点";
        // Each further point is placed 0.001 degrees east of the one before; latitude and altitude
        // are the station's.
        db.insert("QZ_DICT_POINTS",
                  {Database::text(s.id), Database::text(point), Database::text(name),
                   Database::real(s.lon + 0.001 * (p - 1)), Database::real(s.lat), Database::real(s.altitude)});
      }
    }
    for (const Item& i : kItems) {
      const std::string m = method_of(i.id);
      db.insert("QZ_DICT_ITEMS",
                {Database::text(i.id), Database::text(i.name), Database::text(i.unit), Database::text(m)});
    }
    for (const Method& m : kMethods) {
      db.insert("QZ_DICT_METHODS", {Database::text(m.id), Database::text(m.name), Database::text(m.discipline)});
    }
    // Every series is listed as installed on the first day of the long span.
    const Timestamp installed = first_day(kLongSpanDays);
    for (const Series& s : series) {
      // Every series has daily (90) and hourly (60) rows; 01 and 02 follow the flags set in
      // all_series.
      std::string rates = "90,60";
      if (s.minute) rates += ",01";
      if (s.second) rates += ",02";
      db.insert("QZ_DICT_STATIONITEMS", {Database::text(s.station->id), Database::text(s.point),
                                         Database::text(s.item->id), Database::date(installed), Database::text(rates)});
    }
  }

  void rainfall() {
    for (const Station& s : stations()) {
      // Rain is made for every station, whether or not it has a rain or water item.
      auto r = daily_rain(s.id, seed, first_day(kLongSpanDays), kLongSpanDays);
      // rise is computed from r before r is moved into rain.
      rise[s.id] = water_rise(r);
      rain[s.id] = std::move(r);
    }
  }

  const std::vector<double>* response_for(const Series& s) const {
    // Only water items get a response; at() throws if rainfall() has not run.
    return s.item->signal == Signal::water ? &rise.at(s.station->id) : nullptr;
  }

  /// Daily and hourly rows (preprocessed, and product tables with INS and AVG).
  void long_span() {
    // created lives for this call, so each method's four tables are made on its first series only,
    // while the names are rebuilt per series.
    std::map<std::string, bool> created;
    std::vector<double> hour(24);
    std::vector<double> day(1);
    std::string text;
    const Timestamp first = first_day(kLongSpanDays);
    for (const Series& s : series) {
      const std::string m = method_of(s.item->id);
      const std::string dyu_hour = data_table(m, "DYU", kHour);
      const std::string dyu_day = data_table(m, "DYU", kDay);
      const std::string cp_hour = data_table(m, "CP", kHour, "INS");
      const std::string cp_day = data_table(m, "CP", kDay, "AVG");
      if (!created[m]) {
        for (const auto& t : {dyu_hour, dyu_day, cp_hour, cp_day}) db.create(t, data_columns(false));
        created[m] = true;
      }
      const SeriesModel model(s, seed, response_for(s));
      // The draw order per day (missing row, null day, then per hour noise, dropout and null)
      // fixes every later value; changing it changes the whole file for a given seed.
      Rng rng(mix(seed, std::string("long/") + s.station->id + "/" + s.point + "/" + s.item->id));
      // Dropouts are drawn only for resistivity at 370082, so other series use no draws on them.
      const bool dropouts = std::string_view(s.station->id) == "370082" && m == "321";
      for (int d = 0; d < kLongSpanDays; ++d) {
        // Skipping here writes no row to any of the four tables for this day.
        if (rng.chance(kMissingRowChance)) continue;  // a day the database never received
        const Timestamp start = first + tessera::Duration::days(d);
        // On a NULLALL day the samples are still drawn, so the following days keep their values.
        const bool null_day = rng.chance(kNullDayChance);
        if (s.item->signal == Signal::rainfall) {
          const auto h = hourly_rain(rain.at(s.station->id)[static_cast<std::size_t>(d)], rng);
          // Rainfall hours come from the station's daily rain rather than the model, so the gauge
          // agrees with the recharge that drives the well.
          std::copy(h.begin(), h.end(), hour.begin());
        } else {
          for (int k = 0; k < 24; ++k) {
            double v = model.value(d + k / 24.0) + rng.normal() * model.noise();
            // Replaces the hour with a value between 0.5 and 7.5.
            if (dropouts && rng.chance(kDropoutChance)) v = rng.uniform(0.5, 7.5);
            if (rng.chance(kNullSampleChance)) v = std::nan("");
            hour[static_cast<std::size_t>(k)] = v;
          }
        }
        // The daily value: the day's sum for rainfall, the mean of the hours otherwise.
        double sum = 0;
        int n = 0;
        for (const double v : hour) {
          if (!std::isnan(v)) {
            sum += v;
            ++n;
          }
        }
        // With every hour NaN the day prints as NULL; hours summing to 48 over 24 valid values
        // give a mean of 2, while rainfall keeps the sum of its rounded hours.
        day[0] = n == 0 ? std::nan("") : s.item->signal == Signal::rainfall ? sum : sum / n;
        const auto row = [&](const std::string& table, const Rate& rate, const std::string& obs) {
          db.insert(table, {Database::text(s.station->id), Database::text(s.point), Database::text(s.item->id),
                            Database::date(start), Database::integer(rate.sample_rate_value), Database::text(obs)});
        };
        if (null_day) {
          text = "NULLALL";
        } else {
          samples_text(text, hour, s.item->decimals);
        }
        row(dyu_hour, kHour, text);
        // The CP hourly table receives the same text as the preprocessed one.
        row(cp_hour, kHour, text);
        // On a NULLALL day text still holds NULLALL, so the daily rows carry it too.
        if (!null_day) samples_text(text, day, s.item->decimals + 1);
        row(dyu_day, kDay, text);
        row(cp_day, kDay, text);
        series_rows += 4;
      }
    }
  }

  /// Minute and second rows, gzip-packed, raw (with spikes) and preprocessed.
  void short_span(const Rate& rate, int span, bool Series::*wanted) {
    // As in long_span, created makes the DYS and DYU tables on a method's first wanted series.
    std::map<std::string, bool> created;
    std::vector<double> clean(static_cast<std::size_t>(rate.samples_per_day));
    std::vector<double> raw(clean.size());
    std::string text;
    Gzip gzip;
    const Timestamp first = first_day(span);
    // With a span of 31 this is 700: short day 0 is model day 700, the same calendar day, since
    // both spans end on end_day.
    const int offset_days = kLongSpanDays - span;  // model days continue the long span
    for (const Series& s : series) {
      // wanted is a pointer to member, so one function serves &Series::minute and &Series::second.
      if (!(s.*wanted)) continue;
      const std::string m = method_of(s.item->id);
      const std::string dys = data_table(m, "DYS", rate);
      const std::string dyu = data_table(m, "DYU", rate);
      if (!created[m]) {
        db.create(dys, data_columns(true));
        db.create(dyu, data_columns(true));
        created[m] = true;
      }
      const SeriesModel model(s, seed, response_for(s));
      // Point 1 keeps the key it has always had, so a seed still gives the same file.
      std::string key = std::string("short/") + rate.id + "/" + s.station->id + "/" + s.item->id;
      // Points above 1 join the key, so each gets a stream of its own.
      if (s.point != "1") key += "/" + s.point;
      Rng rng(mix(seed, key));
      for (int d = 0; d < span; ++d) {
        const Timestamp start = first + tessera::Duration::days(d);
        // Only minute data get a NULLALL day, the middle one: with a span of 31 that is d = 15;
        // its samples are still drawn.
        const bool null_day = d == span / 2 && rate.samples_per_day == kMinute.samples_per_day;
        const double step = 1.0 / rate.samples_per_day;
        for (std::size_t k = 0; k < clean.size(); ++k) {
          double v = model.value(offset_days + d + static_cast<double>(k) * step) + rng.normal() * model.noise();
          if (rng.chance(kNullSampleChance)) v = std::nan("");
          clean[k] = v;
          // Spikes of 25 sigma either way go into raw only; the spike chance is drawn only for
          // non-null samples, and the sign only when a spike hits.
          raw[k] = !std::isnan(v) && rng.chance(kSpikeChance) ? v + 25 * model.noise() * (rng.chance(0.5) ? 1 : -1) : v;
        }
        const auto row = [&](const std::string& table, const std::vector<double>& values) {
          // NULLALL rows are packed as well, so both tables store a gzip blob for every day.
          if (null_day) text = "NULLALL";
          else
            samples_text(text, values, s.item->decimals);
          db.insert(table, {Database::text(s.station->id), Database::text(s.point), Database::text(s.item->id),
                            Database::date(start), Database::integer(rate.sample_rate_value),
                            Database::blob(gzip.pack(text))});
        };
        // DYS gets the samples with spikes, DYU the clean ones.
        row(dys, raw);
        row(dyu, clean);
        series_rows += 2;
      }
    }
  }

  /// Event logs, one "DLG" table per method, and one "_DEV_" table nothing may read.
  void event_logs() {
    struct Event {
      std::int64_t id;
      const char* text;
    };
    // Calibration (313) is the first entry, which the two fixed events below use.
    const Event kEvents[] = {{313, "仪器标定"}, {301, "停电"}, {305, "仪器故障"}, {309, "人为干扰"}};
    const Columns columns = {{"STATIONID", "TEXT"}, {"POINTID", "TEXT"},  {"ITEMID", "TEXT"}, {"STARTDATE", "DATE"},
                             {"ENDDATE", "DATE"},   {"EVTID", "INTEGER"}, {"EVTDESC", "TEXT"}};
    std::map<std::string, bool> created;
    const Timestamp first = first_day(kLongSpanDays);
    for (const Series& s : series) {
      const std::string m = method_of(s.item->id);
      const std::string table = "QZ_" + m + "_DLG";
      if (!created[m]) {
        db.create(table, columns);
        created[m] = true;
      }
      Rng rng(mix(seed, std::string("events/") + s.station->id + "/" + s.point + "/" + s.item->id));
      const auto add = [&](Timestamp at, const Event& e) {
        // Each event lasts 10 to 309 minutes.
        const Timestamp until = at + tessera::Duration::minutes(10 + rng.below(300));
        db.insert(table, {Database::text(s.station->id), Database::text(s.point), Database::text(s.item->id),
                          Database::date(at), Database::date(until), Database::integer(e.id), Database::text(e.text)});
      };
      // Four to eleven random events per series, at any minute of the long span.
      const int count = 4 + rng.below(8);
      for (int k = 0; k < count; ++k) {
        // kLongSpanDays × 1440 is 1,052,640 minutes, well within int.
        add(first + tessera::Duration::minutes(rng.below(kLongSpanDays * 1440)), kEvents[rng.below(4)]);
      }
      // Calibrations on the last two days, so a log of "yesterday and today" finds rows.
      add(end_day - tessera::Duration::days(1) + tessera::Duration::hours(9 + rng.below(6)), kEvents[0]);
      // The second fixed calibration falls 8 to 15 hours after end_day's timestamp, after one 9 to
      // 14 hours into the previous day.
      add(end_day + tessera::Duration::hours(8 + rng.below(8)), kEvents[0]);
    }
    // A development copy of a live table: same layout, junk values.
    const std::string dev = "QZ_321_DYU_DEV_60";
    // Three rows, for end_day and the two days before, each holding the text -99999.
    db.create(dev, data_columns(false));
    for (int d = 0; d < 3; ++d) {
      db.insert(
          dev, {Database::text("370082"), Database::text("1"), Database::text("3211"),
                Database::date(end_day - tessera::Duration::days(d)), Database::integer(60), Database::text("-99999")});
    }
  }
};

// ---- catalogue --------------------------------------------------------------

/// Lines of fixed columns: time 0-14, latitude 15-21, longitude 21-27, magnitude 28-32, place from 39.
std::string catalogue_text(std::uint64_t seed, Timestamp first, Timestamp end_day, std::size_t& events) {
  // One stream for the whole catalogue; events are drawn in a fixed order, so a seed always gives
  // the same lines.
  Rng rng(mix(seed, "catalogue"));
  struct Quake {
    Timestamp at;
    double lat, lon, mag;
    std::string place;
  };
  std::vector<Quake> quakes;
  const auto& st = stations();
  // The extra day covers all of end_day: with the 731-day span this is 730 × 86400 + 86400 =
  // 63,158,400 seconds.
  const std::int64_t span_seconds = (end_day - first).ns / tessera::kNanosPerSecond + 86400;
  const auto place_near = [&](double lon, double lat) {
    // Two sea boxes are checked first; elsewhere the place is the nearest station's province and
    // place, by plain distance in degrees, with ties going to the earlier station.
    if (lon > 121.2 && lat < 35.5) return std::string("黄海南部海域");
    if (lon > 121.8 && lat >= 35.5) return std::string("黄海北部海域");
    const Station* best = &st.front();
    double best_d = 1e9;
    for (const Station& s : st) {
      const double d = std::hypot(s.lon - lon, s.lat - lat);
      if (d < best_d) {
        best_d = d;
        best = &s;
      }
    }
    return std::string(best->province) + best->place;
  };
  const auto add = [&](double lon, double lat, double mag) {
    // Times are uniform over the span, for the fixed large events too.
    const Timestamp at = first + tessera::Duration::seconds(
                                     static_cast<std::int64_t>(rng.uniform() * static_cast<double>(span_seconds)));
    quakes.push_back({at, lat, lon, mag, place_near(lon, lat)});
  };
  for (int k = 0; k < kCatalogueEvents; ++k) {
    double lon, lat;
    // 70 percent of events scatter around a random station with a sigma of 0.5 degrees; the rest
    // fall anywhere in a fixed box.
    if (rng.chance(0.7)) {
      const Station& s = st[static_cast<std::size_t>(rng.below(static_cast<int>(st.size())))];
      lon = s.lon + rng.normal() * 0.5;
      lat = s.lat + rng.normal() * 0.5;
    } else {
      lon = rng.uniform(113.5, 122.5);
      lat = rng.uniform(29.5, 38.5);
    }
    // Coordinates are clamped to 113–123 E and 29–39 N; magnitudes are 2 plus an exponential of
    // mean 0.45, capped at 6.
    add(std::clamp(lon, 113.0, 123.0), std::clamp(lat, 29.0, 39.0), std::min(6.0, 2.0 + rng.exponential(0.45)));
  }
  // A few large events near stations.
  add(118.42, 34.55, 5.4);  // near 郯城
  add(117.25, 36.12, 4.8);  // near 泰安
  add(119.30, 32.70, 5.1);  // near 高邮
  add(121.90, 34.20, 6.2);  // southern Yellow Sea
  add(114.70, 37.20, 4.6);  // near 邢台
  // Lines come out in time order whatever order the events were drawn in.
  std::sort(quakes.begin(), quakes.end(), [](const Quake& a, const Quake& b) { return a.at < b.at; });
  std::string out;
  char buf[128];
  for (const Quake& q : quakes) {
    const std::string when = tessera::format_timestamp(q.at, "%Y%m%d%H%M%S");
    // Fields are right-aligned to fixed widths, so 34.55 becomes " 34.55" and runs straight into a
    // longitude such as "118.42", and 5.4 becomes " 5.4".
    std::snprintf(buf, sizeof buf, "%s %6.2f%6.2f %4.1f       ", when.c_str(), q.lat, q.lon, q.mag);
    out += buf;
    out += q.place;
    out += '\n';
  }
  // 220 random events plus the five fixed ones give 225 lines.
  events = quakes.size();
  return out;
}

// ---- files --------------------------------------------------------------------

/// Writes `text` to `path` through a temporary file in the same directory.
void write_file(const fs::path& path, const std::string& text) {
  // tessera::write_replacing hands the lambda a temporary path in the same directory and puts the
  // file in place once the lambda returns.
  tessera::write_replacing(path, [&](const fs::path& tmp) {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check also catches errors from the final flush.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
  });
}

/// A value for default.conf: '%' starts an interpolation there, so it is doubled.
std::string conf_value(std::string_view text) {
  // E.g. /data/50%/demo.db becomes /data/50%%/demo.db.
  std::string out;
  for (const char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

struct Options {
  fs::path dir;
  // Stays kDefaultSeed unless --seed is given.
  std::uint64_t seed = kDefaultSeed;
  Timestamp end_day;
  bool all_minute = false;
};

// Prints the problem and the usage text, then exits with status 2.
[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "make_demo_db: " << problem << "\n"
            << "usage: make_demo_db <output-dir> [--seed N] [--end YYYYMMDD] [--all-minute]\n"
            << "  writes <output-dir>/demo.db, demo_catalogue.txt and default.conf (section [demo])\n"
            << "  --seed N        random seed (default " << kDefaultSeed << ")\n"
            << "  --end YYYYMMDD  last day of the data (default " << kDefaultEnd << ")\n"
            << "  --all-minute    minute data for every series of the continuous methods, at every\n"
            << "                  measuring point (default: two stations per item, point 1)\n";
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options o;
  std::string end(kDefaultEnd);
  // Options and the directory may come in any order; a later --seed or --end overrides an earlier
  // one.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--all-minute") {
      o.all_minute = true;
    } else if (a == "--seed" || a == "--end") {
      // The word after --seed or --end is always taken as its value, even one that starts with --.
      if (i + 1 >= argc) usage(std::string(a) + " needs a value");
      const std::string_view v = argv[++i];
      if (a == "--end") {
        // The date is parsed only after the loop, so a bad --end reaches usage with the parser's
        // message.
        end = v;
        continue;
      }
      // The whole word must be an unsigned 64-bit number; "12x" or a value out of range ends in
      // usage.
      const auto r = std::from_chars(v.data(), v.data() + v.size(), o.seed);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size())
        usage("--seed needs a whole number, got '" + std::string(v) + "'");
    } else if (a.starts_with("--")) {
      usage("unknown option " + std::string(a));
    } else if (o.dir.empty()) {
      o.dir = std::string(a);
    } else {
      usage("more than one output directory");
    }
  }
  if (o.dir.empty()) usage("no output directory");
  try {
    o.end_day = tessera::parse_timestamp(end, "%Y%m%d");
  } catch (const tessera::Error& e) {
    usage(std::string("--end: ") + e.what());
  }
  return o;
}

int run(const Options& o) {
  const auto started = std::chrono::steady_clock::now();
  // Creates the directory and any parents; an existing one is kept as it is.
  fs::create_directories(o.dir);
  // The absolute, normalized path goes into default.conf, so the URL works from any working
  // directory.
  const fs::path dir = fs::absolute(o.dir).lexically_normal();
  const fs::path db_path = dir / "demo.db";

  std::size_t rows = 0;
  std::size_t tables = 0;
  std::size_t series_count = 0;
  // The database is built under a temporary name and put in place only after the lambda returns,
  // so a failed run leaves no partial demo.db.
  tessera::write_replacing(db_path, [&](const fs::path& tmp_path) {
    Database db(tmp_path);
    // A fresh file that is renamed only when complete needs no journal.
    db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN");
    Generator g(o.seed, o.end_day, o.all_minute, db);
    g.dictionaries();
    g.rainfall();
    g.long_span();
    g.short_span(kMinute, kMinuteSpanDays, &Series::minute);
    g.short_span(kSecond, kSecondSpanDays, &Series::second);
    g.event_logs();
    db.exec("COMMIT");
    // Counts are read before close, since db and g go away with the lambda.
    rows = db.rows();
    tables = db.tables().size();
    series_count = g.series.size();
    // Closing inside the lambda finalizes statements and finishes the file before it is renamed.
    db.close();
  });
  // Measured on the final path, after the rename.
  const double mb = static_cast<double>(fs::file_size(db_path)) / (1024.0 * 1024.0);
  std::printf("wrote %s: %zu stations, %zu series, %zu tables, %zu rows, %.1f MB\n", db_path.c_str(), stations().size(),
              series_count, tables, rows, mb);

  std::size_t events = 0;
  // The same first day as Generator::first_day(kLongSpanDays), so the catalogue covers the daily
  // and hourly data.
  const Timestamp first = o.end_day - tessera::Duration::days(kLongSpanDays - 1);
  write_file(dir / "demo_catalogue.txt", catalogue_text(o.seed, first, o.end_day, events));
  std::printf("wrote %s: %zu earthquakes\n", (dir / "demo_catalogue.txt").c_str(), events);

  // The path passes through conf_value; the other keys are fixed text.
  const std::string conf =
      "# Written by make_demo_db: the demo database.\n"
      "# URL names the engine directly; the other keys are placeholders.\n"
      "[demo]\n"
      "URL = sqlite:///" +
      conf_value(db_path.string()) +
      "\n"
      "HOST = localhost\nPORT = 1521\nUSERNAME = demo\nPASSWORD = demo\nTNSNAME = DEMO\n";
  write_file(dir / "default.conf", conf);
  std::printf("wrote %s: section [demo]\n", (dir / "default.conf").c_str());

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("data from %s to %s, seed %llu, done in %.1f s\n", tessera::format_timestamp(first, "%Y-%m-%d").c_str(),
              tessera::format_timestamp(o.end_day, "%Y-%m-%d").c_str(), static_cast<unsigned long long>(o.seed),
              seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // parse_options sits outside the try because usage exits on its own with status 2.
  const Options options = parse_options(argc, argv);
  try {
    return run(options);
  } catch (const std::exception& e) {
    // Any error from SQLite, zlib, the filesystem or a lookup while writing ends here with status
    // 1.
    std::cerr << "make_demo_db: " << e.what() << "\n";
    return 1;
  }
}
