// One panel's title, unit label, ticks, inversion and x label, and saving a figure.

#include <array>
#include <string>
#include <utility>

#include "plotter_steps.hpp"
#include "tessera/chartaid.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartwork::detail {

namespace {

/// Unit codes of the network whose labels need math text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kUnitLabels{{
    {"ms", "$ 10^{-3} $角秒"},
    {"10-10", "应变/$ 10^{-10} $"},
    {"10-9", "应变/$ 10^{-9} $"},
}};

}  // namespace

// Only an exact code match is translated. Other units, such as "mm", are returned unchanged.
std::string unit_label(std::string_view unit) {
  for (const auto& [code, label] : kUnitLabels) {
    if (unit == code) return std::string(label);
  }
  return std::string(unit);
}

void _setup_axis(figure::Axes& ax, const std::string& title, const std::optional<std::string>& unit,
                 const std::optional<std::vector<double>>& y_ticks, bool invert_y, const std::string& xlabel) {
  ax.set_title(title, chartaid::font_title());
  // An absent or empty unit leaves the y axis without a label.
  if (unit && !unit->empty()) ax.set_ylabel(unit_label(*unit), chartaid::font_unit());
  // An absent or empty tick list leaves the ticks to the axes' own choice.
  if (y_ticks && !y_ticks->empty()) ax.set_yticks(*y_ticks);
  if (invert_y) ax.invert_yaxis();
  ax.set_xlabel(xlabel, chartaid::font_xlabel());
}

void _save_figure(const figure::Figure& fig, const std::string& filename, const std::string& format, double dpi) {
  // The folder is checked before every save, so saving works even when no earlier call created it.
  chartaid::create_figures_folder();
  const std::string name = filename + "." + format;
  // Example: filename "a" and format "png" save to kFiguresPrefix + "a.png". The log names only
  // "a.png".
  fig.savefig(std::string(kFiguresPrefix) + name, {.dpi = dpi, .bbox_inches = "tight"});
  journalkit::plotting_logger().info("Figure " + name + " has been saved to current folder.");
}

}  // namespace tessera::chartwork::detail
