#include "tessera/export.hpp"

#include <exception>
#include <string>

#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::export_ {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kConversionFailed = "转换 Arrow Table 失败: ";
constexpr std::string_view kExportedTo = "数据已导出至 ";
constexpr std::string_view kRodaSuffix = " (RODA 格式)";

journalkit::Logger& logger() {
  try {
    return journalkit::fetching_logger();
  } catch (const OSError&) {
    return journalkit::get_logger(kFallbackLoggerName);
  }
}

// Sets `key` in `entries`: in place when present, appended otherwise.
void set_entry(columnar::KeyValueMetadata& entries, std::string_view key, std::string value) {
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries.emplace_back(std::string(key), std::move(value));
}

}  // namespace

columnar::KeyValueMetadata roda_base_meta() {
  return {{std::string(kFormatNameKey), std::string(kFormatName)},
          {std::string(kFormatVersionKey), std::string(kFormatVersion)}};
}

columnar::ArrowTable to_roda(const Table& df, const JsonObject& metadata) {
  try {
    columnar::ArrowTable table = columnar::from_table(df, /*include_index=*/true);
    columnar::KeyValueMetadata roda = roda_base_meta();
    for (const auto& [key, value] : metadata) {
      if (!is_valid_utf8(key)) throw ValueError("metadata key is not valid UTF-8");
      set_entry(roda, key, value.dump());
    }
    // The conversion's own entries come first; RODA entries are set over them.
    columnar::KeyValueMetadata merged = table.metadata();
    for (auto& [key, value] : roda) set_entry(merged, key, std::move(value));
    table.set_metadata(std::move(merged));
    return table;
  } catch (const std::exception& e) {
    logger().error(std::string(kConversionFailed) + e.what());
    throw;
  }
}

void export_roda(const Table& df, const fs::path& file_path, const JsonObject& metadata) {
  const columnar::ArrowTable table = to_roda(df, metadata);
  columnar::write_parquet(table, file_path);
  logger().info(std::string(kExportedTo) + file_path.string() + std::string(kRodaSuffix));
}

void export_to_feather(const Table& df, const fs::path& file_path, const JsonObject& metadata) {
  const columnar::ArrowTable table = to_roda(df, metadata);
  columnar::write_feather(table, file_path);
  logger().info(std::string(kExportedTo) + file_path.string());
}

}  // namespace tessera::export_
