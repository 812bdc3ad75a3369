// The legend of an axes as data: one entry per labelled artist, in drawing
// order, with the look of its artist.

#include <algorithm>
#include <cmath>

#include "axes_impl.hpp"
#include "figure_impl.hpp"
#include "legend_places.hpp"
#include "tessera/core/errors.hpp"
#include "text_props.hpp"

namespace tessera::figure {

using namespace detail;

namespace {

// Empty labels and labels starting with an underscore are left out: "_hidden" is skipped, "data"
// is kept.
bool labelled(const std::string& label) { return !label.empty() && label[0] != '_'; }

// The entry of the artist at `kind`, `i`, or none for an artist without a label.
std::optional<LegendEntry> entry_of(const AxesImpl& m, ArtistKind kind, std::size_t i) {
  LegendEntry e;
  switch (kind) {
    case kLine: {
      const Line2D& l = m.lines_[i];
      if (!labelled(l.label)) return std::nullopt;
      return LegendEntry{
          LegendEntry::Kind::Line, l.label, l.color, l.linewidth, l.linestyle, l.marker, l.markersize, l.alpha};
    }
    case kCollection: {
      const PathCollection& c = m.collections_[i];
      if (!labelled(c.label)) return std::nullopt;
      e.kind = LegendEntry::Kind::Markers;
      e.label = c.label;
      e.color = c.facecolor;
      e.marker = c.marker;
      // Scatter sizes are areas, so the entry's marker size is the square root of the first size:
      // an area of 36 gives 6.
      e.markersize = std::sqrt(c.sizes.empty() ? defaults::kScatterArea : c.sizes.front());
      e.alpha = c.alpha;
      return e;
    }
    case kStem: {
      const StemContainer& s = m.stems_[i];
      if (!labelled(s.label)) return std::nullopt;
      // A stem shows as a line in its stem colour and style, with the marker of its marker line
      // and no alpha.
      return LegendEntry{LegendEntry::Kind::Line, s.label,          s.stem_color,
                         s.stem_linewidth,        s.stem_linestyle, s.markerline.marker,
                         s.markerline.markersize, std::nullopt};
    }
    case kBar:
    case kFill: {
      // Bars and fills both become patch entries; kind picks which list the label, colour and
      // alpha come from.
      const std::string& label = kind == kBar ? m.bars_[i].label : m.fills_[i].label;
      if (!labelled(label)) return std::nullopt;
      e.kind = LegendEntry::Kind::Patch;
      e.label = label;
      e.color = kind == kBar ? m.bars_[i].facecolor : m.fills_[i].facecolor;
      e.alpha = kind == kBar ? m.bars_[i].alpha : m.fills_[i].alpha;
      return e;
    }
    // Text and annotations never get an entry.
    case kText:
    case kAnnotation: break;
  }
  return std::nullopt;
}

}  // namespace

// Builds a new Legend on every call and replaces any earlier one. Text size comes from
// legend.fontsize, then the prop font, then an explicit fontsize, with the last one given winning,
// and the title copies that look. Entries follow draw_order_, so they appear in the order the
// artists were added, across all kinds.
Legend& Axes::legend(const LegendOptions& opts) {
  AxesImpl& m = impl(*this);
  const StyleTable& st = m.figure_->style_;
  if (!is_legend_place(opts.loc)) throw ValueError("'" + opts.loc + "' is not a valid value for loc");
  Legend lg;
  lg.title = opts.title;
  lg.loc = opts.loc;
  lg.text_props = default_text_props(st);
  lg.text_props.size = style_size(st, "legend.fontsize");
  apply_font(lg.text_props, opts.prop, st);
  if (opts.fontsize) lg.text_props.size = *opts.fontsize;
  lg.title_props = lg.text_props;
  lg.framealpha = opts.framealpha.value_or(st.get_number("legend.framealpha"));
  lg.frameon = opts.frameon.value_or(st.get_bool("legend.frameon"));
  lg.fancybox = st.get_bool("legend.fancybox");
  lg.edgecolor = to_rgba(st.get_text("legend.edgecolor"));
  lg.facecolor = to_rgba(st.get_text("legend.facecolor"));
  // ncol is at least 1, so 0 or -2 become 1.
  lg.ncol = std::max(1, opts.ncol);
  for (const auto& [kind, i] : m.draw_order_)
    if (auto e = entry_of(m, kind, i)) lg.entries.push_back(std::move(*e));
  m.legend_ = std::move(lg);
  return *m.legend_;
}

}  // namespace tessera::figure
