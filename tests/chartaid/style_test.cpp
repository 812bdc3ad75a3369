/*
 * Checks the plotting style that the chartaid module puts into the global style table on its first
 * use, the font tables it hands out, and how create_figures_folder logs and creates the folder.
 * The style tests read and write the process-wide rc_params table. The first test therefore puts
 * font.size back to 12.0 after changing it, so that later tests still see the installed value. The
 * folder tests run inside a ScratchDirectory fixture and capture the plotting logger to compare
 * exact "LEVEL message" lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.hpp"
#include "scratch_directory.hpp"  // tests/support
#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/figure.hpp"

namespace chartaid = tessera::chartaid;
namespace fs = std::filesystem;
using tessera::figure::FontProperties;
using tessera::figure::StyleValue;
using tessera_test::LogCapture;

namespace {

// Turns a literal into std::string, so the expected StyleValue and FontProperties entries are
// built from strings and not from raw character pointers.
std::string text(const char* s) { return s; }

using FiguresFolder = tessera_test::ScratchDirectory;

}  // namespace

TEST(ChartaidStyle, FirstUseSetsExactlyTheDocumentedEntriesOnce) {
  // There are twelve expected entries, and they are looked up by key, so their order here does not
  // matter. Any key missing from this list is compared against the engine defaults below.
  const std::vector<std::pair<std::string, StyleValue>> expected = {
      {"axes.unicode_minus", false},
      {"axes.spines.top", false},
      {"svg.fonttype", text("none")},
      {"axes.spines.right", false},
      {"xtick.direction", text("out")},
      {"ytick.direction", text("out")},
      {"font.family", text("serif")},
      {"font.serif", std::vector<std::string>{"STSong", "SimSun", "DengXian", "Times New Roman", "serif"}},
      {"font.size", 12.0},
      {"mathtext.fontset", text("stix")},
      {"pdf.fonttype", 42.0},
      {"axes.xmargin", 0.01},
  };
  (void)chartaid::get_freq_str(tessera::Duration::seconds(1));  // any function of the module installs it

  // rc is a reference to the global table, so the writes through it further down are seen by every
  // later test in the process.
  auto& rc = tessera::figure::rc_params();
  for (const auto& [key, value] : expected) EXPECT_EQ(rc.get(key), value) << key;
  // Every other key keeps the engine's default.
  const tessera::figure::StyleTable defaults;
  // A freshly built StyleTable holds the engine defaults. Any of its keys that is not in expected
  // must be unchanged in rc, which catches extra entries set by the module.
  for (const auto& entry : defaults.entries()) {
    const auto& key = entry.first;  // not a structured binding: clang 14 cannot capture those
    const auto& value = entry.second;
    const bool ours = std::any_of(expected.begin(), expected.end(), [&](const auto& e) { return e.first == key; });
    if (!ours) {
      EXPECT_EQ(rc.get(key), value) << key;
    }
  }

  // Installed once: a caller's later change survives further use of the module.
  rc.set("font.size", 10.0);
  // Both calls use the module after the change. If either one installed the style again, font.size
  // would be back at 12.0.
  chartaid::ensure_style();
  (void)chartaid::font_title();
  EXPECT_EQ(rc.get("font.size"), StyleValue(10.0));
  // Restores the installed size, because the label check in the next test expects 12.0.
  rc.set("font.size", 12.0);
}

TEST(ChartaidStyle, NewFiguresAreDrawnInTheStyle) {
  // Called directly so this test also holds when it runs alone, before any other test has
  // installed the style.
  chartaid::ensure_style();
  auto [f, axes] = tessera::figure::subplots(1);
  tessera::figure::Axes& ax = *axes[0];
  EXPECT_FALSE(ax.spine("top").visible);
  EXPECT_FALSE(ax.spine("right").visible);
  EXPECT_TRUE(ax.spine("left").visible);
  EXPECT_EQ(ax.xaxis().tick_direction, "out");
  EXPECT_EQ(ax.yaxis().tick_direction, "out");

  // The x data spans 0 to 100. With axes.xmargin 0.01 the padding is 0.01 × 100 = 1 on each side,
  // which gives limits of -1 and 101.
  ax.plot({0.0, 100.0}, {-5.0, 5.0});
  const auto [x0, x1] = ax.get_xlim();
  EXPECT_NEAR(x0, -1.0, 1e-9);  // 1 % of the data range on either side
  EXPECT_NEAR(x1, 101.0, 1e-9);

  ax.set_xlabel("x");
  // Size and family come from font.size and font.family, and the label holds the single family
  // name serif.
  EXPECT_EQ(ax.xaxis().label().props.size, 12.0);
  EXPECT_EQ(ax.xaxis().label().props.family, std::vector<std::string>{"serif"});

  // Because y runs from -5 to 5, some major tick labels must be negative. Since axes.unicode_minus
  // is false, none may contain U+2212. The flag stops the loop from passing when it never saw a
  // negative label.
  bool negative = false;
  for (const auto& tick : ax.yaxis().major_ticks()) {
    EXPECT_EQ(tick.label.find("\u2212"), std::string::npos) << tick.label;
    negative = negative || tick.label.starts_with("-");
  }
  EXPECT_TRUE(negative) << "no negative tick label to look at";
}

TEST(ChartaidStyle, FontTablesHoldExactlyTheirKeysInOrder) {
  const std::pair<const FontProperties&, FontProperties> cases[] = {
      {chartaid::font_title(),
       {{"family", text("STSong")}, {"color", text("black")}, {"weight", text("normal")}, {"size", 11.0}}},
      {chartaid::font_xlabel(), {{"family", text("STSong")}, {"weight", text("normal")}, {"size", 11.0}}},
      {chartaid::font_unit(), {{"family", text("STSong")}, {"weight", text("normal")}, {"size", 11.0}}},
      {chartaid::font_suptitle(),
       {{"family", text("SimHei")}, {"color", text("black")}, {"weight", text("normal")}, {"size", 16.0}}},
      {chartaid::legend_font(), {{"family", text("STSong")}, {"size", 9.0}}},
  };
  // Comparing entries() checks both the keys and their order. keys().front() names the failing
  // case, and every expected table starts with family.
  for (const auto& [got, want] : cases) EXPECT_EQ(got.entries(), want.entries()) << want.keys().front();
  // Shared: every call hands out the same table.
  EXPECT_EQ(&chartaid::legend_font(), &chartaid::legend_font());
}

// The working-directory line is logged on each call, but the creation line only when the folder
// was actually made. So the second call adds just one more working-directory line.
TEST_F(FiguresFolder, CreatedOnceAndLoggedOnEachCall) {
  LogCapture log(tessera::journalkit::plotting_logger());
  chartaid::create_figures_folder();
  chartaid::create_figures_folder();
  const std::string cwd_line = "INFO Current working directory: " + fs::current_path().string();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{cwd_line, "INFO Created figures folder", cwd_line}));
  EXPECT_TRUE(fs::is_directory(dir_ / "figures"));
}

TEST_F(FiguresFolder, AnExistingEntryNamedFiguresIsLeftAlone) {
  { std::ofstream(dir_ / "figures") << "not a folder"; }
  // "other" is a symlink to a target that does not exist. It is renamed to "figures" further down.
  fs::create_symlink(dir_ / "nowhere", dir_ / "other");
  LogCapture log(tessera::journalkit::plotting_logger());
  chartaid::create_figures_folder();
  EXPECT_TRUE(fs::is_regular_file(dir_ / "figures"));
  // Only the working-directory line appears: an entry named figures already exists, so nothing is
  // created and no creation message is logged.
  EXPECT_EQ(log.lines().size(), 1u);

  // A dangling link is an entry too: nothing is made through it.
  fs::remove(dir_ / "figures");
  // Renaming moves the link itself, so figures becomes a dangling link.
  fs::rename(dir_ / "other", dir_ / "figures");
  chartaid::create_figures_folder();
  EXPECT_TRUE(fs::is_symlink(dir_ / "figures"));
  // The link target must still be absent, which shows that no folder was made through the link.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  // The second call adds one working-directory line, which makes two in total.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(FiguresFolder, FolderThatCannotBeMadeRaisesWithoutTheCreatedMessage) {
  // /proc refuses new entries even to root.
  fs::current_path("/proc");
  LogCapture log(tessera::journalkit::plotting_logger());
  EXPECT_THROW(chartaid::create_figures_folder(), tessera::OSError);
  // The working-directory line is written before the attempt. The creation message does not appear
  // because creation threw.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO Current working directory: /proc"});
}
