// When logging cannot be set up (here: a file where the log directory must
// go), the export logs on the logger "export" instead, and the caller still
// gets the conversion's own error, not the logging failure. Set-up runs once
// per process, so this needs a program of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/export.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::export_ {
namespace {

namespace fs = std::filesystem;

class KeepMessages : public journalkit::Sink {
public:
  void write(const journalkit::Record& r) override { messages.push_back(r.logger_name + ": " + r.message); }
  std::vector<std::string> messages;
};

TEST(ExportLogger, FallsBackToTheExportLoggerWhenLoggingCannotBeSetUp) {
  const fs::path home = std::getenv("HOME");
  std::ofstream(home / ".local") << "in the way";
  ASSERT_THROW((void)journalkit::fetching_logger(), OSError);

  auto sink = std::make_shared<KeepMessages>();
  journalkit::get_logger(kFallbackLoggerName).add_sink(sink);
  journalkit::get_logger(kFallbackLoggerName).set_level(journalkit::Level::INFO);

  Table t;
  t.set_column("OBSVALUE", Column(std::vector<double>{1.0}));
  EXPECT_THROW((void)to_roda(t, {{"bad", "\xff"}}), ValueError);
  export_roda(t, home / "ok.parquet");
  EXPECT_EQ(sink->messages,
            (std::vector<std::string>{"export: 转换 Arrow Table 失败: JSON text is not valid UTF-8 (byte offset 0)",
                                      "export: 数据已导出至 " + (home / "ok.parquet").string() + " (RODA 格式)"}));
}

}  // namespace
}  // namespace tessera::export_
