// Output by format: PNG through Cairo's image surface and our encoder,
// PDF, PS, EPS and SVG through Cairo's vector surfaces, SVG with text kept
// as text through our writer; and saving to a file, replaced whole.

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cairo_handles.hpp"
#include "figure_impl.hpp"
#include "png.hpp"
#include "renderer.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/files.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/text.hpp"

namespace tessera::figure {

namespace {

namespace fs = std::filesystem;

// Raster images above this many pixels are refused rather than allocated.
constexpr double kMaxPixels = 4.0e8;

// The page: where the figure goes on it and how large it is, in points.
struct Frame {
  double ox = 0, oy = 0;  // translation of the figure on the page
  double w = 0, h = 0;    // page size
};

Frame frame_for(const Figure& fig, const SaveOptions& opts) {
  Frame f;
  if (opts.bbox_inches.empty() || opts.bbox_inches == "standard") {
    f.w = fig.width() * 72;
    f.h = fig.height() * 72;
    return f;
  }
  if (opts.bbox_inches != "tight")
    throw ValueError("bbox_inches must be 'tight' or empty, got '" + opts.bbox_inches + "'");
  const BBox b = fig.tight_bbox();
  const double pad = opts.pad_inches;
  f.w = (b.width() + 2 * pad) * 72;
  f.h = (b.height() + 2 * pad) * 72;
  f.ox = -(b.x0 - pad) * 72;
  f.oy = -((fig.height() - b.y1) - pad) * 72;
  return f;
}

// The extension of the file name in `path`, lower case ("" when none).
std::string lower_ext(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return to_lower_ascii(path.substr(dot + 1));
}

void check_status(cairo_status_t st, const char* what) {
  if (st != CAIRO_STATUS_SUCCESS) throw RuntimeError(std::string(what) + ": " + cairo_status_to_string(st));
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Paints the whole page in the figure's face colour: a tight box may reach past
// the figure (a title above a short figure), and that part must not be see-through.
void paint_page(detail::Canvas& canvas, const Figure& fig, const Frame& f) {
  detail::Path page;
  page.rect(-f.ox - 1, -f.oy - 1, f.w + 2, f.h + 2);  // a point over: no half-covered edge pixels
  canvas.draw_path(page, to_rgba(fig.style().get_text("figure.facecolor")), nullptr);
}

// Draws the figure on `surface`, `scale` device units per point (`raster`
// pixels per point on raster surfaces, else 0).
void draw_on(cairo_surface_t* surface, const Figure& fig, const Frame& f, double scale, double raster) {
  check_status(cairo_surface_status(surface), "cannot create the drawing surface");
  const detail::ContextHandle cr(cairo_create(surface));
  cairo_scale(cr.get(), scale, scale);
  cairo_translate(cr.get(), f.ox, f.oy);
  detail::CairoCanvas canvas(cr.get(), raster);
  paint_page(canvas, fig, f);
  detail::Renderer(fig, canvas).draw_figure(true);
  check_status(cairo_status(cr.get()), "drawing failed");
}

std::string png_bytes(const Figure& fig, const Frame& f, const SaveOptions& opts) {
  double dpi = fig.dpi();
  if (opts.dpi) dpi = *opts.dpi;
  else if (const double* d = std::get_if<double>(&fig.style().get("savefig.dpi")))
    dpi = *d;
  if (!(dpi > 0) || !std::isfinite(dpi)) throw ValueError("dpi must be positive, got " + format_repr(dpi));
  const double scale = dpi / 72.0;
  const int wpx = std::max(1, static_cast<int>(std::lround(f.w * scale)));
  const int hpx = std::max(1, static_cast<int>(std::lround(f.h * scale)));
  if (static_cast<double>(wpx) * hpx > kMaxPixels)
    throw ValueError("image of " + std::to_string(wpx) + "x" + std::to_string(hpx) + " pixels is too large");
  const detail::SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wpx, hpx));
  draw_on(surface.get(), fig, f, scale, scale);
  return detail::encode_png(surface.get(), scale * 72.0);
}

// PDF, SVG (text as paths), PS and EPS.
std::string vector_bytes(const Figure& fig, const Frame& f, const std::string& format) {
  std::string out;  // outlives the surface that writes to it
  detail::SurfaceHandle surface;
  if (format == "pdf") {
    surface.reset(cairo_pdf_surface_create_for_stream(append_to_string, &out, f.w, f.h));
  } else if (format == "svg") {
    surface.reset(cairo_svg_surface_create_for_stream(append_to_string, &out, f.w, f.h));
  } else {
    surface.reset(cairo_ps_surface_create_for_stream(append_to_string, &out, f.w, f.h));
    if (format == "eps") cairo_ps_surface_set_eps(surface.get(), 1);
  }
  draw_on(surface.get(), fig, f, 1.0, 0.0);
  cairo_surface_finish(surface.get());
  check_status(cairo_surface_status(surface.get()), "cannot write the figure");
  surface.reset();
  return out;
}

// SVG whose texts stay <text> elements.
std::string svg_text_bytes(const Figure& fig, const Frame& f) {
  detail::StringSink sink;
  detail::SvgCanvas canvas(sink, f.w, f.h);
  // The translation of a tight box goes on one group around everything.
  sink.write("<g transform=\"translate(" + std::to_string(f.ox) + " " + std::to_string(f.oy) + ")\">\n");
  paint_page(canvas, fig, f);
  detail::Renderer(fig, canvas).draw_figure(true);
  sink.write("</g>\n");
  canvas.finish();
  return std::move(sink.out);
}

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// Writes `bytes` as the whole of a new file at `path`.
void write_file(const fs::path& path, std::string_view bytes) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    const int e = errno;
    throw_os_error("", e, path);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    const int e = errno;
    throw_os_error("", e, path);
  }
  if (std::fclose(file.release()) != 0) {
    const int e = errno;
    throw_os_error("", e, path);
  }
}

}  // namespace

std::string Figure::print_to_string(std::string_view format_in, const SaveOptions& opts) const {
  const std::string format = to_lower_ascii(format_in);
  if (format != "png" && format != "pdf" && format != "svg" && format != "ps" && format != "eps")
    throw ValueError("Format '" + format + "' is not supported (supported formats: eps, pdf, png, ps, svg)");
  detail::DrawScope scope(*this);
  const Frame f = frame_for(*this, opts);
  if (format == "png") return png_bytes(*this, f, opts);
  if (format == "svg" && style().get_text("svg.fonttype") == "none") return svg_text_bytes(*this, f);
  return vector_bytes(*this, f, format);
}

void Figure::savefig(const std::string& path, const SaveOptions& opts) const {
  std::string format = opts.format.empty() ? lower_ext(path) : opts.format;
  if (format.empty()) format = "png";
  const std::string bytes = print_to_string(format, opts);
  try {
    write_replacing(path, [&](const fs::path& temporary) { write_file(temporary, bytes); });
  } catch (const OSError& e) {
    // Whatever failed (the folder, the temporary file, the rename), the
    // caller hears of the figure's own path.
    throw_os_error("", e.code(), path);
  }
}

}  // namespace tessera::figure
