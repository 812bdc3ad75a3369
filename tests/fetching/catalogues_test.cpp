#include <gtest/gtest.h>

#include "tessera/fetching.hpp"

namespace tf = tessera::fetching;
using tf::DatabaseType;
using tf::RateConfig;
using tf::SampleRateType;

TEST(DatabaseType, MapsKindNamesOnly) {
  EXPECT_EQ(DatabaseType::get_id("原始库"), "DYS");
  EXPECT_EQ(DatabaseType::get_id("预处理库"), "DYU");
  EXPECT_EQ(DatabaseType::get_id("产品库"), "CP");
  for (const char* other : {"RAW", "全部", "", " 原始库", "原始"}) {
    EXPECT_EQ(DatabaseType::get_id(other), std::nullopt) << other;
  }
}

TEST(SampleRateType, GetConfigByNameAndAlias) {
  struct Case {
    const char* name;
    RateConfig expected;
  };
  const Case cases[] = {
      {"秒钟值", {"02", 1, 86400}}, {"秒值", {"02", 1, 86400}},   {"分钟值", {"01", 60, 1440}},
      {"分值", {"01", 60, 1440}},   {"小时值", {"60", 3600, 24}}, {"整点值", {"60", 3600, 24}},
      {"日均值", {"90", 86400, 1}}, {"日值", {"90", 86400, 1}},
  };
  for (const auto& c : cases) {
    auto got = SampleRateType::get_config(c.name);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

TEST(SampleRateType, GetConfigRejectsEverythingElse) {
  // Member names, a rate name missing its last character, padding, empty.
  for (const char* name : {"MINUTE", "分钟", "分钟值 ", "", "全部", "minute"}) {
    EXPECT_EQ(SampleRateType::get_config(name), std::nullopt) << name;
  }
}

TEST(SampleRateType, ReturnedEntriesAreCopies) {
  auto first = SampleRateType::get_config("分钟值");
  ASSERT_TRUE(first);
  first->rate = 7;
  first->id = "xx";
  EXPECT_EQ(SampleRateType::get_config("分钟值")->rate, 60);
  EXPECT_EQ(SampleRateType::get_config("分钟值")->id, "01");
  auto aliases = SampleRateType::aliases();
  aliases.clear();
  EXPECT_EQ(SampleRateType::aliases().size(), 4u);
}

TEST(SampleRateType, GetRateById) {
  EXPECT_EQ(SampleRateType::get_rate_by_id("02"), 1);
  EXPECT_EQ(SampleRateType::get_rate_by_id("01"), 60);
  EXPECT_EQ(SampleRateType::get_rate_by_id("60"), 3600);
  EXPECT_EQ(SampleRateType::get_rate_by_id("90"), 86400);
  EXPECT_EQ(SampleRateType::get_rate_by_id(90), 86400);
  EXPECT_EQ(SampleRateType::get_rate_by_id(60L), 3600);
  // The identifier needs its leading zero; real numbers read as "90.0".
  EXPECT_EQ(SampleRateType::get_rate_by_id(1), std::nullopt);
  EXPECT_EQ(SampleRateType::get_rate_by_id("1"), std::nullopt);
  EXPECT_EQ(SampleRateType::get_rate_by_id(90.0), std::nullopt);
  EXPECT_EQ(SampleRateType::get_rate_by_id(" 01"), std::nullopt);
}

TEST(Disciplines, Catalogue) {
  const auto all = tf::disciplines();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(tf::discipline_start_char("形变"), "2");
  EXPECT_EQ(tf::discipline_start_char("电磁"), "3");
  EXPECT_EQ(tf::discipline_start_char("流体"), "4");
  EXPECT_EQ(tf::discipline_start_char("全部"), std::nullopt);
  EXPECT_EQ(tf::discipline_start_char("形"), std::nullopt);
}
