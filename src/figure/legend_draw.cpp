// Legends: the box of entries, its place in the axes ("best" takes the
// place covering the fewest data points) and its drawing.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "legend_places.hpp"
#include "markers.hpp"
#include "paint.hpp"
#include "renderer.hpp"

namespace tessera::figure::detail {

namespace {

// Legend geometry in units of its font size.
constexpr double kBorderPad = 0.4;     // inside the frame
// Row spacing is both the vertical gap between entry rows and the gap between the title and the
// first row; like every constant here except the frame width, it is multiplied by the legend's
// font size.
constexpr double kRowSpacing = 0.5;    // between rows, and below the title
constexpr double kHandleLength = 2.0;  // the line or patch sample
constexpr double kHandleHeight = 0.7;
constexpr double kHandleTextPad = 0.8;  // between sample and label
constexpr double kAxesPad = 0.5;        // between frame and axes edge
constexpr double kColumnSpacing = 2.0;
constexpr double kCornerRadius = 0.2;    // of a fancy box
constexpr double kFrameLineWidth = 1.0;  // points
// "best" samples at most this many points of a long artist.
constexpr std::size_t kBestSamples = 2000;
// What a horizontal line across the axes counts as in "best".
constexpr std::size_t kAxhlineWeight = 50;

// Radius is clamped to half the width and half the height, so w=10, h=4, r=3 draws with r=2; a
// radius of zero or less gives a plain rectangle.
void rounded_rect(Path& p, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    p.rect(x, y, w, h);
    return;
  }
  // Each quarter circle is approximated by six chords, i.e. seven points including both ends; the
  // line_to from one arc's last point to the next arc's first draws a straight edge.
  const int seg = 6;
  // Quarter circles, clockwise on screen (y grows downwards).
  auto arc = [&](double cx, double cy, double a0) {
    for (int i = 0; i <= seg; ++i) {
      const double a = (a0 - 90.0 * i / seg) * std::numbers::pi / 180.0;
      p.line_to(cx + r * std::cos(a), cy - r * std::sin(a));
    }
  };
  // Starts on the top edge just right of the top-left corner, then goes top-right, bottom-right,
  // bottom-left, top-left and closes back to the start.
  p.move_to(x + r, y);
  arc(x + w - r, y + r, 90);
  arc(x + w - r, y + h - r, 0);
  arc(x + r, y + h - r, -90);
  arc(x + r, y + r, -180);
  p.close();
}

}  // namespace

// Counts data points inside a canvas rectangle for "best" placement. Long series are sampled with
// a stride, and each hit counts stride times: n=10000 gives stride 5, 2000 tests, and each hit
// adds 5.
std::size_t Renderer::points_inside(const Axes& ax, double x0, double y0, double x1, double y1) const {
  std::size_t count = 0;
  auto test = [&](const std::vector<double>& xs, const std::vector<double>& ys) {
    const std::size_t n = std::min(xs.size(), ys.size());
    const std::size_t stride = std::max<std::size_t>(1, n / kBestSamples);
    for (std::size_t i = 0; i < n; i += stride) {
      const double X = t_.px(xs[i]);
      const double Y = t_.py(ys[i]);
      if (X >= x0 && X <= x1 && Y >= y0 && Y <= y1) count += stride;
    }
  };
  for (const auto& l : ax.lines()) {
    // An axes-fraction line is tested only by the canvas y of its first point, with data y 0 when
    // empty, and a hit adds kAxhlineWeight.
    if (l.x_axes_fraction) {
      const double Y = t_.py(l.y.empty() ? 0 : l.y[0]);
      if (Y >= y0 && Y <= y1) count += kAxhlineWeight;
    } else {
      test(l.x, l.y);
    }
  }
  for (const auto& c : ax.collections()) test(c.x, c.y);
  for (const auto& s : ax.stems()) test(s.x, s.y);
  // Fills are tested only on their x and y1 points.
  for (const auto& f : ax.fills()) test(f.x, f.y1);
  return count;
}

void Renderer::draw_legend(const Axes& ax, const Legend& lg) {
  set_transform(ax);
  const double fs = lg.text_props.size;
  const double pad = kBorderPad * fs, spacing = kRowSpacing * fs, hlen = kHandleLength * fs,
               hheight = kHandleHeight * fs, htpad = kHandleTextPad * fs, axpad = kAxesPad * fs,
               colsp = kColumnSpacing * fs;
  std::vector<std::unique_ptr<TextLayout>> labels;
  // A row is never shorter than the handle height, even when all labels are shorter.
  double row_h = hheight, label_w = 0;
  for (const auto& e : lg.entries) {
    labels.push_back(std::make_unique<TextLayout>(e.label, lg.text_props, fig_.style()));
    row_h = std::max(row_h, labels.back()->height());
    label_w = std::max(label_w, labels.back()->width());
  }
  std::unique_ptr<TextLayout> title;
  if (!lg.title.empty()) title = std::make_unique<TextLayout>(lg.title, lg.title_props, fig_.style());
  if (lg.entries.empty() && !title) return;
  const std::size_t n = lg.entries.size();
  // The column count is capped at the number of entries, or 1 when there are none. For example, 5
  // entries with ncol 2 give 3 rows.
  const std::size_t ncol = std::min<std::size_t>(static_cast<std::size_t>(lg.ncol), std::max<std::size_t>(n, 1));
  const std::size_t rows = (n + ncol - 1) / ncol;
  const double col_w = hlen + htpad + label_w;
  const double dcol = static_cast<double>(ncol), drows = static_cast<double>(rows);
  double inner_w = dcol * col_w + (dcol - 1) * colsp;
  // With no entries the inner height is zero and only the title sets the height.
  double inner_h = rows ? drows * row_h + (drows - 1) * spacing : 0;
  double title_h = 0;
  if (title) {
    inner_w = std::max(inner_w, title->width());
    // The spacing below the title is added only when entries follow it.
    title_h = title->height() + (n ? spacing : 0);
  }
  const double w = inner_w + 2 * pad, h = inner_h + title_h + 2 * pad;

  // The frame's top-left corner at a place.
  auto origin = [&](std::string_view loc) -> std::pair<double, double> {
    const double left = t_.bx + axpad, right = t_.bx + t_.bw - axpad - w, cx = t_.bx + (t_.bw - w) / 2;
    const double topy = t_.by + axpad, bottom = t_.by + t_.bh - axpad - h, cy = t_.by + (t_.bh - h) / 2;
    if (loc == "upper right") return {right, topy};
    if (loc == "upper left") return {left, topy};
    if (loc == "lower left") return {left, bottom};
    if (loc == "lower right") return {right, bottom};
    if (loc == "right" || loc == "center right") return {right, cy};
    if (loc == "center left") return {left, cy};
    if (loc == "lower center") return {cx, bottom};
    if (loc == "upper center") return {cx, topy};
    return {cx, cy};
  };
  std::string_view loc = lg.loc;
  // Tries the places in the order of kLegendPlaces. A tie keeps the earlier place because the test
  // is strict, and a place covering no points ends the search.
  if (loc == kBestPlace) {
    std::size_t best = static_cast<std::size_t>(-1);
    for (const std::string_view cand : kLegendPlaces) {
      auto [ox, oy] = origin(cand);
      const std::size_t c = points_inside(ax, ox, oy, ox + w, oy + h);
      if (c < best) {
        best = c;
        loc = cand;
      }
      if (c == 0) break;
    }
  }
  auto [ox, oy] = origin(loc);

  if (lg.frameon) {
    Path frame;
    rounded_rect(frame, ox, oy, w, h, lg.fancybox ? kCornerRadius * fs : 0.0);
    Stroke st;
    // framealpha scales the colour's own alpha for both edge and face.
    st.color = lg.edgecolor.with_alpha(lg.edgecolor.a * lg.framealpha);
    st.width = kFrameLineWidth;
    c_.draw_path(frame, lg.facecolor.with_alpha(lg.facecolor.a * lg.framealpha), &st);
  }
  double y = oy + pad;
  if (title) {
    // The title is centred horizontally over the whole frame.
    c_.draw_text(*title, ox + (w - title->width()) / 2, y, 0, with_alpha(lg.title_props.color, lg.title_props.alpha));
    y += title_h;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // Entries fill columns top to bottom before moving right: with 3 rows, entry 4 is row 1 of
    // column 1.
    const std::size_t r = i % rows, col = i / rows;
    const double x = ox + pad + static_cast<double>(col) * (col_w + colsp);
    const double ry = y + static_cast<double>(r) * (row_h + spacing);
    const double cy = ry + row_h / 2;
    const LegendEntry& e = lg.entries[i];
    const Color color = with_alpha(e.color, e.alpha);
    if (e.kind == LegendEntry::Kind::Patch) {
      Path p;
      p.rect(x, cy - hheight / 2, hlen, hheight);
      c_.draw_path(p, color, nullptr);
    } else if (e.kind == LegendEntry::Kind::Markers) {
      Path p;
      marker_path(p, e.marker, x + hlen / 2, cy, e.markersize);
      if (filled_marker(e.marker)) {
        c_.draw_path(p, color, nullptr);
      } else {
        Stroke st;
        st.color = color;
        c_.draw_path(p, std::nullopt, &st);
      }
    } else {
      // Butt caps keep the sample line exactly hlen long.
      if (e.linestyle != "None") {
        Path p;
        p.move_to(x, cy);
        p.line_to(x + hlen, cy);
        Stroke st = line_stroke(color, e.linewidth, e.linestyle);
        st.cap = Cap::Butt;
        c_.draw_path(p, std::nullopt, &st);
      }
      if (e.marker != "None") {
        Path p;
        marker_path(p, e.marker, x + hlen / 2, cy, e.markersize);
        // In a line entry the marker is always filled, unlike a Markers entry, which strokes open
        // markers.
        c_.draw_path(p, color, nullptr);
      }
    }
    const TextLayout& L = *labels[i];
    // The label is centred vertically on the row, which aligns it with its handle.
    c_.draw_text(L, x + hlen + htpad, cy - L.height() / 2, 0, with_alpha(lg.text_props.color, lg.text_props.alpha));
  }
}

}  // namespace tessera::figure::detail
