#include "tessera/export.hpp"

#include <gtest/gtest.h>

#include "log_capture.hpp"  // tests/support

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessera/core.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::export_ {
namespace {

namespace fs = std::filesystem;
using journalkit::Level;
using Entries = columnar::KeyValueMetadata;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A sample-form observation table: STARTDATE index, float32 values with NaN,
// identifier texts with an absent one.
Table sample_table() {
  Table t;
  t.set_column("OBSVALUE", Column(std::vector<float>{1.5f, std::nanf(""), -2.25f}));
  t.set_column("STATIONID", Column::strings({std::string("12001"), std::nullopt, std::string("12001")}));
  t.set_column("ITEMID", Column::strings({std::string("3211"), std::string("3211"), std::string("3212")}));
  t.set_index_labels(Column(std::vector<Timestamp>{parse_timestamp("2024-01-01 00:00:00"), Timestamp::NaT(),
                                                   parse_timestamp("2024-01-01 00:02:00")}),
                     "STARTDATE");
  return t;
}

class Roda : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessera-export-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // "logger LEVEL message" of each record.
  std::vector<std::string> logged() const {
    std::vector<std::string> out;
    for (const auto& r : log_.records())
      out.push_back(r.logger_name + " " + journalkit::level_name(r.level) + " " + r.message);
    return out;
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }

  tessera_test::LogCapture log_{journalkit::fetching_logger()};
  fs::path dir_;
};

TEST_F(Roda, MetadataIsTheFixedEntriesThenTheCallersAsJsonInOrder) {
  struct Case {
    const char* label;
    JsonObject metadata;
    Entries expected;
  };
  const Case cases[] = {
      {"none", {}, {{"format_name", "RODA"}, {"format_version", "1.0.0"}}},
      {"numbers, records and Chinese text",
       {{"station_info", Json::list({Json::object({{"STATIONID", "12001"}, {"NAME", "\u5929\u6d25"}})})},
        {"sampling_rate", 60},
        {"interval", 0.5},
        {"unit", "\u6beb\u7c73"},
        {"missing", nullptr}},
       {{"format_name", "RODA"},
        {"format_version", "1.0.0"},
        {"station_info", R"([{"STATIONID": "12001", "NAME": "\u5929\u6d25"}])"},
        {"sampling_rate", "60"},
        {"interval", "0.5"},
        {"unit", R"("\u6beb\u7c73")"},
        {"missing", "null"}}},
      // A caller's fixed key replaces the value in its first place, as JSON text.
      {"fixed key replaced",
       {{"note", "x"}, {"format_version", "2.0"}, {"format_name", Json::list({})}},
       {{"format_name", "[]"}, {"format_version", R"("2.0")"}, {"note", R"("x")"}}},
  };
  for (const Case& c : cases) {
    const columnar::ArrowTable t = to_roda(sample_table(), c.metadata);
    EXPECT_EQ(t.metadata(), c.expected) << c.label;
  }
  EXPECT_EQ(roda_base_meta(), cases[0].expected);
  EXPECT_TRUE(logged().empty());
}

TEST_F(Roda, ColumnsKeepTheirOrderAndANonDefaultIndexComesLast) {
  const columnar::ArrowTable t = to_roda(sample_table());
  const std::vector<columnar::Field> expected = {{"OBSVALUE", columnar::TypeId::float32, true},
                                                 {"STATIONID", columnar::TypeId::utf8, true},
                                                 {"ITEMID", columnar::TypeId::utf8, true},
                                                 {"STARTDATE", columnar::TypeId::timestamp_ns, true}};
  EXPECT_EQ(t.fields(), expected);
  ASSERT_EQ(t.num_rows(), 3);
  EXPECT_EQ(t.null_count(0), 1);
  EXPECT_TRUE(t.is_null(0, 1));
  EXPECT_TRUE(t.is_null(1, 1));
  EXPECT_TRUE(t.is_null(3, 1));
  EXPECT_EQ(t.column(3).values<std::int64_t>()[2], parse_timestamp("2024-01-01 00:02:00").ns);

  // The default positions are not stored.
  Table plain = sample_table();
  plain.reset_index(/*drop=*/true);
  EXPECT_EQ(to_roda(plain).num_columns(), 3u);
}

TEST_F(Roda, AFailedConversionIsLoggedOnceAndRethrown) {
  Table clash = sample_table();
  clash.set_column("STARTDATE", Column(std::vector<double>{1, 2, 3}));  // same name as the index
  EXPECT_THROW((void)to_roda(clash), ValueError);
  EXPECT_THROW((void)to_roda(sample_table(), {{"station", "bad \xff text"}}), ValueError);
  EXPECT_THROW((void)to_roda(sample_table(), {{"bad \xff key", 1}}), ValueError);

  const std::vector<std::string> records = logged();
  ASSERT_EQ(records.size(), 3u);
  for (const std::string& r : records) {
    EXPECT_EQ(r.rfind("fetching ERROR 转换 Arrow Table 失败: ", 0), 0u) << r;
  }
  EXPECT_NE(records[0].find("STARTDATE"), std::string::npos) << records[0];

  // The writers let the same error through and write nothing.
  EXPECT_THROW(export_roda(clash, dir_ / "x.parquet"), ValueError);
  EXPECT_THROW(export_to_feather(clash, dir_ / "x.feather"), ValueError);
  EXPECT_EQ(logged().size(), 5u);
  EXPECT_TRUE(files().empty());
}

TEST_F(Roda, WritersStoreTheMetadataAndLogThePathAsGiven) {
  const JsonObject meta{{"station_info", Json::list({Json::object({{"STATIONID", "12001"}})})}, {"sampling_rate", 60}};
  const fs::path parquet = dir_ / "obs.parquet";
  const fs::path feather = dir_ / "obs.feather";
  export_roda(sample_table(), parquet, meta);
  export_to_feather(sample_table(), feather, meta);

  EXPECT_EQ(logged(), (std::vector<std::string>{"fetching INFO 数据已导出至 " + parquet.string() + " (RODA 格式)",
                                                "fetching INFO 数据已导出至 " + feather.string()}));
  const std::string pq = read_bytes(parquet);
  const std::string ipc = read_bytes(feather);
  ASSERT_GE(pq.size(), 8u);
  EXPECT_EQ(pq.substr(0, 4), "PAR1");
  EXPECT_EQ(pq.substr(pq.size() - 4), "PAR1");
  EXPECT_EQ(ipc.substr(0, 6), "ARROW1");
  for (const std::string& bytes : {pq, ipc}) {
    for (const char* text : {"format_name", "RODA", "format_version", "1.0.0", R"([{"STATIONID": "12001"}])"}) {
      EXPECT_NE(bytes.find(text), std::string::npos) << text;
    }
  }
  EXPECT_NE(pq.find("ARROW:schema"), std::string::npos);
  // Nothing but the two files is left in the directory.
  EXPECT_EQ(files().size(), 2u);
}

TEST_F(Roda, WritingReplacesAnExistingFileAndWritesThroughALink) {
  const fs::path path = dir_ / "obs.parquet";
  { std::ofstream(path) << std::string(100000, 'x'); }
  export_roda(sample_table(), path, {{"run", 2}});
  const std::string bytes = read_bytes(path);
  EXPECT_EQ(bytes.substr(0, 4), "PAR1");
  EXPECT_EQ(bytes.find("xxxx"), std::string::npos);

  const fs::path link = dir_ / "latest.feather";
  fs::create_symlink("obs.feather", link);
  { std::ofstream(dir_ / "obs.feather") << "old"; }
  export_to_feather(sample_table(), link);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(dir_ / "obs.feather").substr(0, 6), "ARROW1");
  EXPECT_EQ(files().size(), 3u);
}

TEST_F(Roda, AFailedWriteLogsNothingAndLeavesNoFile) {
  // The directory is not created.
  EXPECT_THROW(export_roda(sample_table(), dir_ / "missing" / "obs.parquet"), FileNotFoundError);
  EXPECT_THROW(export_to_feather(sample_table(), dir_ / "missing" / "obs.feather"), FileNotFoundError);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  // A directory in the way is refused, and nothing is left behind.
  fs::create_directory(dir_ / "taken.parquet");
  try {
    export_roda(sample_table(), dir_ / "taken.parquet");
    ADD_FAILURE() << "no error";
  } catch (const OSError& e) {
    EXPECT_NE(std::string(e.what()).find("taken.parquet'"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.parquet"));
  EXPECT_EQ(files().size(), 1u);

  // A write-protected file is refused, as a plain write would be, and stays as it was.
  const fs::path kept = dir_ / "kept.feather";
  { std::ofstream(kept) << "old"; }
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read);
  try {
    export_to_feather(sample_table(), kept);
    ADD_FAILURE() << "no error";
  } catch (const OSError& e) {
    EXPECT_NE(std::string(e.what()).find("Permission denied: '" + kept.string() + "'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_bytes(kept), "old");
  EXPECT_EQ(files().size(), 2u);
  EXPECT_TRUE(logged().empty());
}

TEST_F(Roda, AnEmptyTableKeepsItsColumnsAndMetadata) {
  const Table empty = sample_table().slice(0, 0);
  const columnar::ArrowTable t = to_roda(empty, {{"sampling_rate", 1}});
  EXPECT_EQ(t.num_rows(), 0);
  EXPECT_EQ(t.num_columns(), 4u);
  EXPECT_EQ(t.metadata().back(), (std::pair<std::string, std::string>{"sampling_rate", "1"}));
  export_roda(empty, dir_ / "empty.parquet");
  export_to_feather(empty, dir_ / "empty.feather");
  EXPECT_EQ(read_bytes(dir_ / "empty.parquet").substr(0, 4), "PAR1");
  EXPECT_EQ(read_bytes(dir_ / "empty.feather").substr(0, 6), "ARROW1");
}

}  // namespace
}  // namespace tessera::export_
