// Construction of the plotter, the statistics style, and the entry point that
// picks a figure family by a word.

#include <cctype>
#include <string>
#include <utility>

#include "tessera/chartaid.hpp"
#include "tessera/chartwork.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/fetching.hpp"
#include "tessera/journalkit.hpp"

namespace tessera::chartwork {

namespace {

StatsStyle style_of(const PlotterOptions& o) {
  // Positional, so this order must follow the order of StatsStyle's members.
  return {o.mean_color, o.std_color, o.mean_linestyle, o.std_linestyle,
          o.mean_alpha, o.std_alpha, o.mean_linewidth, o.std_linewidth};
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps tolower defined for bytes above 127; only ASCII letters
  // change.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

/// Sets one entry of `style`; false when `name` is not an entry.
bool set_entry(StatsStyle& style, std::string_view name, const figure::OptionValue& value) {
  // Text entries accept only a string value.
  const auto text = [&](std::string& field) {
    const auto* v = std::get_if<std::string>(&value);
    if (v == nullptr) throw TypeError("statistics style '" + std::string(name) + "' takes a text");
    field = *v;
  };
  // Number entries accept only a double.
  const auto number = [&](double& field) {
    const auto* v = std::get_if<double>(&value);
    if (v == nullptr) throw TypeError("statistics style '" + std::string(name) + "' takes a number");
    field = *v;
  };
  // An unknown name returns false instead of throwing; a known name with the wrong kind throws
  // from the lambdas above.
  if (name == "mean_color") text(style.mean_color);
  else if (name == "std_color")
    text(style.std_color);
  else if (name == "mean_linestyle")
    text(style.mean_linestyle);
  else if (name == "std_linestyle")
    text(style.std_linestyle);
  else if (name == "mean_alpha")
    number(style.mean_alpha);
  else if (name == "std_alpha")
    number(style.std_alpha);
  else if (name == "mean_linewidth")
    number(style.mean_linewidth);
  else if (name == "std_linewidth")
    number(style.std_linewidth);
  else
    return false;
  return true;
}

}  // namespace

// metadata_ is read through conn_ after the move, which requires conn_ to be declared before
// metadata_.
TSPlotter::TSPlotter(std::optional<db::Connection> conn, const PlotterOptions& options)
    : conn_(std::move(conn)),
      metadata_(fetching::timeseries_info(conn_, options.metadata_dir, options.refresh_metadata)),
      stats_style_(style_of(options)) {
  chartaid::ensure_style();
}

// Builds from metadata already in hand, with no connection.
TSPlotter::TSPlotter(metadata_cache::TimeseriesInfo metadata, const StatsStyle& style)
    : metadata_(std::move(metadata)), stats_style_(style) {
  chartaid::ensure_style();
}

void TSPlotter::set_stats_style(const figure::DrawOptions& options) {
  // Unknown names are only warned about. A wrong kind throws part way through, and the entries
  // before it stay changed.
  for (const auto& [name, value] : options.entries()) {
    if (!set_entry(stats_style_, name, value)) {
      journalkit::plotting_logger().warning("未知的统计线样式参数: " + name);
    }
  }
}

std::optional<PlotResult> TSPlotter::plot(const Table& ts, std::string_view groupby, std::string_view prefix,
                                          std::string_view fig_label, std::string_view xlabel,
                                          const NamedOptions& options) {
  // The family word is matched without regard to case, so "Item" and "STATION" both work.
  const std::string family = lower(groupby);
  // prefix, fig_label and xlabel are set before the named options, so a named option with one of
  // those names overrides them.
  const auto common = [&](auto& o) {
    o.prefix = prefix;
    o.fig_label = fig_label;
    o.xlabel = xlabel;
    apply_named_options(o, options);
  };
  if (family == "item") {
    ItemsOptions o;
    common(o);
    return plot_by_items(ts, o);
  }
  if (family == "station") {
    StationsOptions o;
    common(o);
    return plot_by_stations(ts, o);
  }
  // An unknown family is logged and gives nullopt instead of throwing.
  journalkit::plotting_logger().error("不支持的分组方式: " + std::string(groupby));
  return std::nullopt;
}

}  // namespace tessera::chartwork
