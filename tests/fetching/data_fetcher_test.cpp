#include "tessera/fetching/data_fetcher.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "fetch_fixture.hpp"
#include "log_capture.hpp"
#include "tessera/core.hpp"
#include "tessera/export.hpp"
#include "tessera/fetching/metadata.hpp"
#include "tessera/journalkit.hpp"

namespace fs = std::filesystem;
using namespace tessera;
using fetching::DataFetcher;
using journalkit::Level;
using tessera_test::LogCapture;

namespace {

std::vector<std::string> texts(const Column& c) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < c.size(); ++r) out.push_back(c.text_at(r));
  return out;
}

std::size_t count_nan(const std::vector<float>& v) {
  std::size_t n = 0;
  for (const float x : v) n += std::isnan(x) ? 1 : 0;
  return n;
}

std::optional<Table> minute(const db::Connection& conn, bool split, std::string_view station = fetching::kAll) {
  return DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-02", "水管倾斜", station, "分钟值", "预处理库",
                                 std::string(fetching::kAll), /*gzip_flag=*/true, split);
}

class DataFetcherTest : public ::testing::Test {
protected:
  db::Connection conn = fetch_fixture::database();
};

TEST_F(DataFetcherTest, MinuteLineFormIsSortedUnpackedAndGapFilled) {
  const auto t = minute(conn, false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->column_names(),
            (std::vector<std::string>{"STATIONID", "POINTID", "ITEMID", "STARTDATE", "SAMPLERATE", "OBSVALUE"}));
  EXPECT_EQ(texts(t->column("ITEMID")), (std::vector<std::string>{"2311", "2311", "2311", "2311", "2312", "2312"}));
  EXPECT_EQ(texts(t->column("STATIONID")),
            (std::vector<std::string>{"12001", "12001", "12002", "12002", "12001", "12001"}));
  EXPECT_EQ(t->column("STARTDATE").timestamps()[0], parse_timestamp("2024-03-01"));
  EXPECT_EQ(t->column("STARTDATE").timestamps()[1], parse_timestamp("2024-03-02"));
  // Each row keeps its position in the query result as its label.
  ASSERT_FALSE(t->has_default_index());
  EXPECT_EQ(t->index()->i64(), (std::vector<std::int64_t>{3, 2, 4, 0, 1, 5}));

  const StringColumn& values = t->column("OBSVALUE").strings();
  EXPECT_EQ(*values.get(0), fetch_fixture::samples(1440, 1000));
  EXPECT_EQ(*values.get(1), fetch_fixture::samples(1440, 2000, 5));
  std::string day_of_nulls = "NULL";
  for (int k = 1; k < 1440; ++k) day_of_nulls += " NULL";
  EXPECT_EQ(*values.get(3), day_of_nulls);  // "NULLALL"
  EXPECT_EQ(*values.get(4), "");            // a missing packed value
}

TEST_F(DataFetcherTest, MinuteSampleFormSplitsEveryDay) {
  const auto t = minute(conn, true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->index_name(), "STARTDATE");
  // Five days of 1440 samples, and one sample for the missing value.
  ASSERT_EQ(t->num_rows(), 5u * 1440 + 1);
  EXPECT_EQ(t->column("STATIONID").dtype(), DType::string);
  const auto& obs = t->column("OBSVALUE").f32();
  EXPECT_EQ(count_nan(obs), 1440u + 1 + 1);  // the NULLALL day, one NULL sample, the missing value

  // The NULLALL day: 1440 missing samples one minute apart.
  const auto& time = t->time_index();
  std::vector<Timestamp> gap;
  for (std::size_t r = 0; r < t->num_rows(); ++r) {
    if (t->column("STATIONID").text_at(r) == "12002" && time[r] >= parse_timestamp("2024-03-02")) {
      EXPECT_TRUE(std::isnan(obs[r]));
      gap.push_back(time[r]);
    }
  }
  ASSERT_EQ(gap.size(), 1440u);
  EXPECT_EQ(gap.back() - gap.front(), Duration::minutes(1439));
}

TEST_F(DataFetcherTest, StationRestrictionAndCompatibleEntry) {
  const auto one = minute(conn, true, "乙台");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->num_rows(), 2u * 1440);
  const auto same = fetching::fetching_data(conn, "2024-03-01", "2024-03-02", "水管倾斜", "乙台", "分钟值", "预处理库",
                                            std::string("北南分量"), true, true, "1");
  const auto direct = DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-02", "水管倾斜", "乙台", "分钟值",
                                              "预处理库", std::string("北南分量"), true, true, "1");
  ASSERT_TRUE(same && direct);
  EXPECT_TRUE(same->equals(*direct));
  EXPECT_TRUE(same->equals(*one));
}

TEST_F(DataFetcherTest, SampleRateOfTheDataDecidesTheInterval) {
  struct Case {
    std::string stored;  // SQL value of SAMPLERATE in every row
    Duration step;       // spacing of the split samples
    bool warns;
  };
  const Case cases[] = {
      {"1", Duration::minutes(1), false},       {"1.0", Duration::minutes(1), false},
      {"' 1.0 '", Duration::minutes(1), false}, {"2", Duration::seconds(1), false},
      {"NULL", Duration::minutes(1), false},    {"5", Duration::minutes(1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    db::Connection db = fetch_fixture::database();
    db.execute("UPDATE DOZOZO.QZ_231_DYU_01 SET SAMPLERATE = " + c.stored);
    LogCapture log(journalkit::fetching_logger());
    const auto t = DataFetcher::fetch_data(db, "2024-03-01", "2024-03-01", "水管倾斜", "甲台", "分钟值", "预处理库",
                                           std::string("北南分量"), true, true);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->num_rows(), 1440u);
    EXPECT_EQ(t->time_index()[1] - t->time_index()[0], c.step);
    const std::vector<std::string> warning = {"WARNING 无法识别数据库中的采样率ID: 05, 采用请求配置值"};
    EXPECT_EQ(log.lines(), c.warns ? warning : std::vector<std::string>{});
  }
}

TEST_F(DataFetcherTest, TheDataRateAlsoSizesTheGapOfAWholeDay) {
  // Requested as minutes, stored as seconds: "NULLALL" becomes a day of seconds.
  conn.execute("UPDATE DOZOZO.QZ_231_DYU_01 SET SAMPLERATE = 2");
  const auto t = DataFetcher::fetch_data(conn, "2024-03-02", "2024-03-02", "水管倾斜", "乙台", "分钟值", "预处理库",
                                         std::string(fetching::kAll), true, true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->num_rows(), 86400u);
  EXPECT_EQ(count_nan(t->column("OBSVALUE").f32()), 86400u);
}

TEST_F(DataFetcherTest, HourDayAndSecondData) {
  // Hours: text values are never unpacked, whatever the flag says.
  const auto hours = DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-02", "水管倾斜", "全部", "小时值", "预处理库",
                                             std::string(fetching::kAll), true, true);
  ASSERT_TRUE(hours);
  EXPECT_EQ(hours->num_rows(), 48u);
  EXPECT_EQ(count_nan(hours->column("OBSVALUE").f32()), 1u + 24);
  EXPECT_EQ(hours->time_index()[1] - hours->time_index()[0], Duration::hours(1));

  // Days: one sample per row, "NULLALL" a single missing value.
  const auto days = DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-03", "水管倾斜", "全部", "日值", "预处理库");
  ASSERT_TRUE(days);
  ASSERT_EQ(days->num_rows(), 3u);
  EXPECT_EQ(days->index_name(), "STARTDATE");
  const Column& obs = days->column("OBSVALUE");
  EXPECT_EQ(obs.number_at(0), 1.5);
  EXPECT_EQ(obs.number_at(1), 2.5);
  EXPECT_TRUE(std::isnan(obs.number_at(2)));

  // Seconds: a packed day of 86400 samples; the missing value becomes one missing sample.
  const auto seconds = DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-01", "水管倾斜", "全部", "秒值", "预处理库",
                                               std::string(fetching::kAll), true, true);
  ASSERT_TRUE(seconds);
  EXPECT_EQ(seconds->num_rows(), 86400u + 1);
  const auto& s = seconds->column("OBSVALUE").f32();
  EXPECT_EQ(count_nan(s), 1u);
  EXPECT_EQ(seconds->time_index().back() - seconds->time_index().front(), Duration::seconds(86399));

  // Without the flag packed values stay bytes: the line form hands them back as they are.
  const auto packed = DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-01", "水管倾斜", "全部", "秒值", "预处理库",
                                              std::string(fetching::kAll), false, false);
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->column("OBSVALUE").dtype(), DType::binary);
}

TEST_F(DataFetcherTest, RequestsThatCannotBecomeAQuery) {
  struct Case {
    std::string method, data_type, base_type;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"水管倾斜", "周值", "预处理库", {"ERROR 未选择数据类型!"}},
      {"水管倾斜", "分钟值", "RAW", {"ERROR 未选择数据库类型!"}},
      {"水管倾斜", "分钟值", "产品库", {"DEBUG 未找到匹配的表名!"}},
      {"不存在的方法", "分钟值", "预处理库", {"DEBUG 未找到匹配的表名!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + "/" + c.data_type + "/" + c.base_type);
    LogCapture log(journalkit::fetching_logger(), Level::DEBUG);
    EXPECT_FALSE(DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-02", c.method, "全部", c.data_type, c.base_type));
    std::vector<std::string> expected = {"DEBUG 开始获取数据..."};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    EXPECT_EQ(log.lines(), expected);
  }
}

TEST_F(DataFetcherTest, AQueryWithoutRowsGivesAnEmptyTable) {
  LogCapture log(journalkit::fetching_logger(), Level::DEBUG);
  const auto t = minute(conn, true, "甲台");
  ASSERT_TRUE(t);
  const auto none = DataFetcher::fetch_data(conn, "2025-01-01", "2025-01-31", "水管倾斜", "全部", "分钟值", "预处理库",
                                            std::string(fetching::kAll), true, true);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(none->column_names(),
            (std::vector<std::string>{"STATIONID", "POINTID", "ITEMID", "STARTDATE", "SAMPLERATE", "OBSVALUE"}));
  EXPECT_EQ(log.lines().back(), "DEBUG 查询结果为空!");
}

TEST_F(DataFetcherTest, BadPackedValuesNameTheirRow) {
  const std::string good = fetch_fixture::gzip("1 2 3");
  struct Case {
    std::string name, sql_value, message;
  };
  const Case cases[] = {
      {"not gzip", fetch_fixture::blob("plain bytes, not packed at all"), "not gzip data"},
      {"truncated", fetch_fixture::blob(good.substr(0, good.size() - 3)), "not gzip data"},
      {"not UTF-8", fetch_fixture::blob(fetch_fixture::gzip("1 2 \xff\xfe")), "not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::Connection db = fetch_fixture::database();
    db.execute("UPDATE DOZOZO.QZ_231_DYU_01 SET OBSVALUE = " + c.sql_value +
               " WHERE STATIONID = '12002' AND STARTDATE = julianday('2024-03-01')");
    try {
      minute(db, true);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_NE(what.find("station 12002, point 1, item 2311, start 2024-03-01 00:00:00"), std::string::npos) << what;
    }
  }
}

// `text` repeated `n` times, blank separated.
std::string repeated(std::string_view text, std::size_t n) {
  std::string out;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out += ' ';
    out += text;
  }
  return out;
}

TEST_F(DataFetcherTest, ARowHoldsAtMostOneDayOfSamples) {
  // Each value is small, but unpacked or filled it would hold far more than
  // its day: refused, naming the row, before the memory is taken.
  const std::string half_minute_day = repeated("0", 15000);  // 29999 bytes; a minute day takes 1440 × 32
  struct Case {
    std::string name, table, rate_name, rate, sql_value, message;
    bool packed;
  };
  const Case cases[] = {
      // 3000 whole-day gaps at second rate: 3000 × 86400 samples, about 1.3 GB of text.
      {"NULLALL x3000, seconds", "QZ_231_DYU_02", "秒值", "2",
       fetch_fixture::blob(fetch_fixture::gzip(repeated("NULLALL", 3000))),
       "more samples than one day of 86400 samples at 1 s", true},
      {"a gap and one sample more, minutes", "QZ_231_DYU_01", "分钟值", "1",
       fetch_fixture::blob(fetch_fixture::gzip("NULLALL 1")), "more samples than one day of 1440 samples at 60 s",
       true},
      {"a million samples in one minute row", "QZ_231_DYU_01", "分钟值", "1",
       fetch_fixture::blob(fetch_fixture::gzip(repeated("0", 1000000))),
       "longer than 46080 bytes, more than one day of 1440 samples at 60 s can take", true},
      {"two members, each within a day", "QZ_231_DYU_01", "分钟值", "1",
       fetch_fixture::blob(fetch_fixture::gzip(half_minute_day) + fetch_fixture::gzip(" " + half_minute_day)),
       "longer than 46080 bytes", true},
      // Plain texts are filled the same way: the data says seconds, so each gap is 86400 samples.
      {"NULLALL x3000 as text, seconds", "QZ_231_DYU_60", "小时值", "2",
       fetch_fixture::sql_text(repeated("NULLALL", 3000)), "more samples than one day of 86400 samples at 1 s", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces all of the one row it fetches.
    conn.execute("UPDATE DOZOZO." + c.table + " SET SAMPLERATE = " + c.rate + ", OBSVALUE = " + c.sql_value +
                 " WHERE STATIONID = '12001' AND ITEMID = '2311' AND STARTDATE = julianday('2024-03-01')");
    try {
      DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-01", "水管倾斜", "甲台", c.rate_name, "预处理库",
                              std::string("北南分量"), c.packed, true);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_NE(what.find("station 12001, point 1, item 2311, start 2024-03-01 00:00:00"), std::string::npos) << what;
    }
  }
}

TEST_F(DataFetcherTest, AFullDayOfTheLongestSamplesStillPasses) {
  // The longest shortest-form double, 86400 times: a legitimate second day at its widest.
  const std::string day = repeated("-2.2250738585072014e-308", 86400);
  conn.execute("UPDATE DOZOZO.QZ_231_DYU_02 SET OBSVALUE = " + fetch_fixture::blob(fetch_fixture::gzip(day)) +
               " WHERE ITEMID = '2311'");
  const auto lines = DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-01", "水管倾斜", "甲台", "秒值", "预处理库",
                                             std::string("北南分量"), true, false);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->num_rows(), 1u);
  EXPECT_EQ(lines->column("OBSVALUE").text_at(0), day);

  // A lone gap with blanks around it is still one day.
  conn.execute("UPDATE DOZOZO.QZ_231_DYU_01 SET OBSVALUE = " + fetch_fixture::blob(fetch_fixture::gzip(" NULLALL ")) +
               " WHERE STATIONID = '12001' AND ITEMID = '2311' AND STARTDATE = julianday('2024-03-01')");
  const auto gap = DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-01", "水管倾斜", "甲台", "分钟值", "预处理库",
                                           std::string("北南分量"), true, true);
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->num_rows(), 1440u);
  EXPECT_EQ(count_nan(gap->column("OBSVALUE").f32()), 1440u);
}

TEST_F(DataFetcherTest, ANameThatMatchesNothingIsNamed) {
  struct Case {
    std::string label;
    std::string station;
    fetching::NameOrNames item;
    std::string message;
  };
  const Case cases[] = {
      {"station", "无此台", std::string(fetching::kAll), "no station matches the name '无此台'"},
      {"item", "全部", std::string("无此项"), "no item matches the name '无此项'"},
      {"item list", "甲台", std::vector<std::string>{"无此项", "也无此项"},
       "no item matches any of the names '无此项', '也无此项'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      DataFetcher::fetch_data(conn, "2024-03-01", "2024-03-02", "水管倾斜", c.station, "分钟值", "预处理库", c.item,
                              true);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    try {
      DataFetcher::fetch_dialog(conn, "2024-03-01", "2024-03-02", "水管倾斜", c.station, c.item);
      ADD_FAILURE() << "no error";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(DataFetcherTest, PackedFlagOnPlainTextsIsATypeError) {
  conn.execute("UPDATE DOZOZO.QZ_231_DYU_01 SET OBSVALUE = '1 2 3'");
  EXPECT_THROW(minute(conn, true), TypeError);
}

TEST_F(DataFetcherTest, SeveralGzipMembersAndPaddingReadAsOneText) {
  const std::string two = fetch_fixture::gzip("1 2") + fetch_fixture::gzip(" 3 4") + std::string(4, '\0');
  conn.execute("UPDATE DOZOZO.QZ_231_DYU_01 SET OBSVALUE = " + fetch_fixture::blob(two) +
               " WHERE STATIONID = '12002' AND STARTDATE = julianday('2024-03-01')");
  const auto t = minute(conn, false, "乙台");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->column("OBSVALUE").text_at(0), "1 2 3 4");
}

TEST_F(DataFetcherTest, ManyRowsUnpackInOrderAndTheFirstBadRowIsNamed) {
  // Enough rows to be shared among threads; a whole-day gap among them.
  constexpr int kDays = 200;
  std::string sql;
  for (int d = 0; d < kDays; ++d) {
    const std::string day = format_timestamp(parse_timestamp("2023-01-01") + Duration::days(d), "%Y-%m-%d");
    sql += fetch_fixture::row("QZ_231_DYU_01", "12001", "1", "2311", day, "1",
                              fetch_fixture::blob(fetch_fixture::gzip(d == 150 ? "NULLALL" : std::to_string(d))));
  }
  conn.execute(sql);
  const auto fetch = [&](const db::Connection& db) {
    return DataFetcher::fetch_data(db, "2023-01-01", "2023-12-31", "水管倾斜", "甲台", "分钟值", "预处理库",
                                   std::string(fetching::kAll), true, false);
  };
  const auto t = fetch(conn);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->num_rows(), static_cast<std::size_t>(kDays));
  const StringColumn& values = t->column("OBSVALUE").strings();
  for (int d = 0; d < kDays; ++d) {
    if (d != 150) {
      EXPECT_EQ(*values.get(static_cast<std::size_t>(d)), std::to_string(d));
    }
  }
  EXPECT_EQ(values.get(150)->size(), 1440u * 5 - 1);

  for (const char* day : {"2023-06-01", "2023-03-01"}) {
    conn.execute(std::string("UPDATE DOZOZO.QZ_231_DYU_01 SET OBSVALUE = X'00' WHERE STARTDATE = julianday('") + day +
                 "')");
  }
  try {
    fetch(conn);
    ADD_FAILURE() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("start 2023-03-01 00:00:00"), std::string::npos) << e.what();
  }
}

TEST_F(DataFetcherTest, AbsentConnectionIsAClearError) {
  const std::optional<db::Connection> none;
  try {
    DataFetcher::fetch_data(none, "2024-03-01", "2024-03-02", "水管倾斜", "全部", "分钟值", "预处理库");
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("no database connection"), std::string::npos);
  }
  EXPECT_THROW(DataFetcher::fetch_dialog(none, "2024-03-01", "2024-03-02"), DatabaseError);
}

// --- event logs ---------------------------------------------------------------

TEST_F(DataFetcherTest, DialogReadsOneEventTypeFromTheLogTables) {
  const auto t = DataFetcher::fetch_dialog(conn, "2024-03-01", "2024-03-02");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->column_names(),
            (std::vector<std::string>{"stationid", "pointid", "itemid", "startdate", "enddate", "evtid", "evtdesc"}));
  // Type 313 only, the development table never read, the 5 March row out of range.
  EXPECT_EQ(texts(t->column("evtdesc")), (std::vector<std::string>{"标定", "标定", "洗井"}));

  const auto narrowed = DataFetcher::fetch_dialog(conn, "2024-03-01", "2024-03-31", "水管倾斜", "乙台");
  ASSERT_TRUE(narrowed);
  EXPECT_EQ(texts(narrowed->column("stationid")), (std::vector<std::string>{"12002", "12002"}));

  const auto power = DataFetcher::fetch_dialog(conn, "2024-03-01", "2024-03-31", "水管倾斜", "全部", "全部", "314");
  ASSERT_TRUE(power);
  EXPECT_EQ(texts(power->column("evtdesc")), (std::vector<std::string>{"断电"}));

  const auto backwards = DataFetcher::fetch_dialog(conn, "2024-03-02", "2024-03-01");
  ASSERT_TRUE(backwards);
  EXPECT_TRUE(backwards->empty());
}

TEST_F(DataFetcherTest, DialogWithoutLogTables) {
  LogCapture log(journalkit::fetching_logger());
  EXPECT_FALSE(DataFetcher::fetch_dialog(conn, "2024-03-01", "2024-03-02", "不存在的方法"));
  EXPECT_FALSE(DataFetcher::fetch_dialog(conn, "2024-03-01", "2024-03-02", "直流单装置地电阻率"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARNING 未找到匹配的表名!", "WARNING 未找到匹配的表名!"}));
}

TEST_F(DataFetcherTest, DialogDefaultsAreTheLoadDayAndTheDayBefore) {
  const Timestamp loaded = fetching::library_load_time();
  EXPECT_EQ(loaded, fetching::library_load_time());  // taken once
  for (int days_back : {0, 1, 2}) {
    const Timestamp at = loaded.floor_day() - Duration::days(days_back) + Duration::hours(12);
    conn.execute("INSERT INTO DOZOZO.QZ_411_DLG VALUES ('37005H', '1', '4112', :at, :at, 313, :what)",
                 {{"at", at}, {"what", "back " + std::to_string(days_back)}});
  }
  const auto t = fetching::fetching_dialog(conn);
  ASSERT_TRUE(t);
  EXPECT_EQ(texts(t->column("evtdesc")), (std::vector<std::string>{"back 0", "back 1"}));
}

// --- RODA export ----------------------------------------------------------------

class RodaHookTest : public DataFetcherTest {
protected:
  void SetUp() override { fetching::refresh_metadata_cache(conn); }

  static std::string meta(const columnar::ArrowTable& t, std::string_view key) {
    for (const auto& [k, v] : t.metadata()) {
      if (k == key) return v;
    }
    return "<absent>";
  }
};

TEST_F(RodaHookTest, RecordsOfTheStationsAndItemsOfTheTable) {
  auto t = minute(conn, true);
  ASSERT_TRUE(t);
  // A station the network does not list simply has no record.
  t->column("STATIONID").strings().replace_all("12002", "99999");
  const auto roda = DataFetcher::to_roda(conn, t, 60);
  ASSERT_TRUE(roda);
  EXPECT_EQ(roda->num_rows(), static_cast<std::int64_t>(t->num_rows()));
  EXPECT_EQ(meta(*roda, "format_name"), "RODA");
  EXPECT_EQ(meta(*roda, "station_info"), Json::list({Json::object({{"STATIONID", "12001"},
                                                                   {"STATIONNAME", "甲台"},
                                                                   {"LONGITUDE", 118.25},
                                                                   {"OPENED", "2009-06-01T08:30:00"}})})
                                             .dump());
  EXPECT_EQ(meta(*roda, "item_info"),
            Json::list({Json::object({{"ITEMID", "2311"}, {"ITEMNAME", "北南分量"}, {"UNIT", "ms"}}),
                        Json::object({{"ITEMID", "2312"}, {"ITEMNAME", "东西分量"}, {"UNIT", "ms"}})})
                .dump());
  EXPECT_EQ(meta(*roda, "sampling_rate"), "60");
  EXPECT_TRUE(std::regex_match(meta(*roda, "export_time"), std::regex(R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?")")))
      << meta(*roda, "export_time");
}

TEST_F(RodaHookTest, ExportWritesParquetOrSaysWhyNot) {
  const fs::path dir = fs::temp_directory_path() / ("tessera-roda-hook-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "minute.parquet";
  {
    LogCapture log(journalkit::fetching_logger());
    DataFetcher::export_roda(conn, std::optional<Table>(), file, 60);
    DataFetcher::export_roda(conn, Table(), file, 60);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"ERROR 导出失败：无法生成 RODA Table", "ERROR 导出失败：无法生成 RODA Table"}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(DataFetcher::to_roda(conn, Table(), 60));
  }
  LogCapture log(journalkit::fetching_logger());
  DataFetcher::export_roda(conn, minute(conn, true), file, 60);
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "PAR1");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO 数据已自动关联元数据并导出至: " + file.string()}));
  fs::remove_all(dir);
}

}  // namespace
