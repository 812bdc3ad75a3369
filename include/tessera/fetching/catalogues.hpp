#pragma once
/// \file
/// The fixed vocabulary of data access: database kinds, sample rates and
/// observation disciplines. Pure look-ups: every call builds its answer afresh,
/// so a caller may change what it got without affecting later calls, and an
/// unrecognised name gives nullopt, never an error. Names compare as exact
/// texts (no trimming, no case folding).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/visibility/fetching.hpp"

namespace tessera::fetching {

/// The word that means "no restriction" for every name filter of data access.
inline constexpr std::string_view kAll = "全部";

/// The three kinds of data store; each maps to the identifier its data-table names contain.
struct TESSERA_FETCHING_API DatabaseType {
  DatabaseType() = delete;

  static constexpr std::string_view RAW = "原始库";             ///< raw data, tables "...DYS..."
  static constexpr std::string_view PREPROCESSED = "预处理库";  ///< preprocessed, "...DYU..."
  static constexpr std::string_view PRODUCT = "产品库";         ///< products, "...CP..."

  /// Table-name identifier ("DYS", "DYU", "CP") of a kind name ("原始库", ...);
  /// nullopt for anything else, member names such as "RAW" included.
  static std::optional<std::string> get_id(std::string_view db_type);
};

/// Catalogue entry of a sample rate.
struct RateConfig {
  std::string id;               ///< identifier in table names and in SAMPLERATE: "02", "01", "60", "90"
  std::int64_t rate = 0;        ///< seconds per sample
  std::int64_t null_count = 0;  ///< samples per day

  friend bool operator==(const RateConfig&, const RateConfig&) = default;
};

/// The four sample rates, their identifiers, intervals and samples per day.
struct TESSERA_FETCHING_API SampleRateType {
  SampleRateType() = delete;

  static constexpr std::string_view SECOND = "秒钟值";  ///< id "02", 1 s, 86400 a day
  static constexpr std::string_view MINUTE = "分钟值";  ///< id "01", 60 s, 1440 a day
  static constexpr std::string_view HOUR = "小时值";    ///< id "60", 3600 s, 24 a day
  static constexpr std::string_view DAY = "日均值";     ///< id "90", 86400 s, 1 a day

  /// Short names accepted in place of the rate names: "秒值", "分值", "整点值", "日值",
  /// each paired with the rate name it stands for.
  static std::vector<std::pair<std::string, std::string>> aliases();

  /// Entry of a rate name or alias; nullopt when unrecognised.
  static std::optional<RateConfig> get_config(std::string_view rate_type);

  /// 根据采样率ID获取对应的秒数: the interval in seconds of a rate identifier
  /// ("02" → 1, "01" → 60, "60" → 3600, "90" → 86400); nullopt otherwise.
  /// The identifier needs its leading zero: "1" is not "01".
  static std::optional<std::int64_t> get_rate_by_id(std::string_view rate_id);
  /// The same for a number, looked up by its decimal text (90 → "90"; 1 → "1", unknown).
  template <std::integral T>
  static std::optional<std::int64_t> get_rate_by_id(T rate_id) {
    return get_rate_by_id(std::string_view(std::to_string(rate_id)));
  }
  /// The same for a real number, looked up by its shortest text (90.0 → "90.0", unknown).
  static std::optional<std::int64_t> get_rate_by_id(double rate_id);
};

/// One observation discipline and the first character of its item identifiers.
struct Discipline {
  std::string name;        ///< "形变", "电磁" or "流体"
  std::string start_char;  ///< "2", "3" or "4"
};

/// The discipline catalogue: "形变" → "2", "电磁" → "3", "流体" → "4".
TESSERA_FETCHING_API std::vector<Discipline> disciplines();

/// First character of the item identifiers of a discipline name; nullopt when
/// the name is not a discipline ("全部" is not one).
TESSERA_FETCHING_API std::optional<std::string> discipline_start_char(std::string_view name);

}  // namespace tessera::fetching
