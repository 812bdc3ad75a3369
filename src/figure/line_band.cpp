// The filled outline of a long solid line on a raster.

#include "line_band.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessera::figure::detail {

namespace {

// Gathers each piece of the polyline in view, with a point where it
// crosses a column edge, and writes it as one widened polygon.
class BandBuilder {
public:
  BandBuilder(BandScratch& s, double first_column, double count, double half_width, double unit, Path& out)
      : s_(s), r_(half_width), unit_(unit), out_(out) {
    // Columns further out than the pen reaches cannot show; leaving them
    // out bounds the work when the view shows a small part of the data.
    const double margin = std::ceil(half_width) + 2.0;
    lo_v_ = std::floor(first_column) - margin;
    hi_v_ = std::ceil(first_column + count) + margin;
    s_.v.clear();
    s_.row.clear();
  }

  void point(double v, double row) {
    if (!has_prev_) {
      has_prev_ = true;
      if (v >= lo_v_ && v <= hi_v_) add(v, row);
    } else {
      segment(pv_, pr_, v, row);
    }
    pv_ = v;
    pr_ = row;
  }

  void pen_up() { broken_ = true; }
  bool broken() const { return broken_; }

  // The point after a break: the piece goes on when the break is narrower than the line.
  void resume(double v, double row) {
    broken_ = false;
    if (has_prev_ && v - pv_ > 2 * r_) {
      flush();
      has_prev_ = false;
    }
    point(v, row);
  }

  void flush() {
    if (s_.v.empty()) return;
    sides();
    side<-1>(s_.top_at, s_.top);
    side<1>(s_.bottom_at, s_.bottom);
    out_.move_to(s_.top_at[0] * unit_, s_.top[0] * unit_);
    for (std::size_t k = 1; k < s_.top.size(); ++k) out_.line_to(s_.top_at[k] * unit_, s_.top[k] * unit_);
    for (std::size_t k = s_.bottom.size(); k-- > 0;) out_.line_to(s_.bottom_at[k] * unit_, s_.bottom[k] * unit_);
    out_.close();
    s_.v.clear();
    s_.row.clear();
    column_ = std::numeric_limits<double>::quiet_NaN();
  }

private:
  // Each segment's stroke side: the half width across it, split into
  // columns and rows, and its slope.
  void sides() {
    const std::size_t n = s_.v.size();
    s_.side_v.resize(n);
    s_.side_row.resize(n);
    s_.slope.resize(n);
    for (std::size_t j = 0; j + 1 < n; ++j) {
      const double dv = s_.v[j + 1] - s_.v[j], drow = s_.row[j + 1] - s_.row[j];
      const double k = dv > 0 ? r_ / std::hypot(dv, drow) : 0.0;
      s_.side_v[j] = k * drow;
      s_.side_row[j] = k * dv;
      s_.slope[j] = dv > 0 ? drow / dv : 0.0;
    }
  }

  // One side of the outline, left to right: the top (`dir` -1, rows grow
  // downwards) or the bottom (+1). Its vertices: in each column its left
  // edge, its centre and its extreme point towards that side, each as far
  // out as the stroke reaches there, from half a line width before the
  // first point to half a line width after the last (a square cap there).
  template <int dir>
  void side(std::vector<double>& at, std::vector<double>& rows) {
    at.clear();
    rows.clear();
    const std::vector<double>& v = s_.v;
    const std::vector<double>& row = s_.row;
    const std::size_t n = v.size();
    auto further = [](double a, double b) {
      if constexpr (dir < 0) return a < b;
      else
        return a > b;
    };
    std::size_t a = 0, b = 0, seg = 0;  // the points within reach of x; the segment over x
    auto reach = [&](double x) {
      while (seg + 1 < n && v[seg + 1] < x) ++seg;
      double best = row[seg];
      if (seg + 1 < n && x > v[seg]) best += (x - v[seg]) * s_.slope[seg];
      best += dir * r_;
      while (a < n && v[a] <= x - r_) ++a;
      while (b < n && v[b] < x + r_) ++b;
      // The round pen on each point near enough ...
      for (std::size_t j = a; j < b; ++j) {
        if (!further(row[j] + dir * r_, best)) continue;
        const double dx = x - v[j], y = row[j] + dir * std::sqrt(r_ * r_ - dx * dx);
        if (further(y, best)) best = y;
      }
      // ... and the side of the stroke along each segment from them.
      for (std::size_t j = a > 0 ? a - 1 : 0; j < b && j + 1 < n; ++j) {
        if (!(s_.side_row[j] > 0)) continue;  // no length across the columns
        const double off = -dir * s_.side_v[j];
        if (x < v[j] + off || x > v[j + 1] + off) continue;
        const double y = row[j] + dir * s_.side_row[j] + (x - v[j] - off) * s_.slope[j];
        if (further(y, best)) best = y;
      }
      return best;
    };
    auto vertex = [&](double x) {
      at.push_back(x);
      rows.push_back(reach(x));
    };
    const double left = v[0] - r_, right = v[n - 1] + r_;
    vertex(left);
    std::size_t p = 0;
    for (double c = std::floor(left); c <= right; c += 1.0) {
      double ex = c + 0.5, er = 0.0;
      bool any = false;
      for (; p < n && v[p] < c + 1.0; ++p)
        if (!any || further(row[p], er)) {
          any = true;
          ex = v[p];
          er = row[p];
        }
      const double centre = c + 0.5;
      for (const double x : {c, std::min(centre, ex), std::max(centre, ex)})
        if (x > left && x < right) vertex(x);
    }
    vertex(right);
  }

  // Appends a point to the piece. Of the points in one column it keeps the
  // first, the highest, the lowest and the last, in order, as
  // `line_points` does: the stroke through them covers what the others add.
  void add(double v, double row) {
    const double c = std::floor(v);
    if (c != column_ || s_.v.size() < run_ + 4) {
      if (c != column_) run_ = s_.v.size();
      column_ = c;
      s_.v.push_back(v);
      s_.row.push_back(row);
      return;
    }
    s_.v.push_back(v);
    s_.row.push_back(row);
    std::size_t lo = run_, hi = run_;
    for (std::size_t i = run_ + 1; i < s_.v.size(); ++i) {
      if (s_.row[i] < s_.row[lo]) lo = i;
      if (s_.row[i] > s_.row[hi]) hi = i;
    }
    for (std::size_t i = run_ + 1; i + 1 < s_.v.size(); ++i)
      if (i != lo && i != hi) {
        s_.v.erase(s_.v.begin() + static_cast<std::ptrdiff_t>(i));
        s_.row.erase(s_.row.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }

  // The part of the segment in view, with a point on each column edge it crosses.
  void segment(double va, double ra, double vb, double rb) {
    if (vb < lo_v_ || va > hi_v_) return;
    const double slope = vb > va ? (rb - ra) / (vb - va) : 0.0;
    if (va < lo_v_) {
      ra += (lo_v_ - va) * slope;
      va = lo_v_;
      add(va, ra);  // where the piece comes into view
    }
    if (vb > hi_v_) {
      rb -= (vb - hi_v_) * slope;
      vb = hi_v_;
    }
    for (double edge = std::floor(va) + 1.0; edge < vb; edge += 1.0) add(edge, ra + (edge - va) * slope);
    add(vb, rb);
  }

  BandScratch& s_;
  double r_, unit_;
  Path& out_;
  double lo_v_ = 0, hi_v_ = 0;  // columns that can show
  bool has_prev_ = false, broken_ = false;
  double pv_ = 0, pr_ = 0;                                    // the last point, in view or not
  double column_ = std::numeric_limits<double>::quiet_NaN();  // of the last point added
  std::size_t run_ = 0;                                       // where its points start in the piece
};

}  // namespace

void line_band(std::span<const double> x, std::span<const double> y, std::span<const std::size_t> kept,
               const PixelColumns& columns, const PixelRows& rows, double half_width, double unit, BandScratch& scratch,
               Path& out) {
  BandBuilder band(scratch, columns.first, columns.count, half_width, unit, out);
  for (const std::size_t i : kept) {
    if (i == kPenUp) {
      band.pen_up();
      continue;
    }
    const double v = x[i] * columns.scale + columns.offset, row = y[i] * rows.scale + rows.offset;
    if (band.broken()) band.resume(v, row);
    else
      band.point(v, row);
  }
  band.flush();
}

}  // namespace tessera::figure::detail
