#pragma once
/// \file
/// `Figure`: the page that holds axes and figure texts, its layout and saving.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessera/figure/axes.hpp"
#include "tessera/figure/defaults.hpp"
#include "tessera/figure/style.hpp"
#include "tessera/visibility/figure.hpp"

namespace tessera::figure {

/// Options of a new figure.
struct FigureOptions {
  std::optional<std::pair<double, double>> figsize;  ///< (width, height) inches; absent: "figure.figsize"
  std::optional<double> dpi;                         ///< absent: "figure.dpi"
};

/// Options of `subplots`: n panels in one column.
struct SubplotsOptions {
  std::optional<std::pair<double, double>> figsize;  ///< (width, height) inches
  std::optional<double> dpi;                         ///< absent: "figure.dpi"
  bool sharex = false;                               ///< one x axis for all panels; only the bottom panel labels it
  std::optional<double> hspace;                      ///< space between panels, fraction of the mean panel height
                                                     ///< (absent: "figure.subplot.hspace")
};

/// Options of `Figure::savefig`.
struct SaveOptions {
  std::optional<double> dpi;                 ///< raster resolution; absent: "savefig.dpi" (the figure's dpi)
  std::string bbox_inches;                   ///< "tight": crop to what is drawn plus `pad_inches`; "": whole figure
  double pad_inches = defaults::kPadInches;  ///< inches, around the tight box
  std::string format;                        ///< "png", "pdf", "svg", "ps", "eps"; "": from the file extension
};

/// A rectangle in inches from the figure's lower left corner.
struct BBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;     ///< lower left and upper right corners
  double width() const { return x1 - x0; }   ///< inches
  double height() const { return y1 - y0; }  ///< inches
};

/// A figure: size in inches, resolution, axes and figure texts. Made with
/// `figure()` or `subplots()` and shared by `std::shared_ptr`; its axes live
/// as long as it does. The style table is read when the figure is made.
class TESSERA_FIGURE_API Figure {
public:
  Figure(const Figure&) = delete;
  Figure& operator=(const Figure&) = delete;
  virtual ~Figure();

  /// A new axes filling the default subplot area (one panel).
  Axes& add_subplot();
  /// `nrows` new axes in one column (see `SubplotsOptions`), top to bottom.
  /// \throws ValueError when `nrows` < 1 or `hspace` is negative.
  std::vector<Axes*> add_subplots(int nrows, bool sharex = false, std::optional<double> hspace = {});

  /// Text at figure fractions (x, y) (0, 0 lower left). Options: text.
  Text& text(double x, double y, std::string s, const DrawOptions& opts = {});
  /// A centred title above all axes (size "large" unless `font` says otherwise).
  Text& suptitle(std::string s, const FontProperties& font = {}, const DrawOptions& opts = {});

  /// Moves the axes so that titles, labels and tick labels fit inside the
  /// figure without overlapping, with `pad` × font size points around them.
  /// A figure too small for that keeps its layout.
  void tight_layout(double pad = 1.08);
  /// Sets the subplot area (figure fractions: left, bottom, right and top
  /// edges; absent ones stay) and the space between panels.
  /// \throws ValueError when left >= right, bottom >= top or hspace < 0.
  void subplots_adjust(std::optional<double> left = {}, std::optional<double> bottom = {},
                       std::optional<double> right = {}, std::optional<double> top = {},
                       std::optional<double> hspace = {});

  /// Writes the figure to `path`, the format from `opts.format` or the path's
  /// extension (png, pdf, svg, ps, eps). PNG files carry their dpi (pHYs).
  /// The file is replaced whole: a failed save keeps an earlier file at
  /// `path` and leaves no partial one.
  /// \throws ValueError for an unknown format ("Format 'x' is not supported
  /// (supported formats: eps, pdf, png, ps, svg)"); OSError ("[Errno N] <reason>:
  /// '<path>'", FileNotFoundError for a missing folder) when the file cannot be written.
  void savefig(const std::string& path, const SaveOptions& opts = {}) const;
  /// The bytes `savefig` would write in `format`.
  /// \throws ValueError for an unknown format, a bad `bbox_inches` or dpi.
  std::string print_to_string(std::string_view format, const SaveOptions& opts = {}) const;
  /// The box of everything drawn (ink extents, text included), in inches.
  BBox tight_bbox() const;

  double width() const;   ///< inches
  double height() const;  ///< inches
  double dpi() const;     ///< dots per inch of raster output
  /// \throws ValueError unless both are positive and finite.
  void set_size_inches(double w, double h);
  /// \throws ValueError unless positive and finite.
  void set_dpi(double dpi);

  /// Every axes of the figure (stacked panels and twins) in the order made.
  const std::vector<std::unique_ptr<Axes>>& axes() const;
  /// The texts added with `text`.
  const std::deque<Text>& texts() const;
  /// The figure title, if set.
  const std::optional<Text>& get_suptitle() const;
  /// The style table as it was when the figure was made.
  const StyleTable& style() const;
  /// Space between stacked panels, fraction of the mean panel height.
  double hspace() const;

protected:
  Figure() = default;
};

/// A new figure. (Code that opens `namespace tessera` writes `figure::figure()`,
/// since the bare name also names this namespace.)
TESSERA_FIGURE_API std::shared_ptr<Figure> figure(const FigureOptions& opts = {});

/// A figure and its axes.
struct Subplots {
  std::shared_ptr<Figure> fig;  ///< the figure, which owns the axes
  std::vector<Axes*> axes;      ///< top to bottom; one entry for one panel
};

/// A new figure with `nrows` panels in one column. \throws ValueError when `nrows` < 1.
TESSERA_FIGURE_API Subplots subplots(int nrows = 1, const SubplotsOptions& opts = {});

}  // namespace tessera::figure
