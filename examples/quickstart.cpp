// The tour of the README, runnable: line rows of a few measuring points become
// one timestamped sample per row, grouped into series.
//
// The database layer and the demo database arrive later; until then the line
// rows are made here, shaped as a fetch returns them.

#include <chrono>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "tessera/cleaning.hpp"
#include "tessera/core.hpp"
#include "tessera/fetching.hpp"

using namespace tessera;

namespace {

/// A day of minute samples as the database packs them: blank-separated, "NULL" for gaps.
std::string packed_day(int point, int day) {
  std::string text;
  for (int k = 0; k < 1440; ++k) {
    if (k) text += ' ';
    if ((k + 37 * point + day) % 211 == 0) {
      text += "NULL";
    } else {
      text += format_repr(100.0 + point + 0.001 * ((k * 7 + day * 13) % 1000));
    }
  }
  return text;
}

}  // namespace

int main() {
  const auto minute = fetching::SampleRateType::get_config(fetching::SampleRateType::MINUTE);
  std::cout << "rate " << fetching::SampleRateType::MINUTE << ": id " << minute->id << ", " << minute->rate
            << " s per sample, " << minute->null_count << " samples a day\n";

  // Three measuring points, a week each: one line row per point and day.
  Table lines;
  std::vector<Timestamp> starts;
  StringColumn values, stations, points;
  for (int point = 1; point <= 3; ++point) {
    for (int day = 0; day < 7; ++day) {
      starts.push_back(parse_timestamp("2024-03-01") + Duration::days(day));
      values.push_back(packed_day(point, day));
      stations.push_back("12001");
      points.push_back(std::to_string(point));
    }
  }
  lines.set_column("STARTDATE", Column(std::move(starts)));
  lines.set_column("OBSVALUE", Column(std::move(values)));
  lines.set_column("STATIONID", Column(std::move(stations)));
  lines.set_column("POINTID", Column(std::move(points)));

  const auto t0 = std::chrono::steady_clock::now();
  Table samples = cleaning::split_lines(lines, static_cast<double>(minute->rate));
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  std::cout << "\nsplit " << lines.num_rows() << " line rows into " << samples.num_rows() << " samples in "
            << std::fixed << std::setprecision(2) << ms << " ms\n\n";
  std::cout << samples.to_string(8) << "\n\n";

  const Groups series = samples.group_by({"STATIONID", "POINTID"});
  const auto& time = samples.time_index();
  const auto& obs = samples.column("OBSVALUE").f32();
  for (std::size_t g = 0; g < series.size(); ++g) {
    std::size_t missing = 0;
    for (std::size_t r : series.rows[g]) missing += obs[r] != obs[r];
    std::cout << "series " << series.keys.column("STATIONID").text_at(g) << "/"
              << series.keys.column("POINTID").text_at(g) << ": " << series.rows[g].size() << " samples, "
              << missing << " missing, " << format_timestamp(time[series.rows[g].front()]) << " to "
              << format_timestamp(time[series.rows[g].back()]) << '\n';
  }
  return 0;
}
