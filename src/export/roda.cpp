#include "tessera/export_roda.hpp"

#include <atomic>
#include <cerrno>
#include <exception>
#include <string>
#include <system_error>
#include <unordered_set>

#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"
#include "tessera/journalkit.hpp"

#ifdef _WIN32
#include <process.h>
#define TESSERA_GETPID _getpid
#else
#include <unistd.h>
#define TESSERA_GETPID getpid
#endif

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

std::string errno_message(std::string_view context, int code, const fs::path& path) {
  return std::string(context) + ": [Errno " + std::to_string(code) + "] " + std::generic_category().message(code) +
         ": '" + path.string() + "'";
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

// Readers address columns by name; a row index named like a column would make the file unreadable to them.
void check_unique_names(const std::vector<columnar::Field>& fields) {
  std::unordered_set<std::string_view> seen;
  for (const columnar::Field& f : fields) {
    if (!seen.insert(f.name).second) {
      throw ValueError("duplicate column name '" + f.name + "' (the row index is stored as a column named after it)");
    }
  }
}

// A name in the target's directory that no other writer of this process or another uses.
fs::path temporary_sibling(const fs::path& target) {
  static std::atomic<unsigned long> counter{0};
  fs::path tmp = target;
  tmp.replace_filename("." + target.filename().string() + ".tmp-" + std::to_string(TESSERA_GETPID()) + "-" +
                       std::to_string(counter.fetch_add(1)));
  return tmp;
}

// Runs `write(tmp)` and renames the finished file over `target`, so that a
// failed write leaves no partial file behind and an earlier file intact.
template <class Write>
void write_replacing(const fs::path& target, Write&& write) {
  if (target.filename().empty()) throw OSError(errno_message("cannot write", EISDIR, target), EISDIR);
  std::error_code ec;
  // A link is written through, as opening the path would: the file it names is replaced.
  fs::path real = target;
  if (fs::is_symlink(target, ec)) {
    if (fs::path resolved = fs::canonical(target, ec); !ec) real = std::move(resolved);
  }
  const fs::path dir = real.has_parent_path() ? real.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec)) {
    throw FileNotFoundError(errno_message("cannot write", ENOENT, target), ENOENT);
  }
  const fs::path tmp = temporary_sibling(real);
  try {
    write(tmp);
  } catch (const FileNotFoundError& e) {
    fs::remove(tmp, ec);
    throw FileNotFoundError("cannot write '" + target.string() + "': " + e.what(), e.code());
  } catch (const OSError& e) {
    fs::remove(tmp, ec);
    throw OSError("cannot write '" + target.string() + "': " + e.what(), e.code());
  } catch (...) {
    fs::remove(tmp, ec);
    throw;
  }
  fs::rename(tmp, real, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw OSError(errno_message("cannot write", ec.value(), target), ec.value());
  }
}

}  // namespace

columnar::KeyValueMetadata roda_base_meta() {
  return {{std::string(kFormatNameKey), std::string(kFormatName)},
          {std::string(kFormatVersionKey), std::string(kFormatVersion)}};
}

columnar::ArrowTable to_roda(const Table& df, const JsonObject& metadata) {
  try {
    columnar::ArrowTable table = columnar::from_table(df, /*include_index=*/true);
    check_unique_names(table.fields());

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
  write_replacing(file_path, [&](const fs::path& tmp) { columnar::write_parquet(table, tmp); });
  logger().info(std::string(kExportedTo) + file_path.string() + std::string(kRodaSuffix));
}

void export_to_feather(const Table& df, const fs::path& file_path, const JsonObject& metadata) {
  const columnar::ArrowTable table = to_roda(df, metadata);
  write_replacing(file_path, [&](const fs::path& tmp) { columnar::write_feather(table, tmp); });
  logger().info(std::string(kExportedTo) + file_path.string());
}

}  // namespace tessera::export_
