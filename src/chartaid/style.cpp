// The process-wide figure style, the font descriptions and the figures folder.

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tessera/chartaid.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartaid {

namespace {

using figure::FontProperties;
using figure::StyleValue;

// These constants are shared between the rc font list and every FontProperties below. Changing one
// changes both.
constexpr std::string_view kSerifFont = "STSong";
constexpr std::string_view kSansFont = "SimHei";
constexpr double kLabelFontSize = 11;
constexpr double kSuptitleFontSize = 16;
constexpr double kLegendFontSize = 9;

// Runs once; a throw leaves the static uninitialised, so the next call tries again.
bool install_style() {
  // rc_params is process-wide, so every figure made after ensure_style sees these settings.
  auto& rc = figure::rc_params();
  rc.set("axes.unicode_minus", false);
  rc.set("axes.spines.top", false);
  rc.set("svg.fonttype", std::string("none"));
  rc.set("axes.spines.right", false);
  rc.set("xtick.direction", std::string("out"));
  rc.set("ytick.direction", std::string("out"));
  rc.set("font.family", std::string("serif"));
  // The serif family is given as a list headed by kSerifFont, the same family the title, label,
  // unit and legend fonts name.
  rc.set("font.serif",
         std::vector<std::string>{std::string(kSerifFont), "SimSun", "DengXian", "Times New Roman", "serif"});
  rc.set("font.size", 12.0);
  rc.set("mathtext.fontset", std::string("stix"));
  rc.set("pdf.fonttype", 42.0);
  rc.set("axes.xmargin", 0.01);
  return true;
}

// Each font getter installs the style first, so asking for a font alone is enough to configure
// plotting.
const FontProperties& make_font(const FontProperties& font) {
  ensure_style();
  return font;
}

}  // namespace

// The static is initialised once per process, and C++ makes that initialisation thread-safe, so
// concurrent first calls install the style only once.
void ensure_style() { [[maybe_unused]] static const bool installed = install_style(); }

const FontProperties& font_title() {
  // Built on the first call and kept for the life of the process, so callers may hold the returned
  // reference.
  static const FontProperties font{{"family", std::string(kSerifFont)},
                                   {"color", std::string("black")},
                                   {"weight", std::string("normal")},
                                   {"size", kLabelFontSize}};
  return make_font(font);
}

const FontProperties& font_xlabel() {
  static const FontProperties font{
      {"family", std::string(kSerifFont)}, {"weight", std::string("normal")}, {"size", kLabelFontSize}};
  return make_font(font);
}

const FontProperties& font_unit() {
  static const FontProperties font{
      {"family", std::string(kSerifFont)}, {"weight", std::string("normal")}, {"size", kLabelFontSize}};
  return make_font(font);
}

const FontProperties& font_suptitle() {
  static const FontProperties font{{"family", std::string(kSansFont)},
                                   {"color", std::string("black")},
                                   {"weight", std::string("normal")},
                                   {"size", kSuptitleFontSize}};
  return make_font(font);
}

const FontProperties& legend_font() {
  static const FontProperties font{{"family", std::string(kSerifFont)}, {"size", kLegendFontSize}};
  return make_font(font);
}

void create_figures_folder() {
  ensure_style();
  auto& logger = journalkit::plotting_logger();
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  // Failure to read the working directory is reported with "." as the path.
  if (ec) throw_os_error("cannot read the current working directory", ec.value(), ".");
  logger.info("Current working directory: " + cwd.string());

  const std::filesystem::path folder(kFiguresFolder);
  // Any entry counts, even a dangling link: it is not ours to replace.
  const auto status = std::filesystem::symlink_status(folder, ec);
  // symlink_status does not follow links. Any existing entry, even a plain file, ends the call
  // without creating anything. A failed inspection reports a type other than not_found, enters
  // this branch and throws.
  if (status.type() != std::filesystem::file_type::not_found) {
    if (ec) throw_os_error("cannot inspect the figures folder", ec.value(), cwd / folder);
    return;
  }
  // Only the last path component is created. A missing parent makes this fail and throw.
  std::filesystem::create_directory(folder, ec);
  if (ec) throw_os_error("cannot create the figures folder", ec.value(), cwd / folder);
  logger.info("Created figures folder");
}

}  // namespace tessera::chartaid
