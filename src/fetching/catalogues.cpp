#include "tessera/fetching/catalogues.hpp"

#include "tessera/core/numbers.hpp"
#include "tessera/core/observation.hpp"

namespace tessera::fetching {

namespace {

// The rate names of data access over core's sample rates.
struct RateRow {
  std::string_view name;
  SampleRate rate;
};

constexpr RateRow kRates[] = {
    {SampleRateType::SECOND, kSecondRate},
    {SampleRateType::MINUTE, kMinuteRate},
    {SampleRateType::HOUR, kHourRate},
    {SampleRateType::DAY, kDayRate},
};

constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"秒值", SampleRateType::SECOND},
    {"分值", SampleRateType::MINUTE},
    {"整点值", SampleRateType::HOUR},
    {"日值", SampleRateType::DAY},
};

constexpr std::pair<std::string_view, std::string_view> kDisciplines[] = {
    {"形变", "2"},
    {"电磁", "3"},
    {"流体", "4"},
};

}  // namespace

std::optional<std::string> DatabaseType::get_id(std::string_view db_type) {
  if (db_type == RAW) return "DYS";
  if (db_type == PREPROCESSED) return "DYU";
  if (db_type == PRODUCT) return "CP";
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> SampleRateType::aliases() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [alias, name] : kAliases) out.emplace_back(alias, name);
  return out;
}

std::optional<RateConfig> SampleRateType::get_config(std::string_view rate_type) {
  for (const auto& [alias, name] : kAliases) {
    if (rate_type == alias) rate_type = name;
  }
  for (const auto& row : kRates) {
    if (row.name == rate_type) return RateConfig{std::string(row.rate.id), row.rate.seconds, row.rate.samples_per_day};
  }
  return std::nullopt;
}

std::optional<std::int64_t> SampleRateType::get_rate_by_id(std::string_view rate_id) {
  if (const auto rate = sample_rate_by_id(rate_id)) return rate->seconds;
  return std::nullopt;
}

std::optional<std::int64_t> SampleRateType::get_rate_by_id(double rate_id) {
  return get_rate_by_id(std::string_view(format_repr(rate_id)));
}

std::vector<Discipline> disciplines() {
  std::vector<Discipline> out;
  for (const auto& [name, start] : kDisciplines) out.push_back({std::string(name), std::string(start)});
  return out;
}

std::optional<std::string> discipline_start_char(std::string_view name) {
  for (const auto& [n, start] : kDisciplines) {
    if (n == name) return std::string(start);
  }
  return std::nullopt;
}

}  // namespace tessera::fetching
