#pragma once
// The outline the renderer hands a canvas to fill or stroke, in canvas points.

#include <vector>

namespace tessera::figure::detail {

/// A path of sub-paths: ops 0 move-to, 1 line-to, 2 close.
struct Path {
  std::vector<double> xy;
  std::vector<unsigned char> ops;
  void move_to(double x, double y) {
    xy.push_back(x);
    xy.push_back(y);
    ops.push_back(0);
  }
  void line_to(double x, double y) {
    xy.push_back(x);
    xy.push_back(y);
    ops.push_back(1);
  }
  void close() { ops.push_back(2); }
  bool empty() const { return ops.empty(); }
  /// Empties the path, keeping its room.
  void clear() {
    xy.clear();
    ops.clear();
  }
  void rect(double x, double y, double w, double h) {
    move_to(x, y);
    line_to(x + w, y);
    line_to(x + w, y + h);
    line_to(x, y + h);
    close();
  }
};

}  // namespace tessera::figure::detail
