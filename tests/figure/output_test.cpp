/*
 * Renders a shared two-panel sample figure and several purpose-built ones through print_to_string
 * and savefig, then checks the bytes. PNG chunks are walked and CRC-checked by local helpers, SVG
 * is scanned by a small tag-balance checker, and raster output is read back as pixels through
 * decode. Each test resets rc_params before and after, so settings changed inside one test
 * (svg.fonttype, face colours) do not reach the next. The file tests use fixed folders under the
 * system temp directory, and FileSizeLimit lowers the process's file-size limit only while it
 * lives.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "raster.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/parallel.hpp"
#include "tessera/figure.hpp"

namespace {

using namespace tessera;
using namespace tessera::figure;
namespace fs = std::filesystem;
using tessera::figure::test_support::decode;
using tessera::figure::test_support::Pixels;

// Reads four bytes starting at at as a big-endian unsigned integer, the byte order PNG uses for
// lengths, sizes and CRCs; each char goes through unsigned char first so bytes of 0x80 and above
// do not sign-extend. The caller must keep at+3 inside s.
std::uint32_t be32(const std::string& s, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(s[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(s[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(s[at + 2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(s[at + 3]));
}

// Bitwise CRC-32 with the reflected polynomial PNG uses: start from all ones, fold in each byte
// low bit first, and invert at the end.
std::uint32_t crc32_of(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only for odd c, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// One chunk as split out by png_chunks; crc_ok records whether the stored CRC matches the type and
// data bytes.
struct PngChunk {
  std::string type;
  std::string data;
  bool crc_ok;
};

// Walks the chunks after the 8-byte signature; each is a 4-byte length, 4-byte type, len data
// bytes and a 4-byte CRC, 12+len bytes in all. A chunk that would run past the end stops the walk,
// so truncated input yields the whole chunks before it instead of failing.
std::vector<PngChunk> png_chunks(const std::string& png) {
  std::vector<PngChunk> out;
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t len = be32(png, at);
    if (at + 12 + len > png.size()) break;
    PngChunk c{png.substr(at + 4, 4), png.substr(at + 8, len), false};
    // The CRC covers type and data but not the length field, hence the substring from at+4 of
    // 4+len bytes.
    c.crc_ok = crc32_of(png.substr(at + 4, 4 + len)) == be32(png, at + 8 + len);
    out.push_back(c);
    at += 12 + len;
  }
  return out;
}

// Minimal XML well-formedness: every element closes in order, attributes are quoted.
bool well_formed_xml(const std::string& s, int* text_elements) {
  // The stack holds names of open elements and a closing tag must match its top. text_elements
  // counts opening or self-closing text tags and is zeroed first, so one counter can be reused
  // across calls.
  std::vector<std::string> stack;
  *text_elements = 0;
  std::size_t i = 0;
  while ((i = s.find('<', i)) != std::string::npos) {
    // Processing instructions such as the XML declaration are skipped whole; an unterminated one
    // fails the document.
    if (s.compare(i, 2, "<?") == 0) {
      i = s.find("?>", i);
      if (i == std::string::npos) return false;
      continue;
    }
    const std::size_t end = s.find('>', i);
    if (end == std::string::npos) return false;
    std::string tag = s.substr(i + 1, end - i - 1);
    i = end + 1;
    if (tag.empty()) return false;
    if (tag[0] == '/') {
      if (stack.empty() || stack.back() != tag.substr(1)) return false;
      stack.pop_back();
      continue;
    }
    // Self-closing tags are counted but never pushed, so they need no closing tag; the name ends
    // at the first space, slash or newline.
    const bool self_closing = tag.back() == '/';
    const std::string name = tag.substr(0, tag.find_first_of(" /\n"));
    // An odd number of double quotes in one tag means an attribute value is left open.
    if (std::count(tag.begin(), tag.end(), '"') % 2 != 0) return false;
    if (name == "text") ++*text_elements;
    if (!self_closing) stack.push_back(name);
  }
  // Any element still open at the end fails the document.
  return stack.empty();
}

// Two panels sharing x on a 6 by 4 inch figure, with CJK text, a mathtext exponent in the y label,
// a legend, a scatter with an offset-point annotation and a figure-level stamp; several tests
// measure these elements' extents.
std::shared_ptr<Figure> sample_figure() {
  auto [fig, axes] = subplots(2, {.figsize = std::pair{6.0, 4.0}, .sharex = true});
  const std::vector<double> x{0, 1, 2, 3}, y{1, -2, 3, 0.5};
  axes[0]->plot(x, y, "r--o", {{"label", std::string("一条线")}});
  axes[0]->set_title("大柳树/1/钻孔应变/base=12.0", {{"family", std::string("STSong")}, {"size", 11.0}});
  axes[0]->set_ylabel("$ 10^{-3} $角秒");
  axes[0]->legend();
  axes[1]->scatter(x, y, {{"color", std::string("C2")}});
  axes[1]->annotate("peak", 2.0, 3.0,
                    {.xytext = std::pair{10.0, 10.0},
                     .textcoords = Coords::OffsetPoints,
                     .arrowprops = DrawOptions{{"arrowstyle", std::string("->")}}});
  // The stamp is right-aligned at 99 % of the width and 1 % of the height, which sets the tight
  // box's right and bottom edges in TightBoundingBoxCropsToInk.
  fig->text(0.99, 0.01, "Generated", {{"ha", std::string("right")}, {"fontsize", 8.0}});
  return fig;
}

class FigureOutput : public ::testing::Test {
protected:
  // Resetting on both sides keeps rc changes made inside a test from leaking into any later test,
  // whatever the run order.
  void SetUp() override { rc_params().reset(); }
  void TearDown() override { rc_params().reset(); }
};

TEST_F(FigureOutput, PngCarriesItsDpiAndSize) {
  auto fig = sample_figure();
  const std::string png = fig->print_to_string("png", {.dpi = 150.0});
  // The first 8 bytes must be the PNG signature, which png_chunks skips.
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto chunks = png_chunks(png);
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  // Pixel size is inches times dpi: 6 × 150 = 900 and 4 × 150 = 600.
  EXPECT_EQ(be32(chunks[0].data, 0), 900u);  // 6 in at 150 dpi
  EXPECT_EQ(be32(chunks[0].data, 4), 600u);
  // pHYs must come directly after IHDR, not merely somewhere in the file.
  ASSERT_EQ(chunks[1].type, "pHYs");
  EXPECT_TRUE(chunks[1].crc_ok);
  // The exact value is 5905.51, so the writer must round to nearest rather than truncate to 5905.
  EXPECT_EQ(be32(chunks[1].data, 0), 5906u);  // 150 / 0.0254 pixels per metre
  EXPECT_EQ(be32(chunks[1].data, 4), 5906u);
  EXPECT_EQ(chunks[1].data[8], 1);  // unit: metre
  EXPECT_EQ(chunks.back().type, "IEND");
  for (const auto& c : chunks) EXPECT_TRUE(c.crc_ok) << c.type;
  // Without a dpi the figure's own (100) is used.
  EXPECT_EQ(be32(png_chunks(fig->print_to_string("png"))[0].data, 0), 600u);
}

TEST_F(FigureOutput, VectorFormatsAreWellFormed) {
  auto fig = sample_figure();
  const std::string pdf = fig->print_to_string("pdf");
  // rfind with position 0 can only match at the start, so this checks the prefix.
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  // The end marker must sit within the last 16 bytes, allowing for trailing line ends.
  EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);

  const std::string ps = fig->print_to_string("ps");
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_NE(ps.find("%%EOF"), std::string::npos);
  const std::string eps = fig->print_to_string("eps");
  EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
  EXPECT_NE(eps.find("%%BoundingBox"), std::string::npos);

  // Text as paths by default, as <text> elements with "svg.fonttype" none.
  int texts = 0;
  const std::string svg_paths = fig->print_to_string("svg");
  EXPECT_NE(svg_paths.find("<svg"), std::string::npos);
  // With the default font type glyphs are written as outlines, so the title's CJK characters must
  // not appear as text.
  EXPECT_EQ(svg_paths.find("钻孔应变"), std::string::npos);
  rc_params().set("svg.fonttype", std::string("none"));
  // Built after the setting changes; the test expects this figure's SVG to carry real text
  // elements.
  auto fig_text = sample_figure();
  const std::string svg = fig_text->print_to_string("svg");
  ASSERT_TRUE(well_formed_xml(svg, &texts)) << svg.substr(0, 400);
  // The sample has at least five texts besides tick labels: title, y label, legend entry,
  // annotation and stamp.
  EXPECT_GE(texts, 5);
  // The surrounding > and < show the title is the whole content of one element, with slashes and
  // equals sign left as they are.
  EXPECT_NE(svg.find(">大柳树/1/钻孔应变/base=12.0<"), std::string::npos);
  EXPECT_NE(svg.find("baseline-shift"), std::string::npos);  // the raised exponent
  EXPECT_NE(svg.find("font-family:STSong"), std::string::npos);

  // Markup characters and bytes that are not UTF-8 stay well-formed text.
  auto odd = subplots();
  odd.axes[0]->set_title("a<b & \"c\" \xff\xfe end");
  const std::string odd_svg = odd.fig->print_to_string("svg");
  ASSERT_TRUE(well_formed_xml(odd_svg, &texts));
  // Markup characters must come out as entities, and each of the two bytes that are not UTF-8 as
  // one U+FFFD character.
  EXPECT_NE(odd_svg.find("a&lt;b &amp; &quot;c&quot; \uFFFD\uFFFD end"), std::string::npos);
  // The raster path must accept the same title and still produce a non-trivial PNG.
  EXPECT_GT(odd.fig->print_to_string("png").size(), 100u);
}

TEST_F(FigureOutput, TightBoundingBoxCropsToInk) {
  auto fig = sample_figure();
  // tight_bbox is in inches from the bottom-left corner, so it is compared against width() and
  // height().
  const BBox b = fig->tight_bbox();
  EXPECT_GT(b.x0, 0.0);
  EXPECT_LT(b.x1, fig->width());
  EXPECT_GT(b.y0, 0.0);  // the stamp's descent stays above the edge
  EXPECT_LT(b.y1, fig->height());
  // The y label lies left of the axes; the stamp reaches 99 % of the width.
  EXPECT_LT(b.x0, fig->axes()[0]->position().x0 * fig->width() - 0.2);
  EXPECT_NEAR(b.x1, 0.99 * fig->width(), 0.02);
  // The expected pixel size is the box plus 0.2 inch (a pad on each side) times 100 dpi, within
  // one pixel for rounding.
  const auto chunks = png_chunks(fig->print_to_string("png", {.dpi = 100.0, .bbox_inches = "tight"}));
  const std::uint32_t w = be32(chunks[0].data, 0), h = be32(chunks[0].data, 4);
  EXPECT_NEAR(w, (b.width() + 0.2) * 100, 1.0);
  EXPECT_NEAR(h, (b.height() + 0.2) * 100, 1.0);
  EXPECT_LT(w, 600u);
  // Only known bbox_inches values are accepted; an unknown string throws instead of falling back
  // to the full figure.
  EXPECT_THROW(fig->print_to_string("png", {.bbox_inches = "snug"}), ValueError);

  // A lone text gives a box about its own size.
  auto lone = figure::figure({.figsize = std::pair{4.0, 3.0}});
  lone->text(0.5, 0.5, "Hi", {{"fontsize", 20.0}});
  const BBox t = lone->tight_bbox();
  EXPECT_GT(t.width(), 0.1);
  EXPECT_LT(t.width(), 0.6);
  // The box starts at the anchor, 0.5 × 4 = 2 inches, and the text extends rightwards from it.
  EXPECT_NEAR(t.x0, 2.0, 0.05);
}

TEST_F(FigureOutput, TightLayoutBringsLabelsInsideTheFigure) {
  auto [fig, axes] = subplots(2, {.figsize = std::pair{4.0, 3.0}});
  for (Axes* ax : axes) {
    // Six-digit y values with a sign make wide tick labels, and 16-point labels and titles push
    // ink outside the default layout.
    ax->plot(std::vector<double>{0, 1}, std::vector<double>{-123456.5, 98765.25});
    ax->set_ylabel("values", {{"size", 16.0}});
    ax->set_xlabel("time", {{"size", 16.0}});
    ax->set_title("title", {{"size", 16.0}});
  }
  const BBox before = fig->tight_bbox();
  EXPECT_LT(before.x0, 0.0);  // the y label sticks out on the left
  fig->tight_layout();
  const BBox after = fig->tight_bbox();
  EXPECT_GE(after.x0, 0.0);
  EXPECT_GE(after.y0, 0.0);
  EXPECT_LE(after.x1, fig->width());
  EXPECT_LE(after.y1, fig->height());
  // The panels no longer overlap: the upper panel's x label ends above the lower title.
  const auto upper = axes[0]->position(), lower = axes[1]->position();
  // position() is in figure fractions; the gap between the upper axes' bottom and the lower axes'
  // top must exceed a tenth of the height.
  EXPECT_GT(upper.y0 - (lower.y0 + lower.h), 0.1);

  // A figure title gets its own room above the first panel's title.
  const double top_without = upper.y0 + upper.h;
  fig->suptitle("Figure title", {{"size", 16.0}});
  fig->tight_layout();
  const auto with = axes[0]->position();
  // 16 points is 16/72 inch, about 0.074 of a 3-inch figure, the least the top of the first panel
  // must drop.
  const double suptitle_height = 16.0 / 72 / fig->height();  // at least one line of 16 points
  EXPECT_LT(with.y0 + with.h, top_without - suptitle_height);
  EXPECT_LE(fig->tight_bbox().y1, fig->height());
}

TEST_F(FigureOutput, SavefigWritesByExtensionAndReportsFailures) {
  const fs::path dir = fs::temp_directory_path() / "tessera_figure_test";
  fs::create_directories(dir);
  auto fig = sample_figure();
  // The upper-case PNG shows the extension is matched regardless of case.
  for (const char* ext : {"png", "pdf", "svg", "ps", "eps", "PNG"}) {
    const fs::path p = dir / (std::string("f.") + ext);
    fig->savefig(p.string(), {.dpi = 50.0});
    ASSERT_TRUE(fs::exists(p)) << ext;
    std::ifstream in(p, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    if (std::string(ext) == "png" || std::string(ext) == "PNG") {
      // Bytes 1 to 3 of the signature spell PNG; byte 0 is not ASCII.
      EXPECT_EQ(head.substr(1, 3), "PNG");
    } else if (std::string(ext) == "pdf") {
      EXPECT_EQ(head.substr(0, 5), "%PDF-");
    }
  }
  // FAIL() is reached only if savefig returns, so landing in the catch proves the exception type.
  try {
    fig->savefig((dir / "f.bmp").string());
    FAIL();
  } catch (const ValueError& e) {
    // The supported formats appear in alphabetical order in the message.
    EXPECT_STREQ(e.what(), "Format 'bmp' is not supported (supported formats: eps, pdf, png, ps, svg)");
  }
  // An unsupported format is rejected before any file is created.
  EXPECT_FALSE(fs::exists(dir / "f.bmp"));
  const std::string missing = (dir / "no_such_dir" / "c.png").string();
  try {
    fig->savefig(missing);
    FAIL();
  } catch (const OSError& e) {
    // The OSError carries the errno and a message of the form "[Errno N] text: 'path'".
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_EQ(std::string(e.what()), "[Errno 2] No such file or directory: '" + missing + "'");
  }
  fs::remove_all(dir);
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// File names directly inside dir; the tests compare against one-element vectors, so iteration
// order does not matter.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

// Keeps the size of files this process writes under `bytes` while it lives;
// a write past it fails with EFBIG (the signal that would stop the process
// is ignored meanwhile).
class FileSizeLimit {
public:
  // Saves the current limits first so the destructor can restore them, and sets SIGXFSZ to ignored
  // before lowering the limit, so an over-size write fails with EFBIG instead of ending the test
  // process. Only the soft limit changes.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undoes the constructor in reverse order: the limit rises before the old SIGXFSZ action
  // returns.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Not copyable, so the saved limit and handler are restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  // The limits in force before construction.
  rlimit saved_{};
  // The SIGXFSZ action in force before construction.
  void (*old_handler_)(int) = nullptr;
};

TEST_F(FigureOutput, FailedSaveKeepsTheEarlierFileAndLeavesNoOther) {
  const fs::path dir = fs::temp_directory_path() / "tessera_figure_failed_save";
  // Removed first so leftovers from an earlier run cannot affect names_in.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "panel.png";
  const std::string earlier = "the figure saved before";
  // Known contents no PNG starts with, so any overwrite is detected by slurp.
  std::ofstream(path, std::ios::binary) << earlier;
  auto fig = sample_figure();

  // A draw that fails: the raster would be too large.
  EXPECT_THROW(fig->savefig(path.string(), {.dpi = 1e6}), ValueError);
  EXPECT_EQ(slurp(path), earlier);
  // The refused save must leave no temporary or partial file beside the earlier one.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"panel.png"});

  // A write that fails part way: the new figure is larger than files may grow.
  ASSERT_GT(fig->print_to_string("png", {.dpi = 50.0}).size(), 4096u);
  try {
    // The limit lives only in the try block; it is destroyed during unwinding, so the catch and
    // later checks run with the normal limit.
    const FileSizeLimit limit(4096);
    fig->savefig(path.string(), {.dpi = 50.0});
    ADD_FAILURE() << "the save went through";
  } catch (const OSError& e) {
    EXPECT_EQ(e.code(), EFBIG);
    // The message text comes from the standard generic category, so it matches the platform's
    // wording for EFBIG.
    EXPECT_EQ(std::string(e.what()), "[Errno " + std::to_string(EFBIG) + "] " + std::generic_category().message(EFBIG) +
                                         ": '" + path.string() + "'");
  }
  // A write cut off part way must not have replaced the earlier file.
  EXPECT_EQ(slurp(path), earlier);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"panel.png"});

  // And a save that works replaces it.
  fig->savefig(path.string(), {.dpi = 50.0});
  EXPECT_EQ(slurp(path).substr(1, 3), "PNG");
  // Only the one file remains, so nothing from the failed attempts was left behind.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"panel.png"});
  fs::remove_all(dir);
}

TEST_F(FigureOutput, LongSeriesKeepSpikesAndGapsOnRaster) {
  // 200,000 points on a 400-pixel-wide axes: many points per pixel column.
  const std::size_t n = 200000;
  std::vector<double> x(n), y(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
  y[123457] = 10.0;  // one spike
  // Ten thousand NaN values form the gap; the line must break there instead of bridging it.
  for (std::size_t i = 50000; i < 60000; ++i) y[i] = std::nan("");
  auto fig = figure::figure({.figsize = std::pair{4.0, 2.0}});
  Axes& ax = fig->add_subplot();
  // Axes fill the whole figure, so data coordinates map straight onto the 400 by 200 pixel raster.
  fig->subplots_adjust(0.0, 0.0, 1.0, 1.0);
  ax.plot(x, y, "k-", {{"linewidth", 1.0}});
  ax.set_xlim(0, static_cast<double>(n));
  ax.set_ylim(-1, 11);
  const Pixels p = decode(fig->print_to_string("png", {.dpi = 100.0}));
  ASSERT_EQ(p.w, 400);
  ASSERT_EQ(p.h, 200);
  // Maps an x value to a pixel column: 123457 / 200000 × 400 = 246.9, column 246.
  auto col = [&](double i) { return static_cast<int>(i / static_cast<double>(n) * p.w); };
  // Maps a y value over the -1..11 range to a row from the top: row(10) = 1/12 × 200 = 16, row(0)
  // = 11/12 × 200 = 183.
  auto row = [&](double v) { return static_cast<int>((11.0 - v) / 12.0 * p.h); };
  // The spike reaches its height.
  bool spike = false;
  // A 3 by 5 pixel window around the expected spike top allows for antialiasing and rounding.
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -2; dy <= 2; ++dy) spike |= p.dark(col(123457) + dx, row(10.0) + dy);
  EXPECT_TRUE(spike);
  // The gap stays empty, the line is drawn on both sides of it.
  for (int c = col(51000); c <= col(59000); ++c)
    for (int r = 5; r < p.h - 5; ++r) ASSERT_FALSE(p.dark(c, r)) << "column " << c << " row " << r;
  // Column 80 (x = 40000) lies before the gap and column 160 (x = 80000) after it; the zero line
  // may fall on row 183 or 184.
  EXPECT_TRUE(p.dark(col(40000), row(0.0)) || p.dark(col(40000), row(0.0) + 1));
  EXPECT_TRUE(p.dark(col(80000), row(0.0)) || p.dark(col(80000), row(0.0) + 1));
}

TEST_F(FigureOutput, PngKeepsTransparencyOnlyWhereThereIsSome) {
  // Draws the same small figure each time, so only the rc face colours differ between the two
  // outputs.
  auto draw = [] {
    auto fig = figure::figure({.figsize = std::pair{2.0, 1.0}});
    Axes& ax = fig->add_subplot();
    ax.plot(std::vector<double>{0, 1}, std::vector<double>{0, 1}, "r-");
    return fig->print_to_string("png", {.dpi = 50.0});
  };
  const std::string opaque = draw();
  // Byte 9 of IHDR is the PNG colour type.
  EXPECT_EQ(png_chunks(opaque)[0].data[9], 2);  // RGB
  const Pixels white = decode(opaque);
  ASSERT_FALSE(white.px.empty());
  // 0xFFFFFFFF is opaque white in decode's ARGB layout.
  EXPECT_EQ(white.px[0], 0xFFFFFFFFu);  // the corner is the white face

  // The last two hex digits set alpha to zero.
  rc_params().set("figure.facecolor", std::string("#ffffff00"));  // see-through faces
  rc_params().set("axes.facecolor", std::string("#ffffff00"));
  const std::string clear = draw();
  EXPECT_EQ(png_chunks(clear)[0].data[9], 6);  // RGBA
  const Pixels see_through = decode(clear);
  ASSERT_FALSE(see_through.px.empty());
  // The top byte is alpha; zero means the corner is fully transparent.
  EXPECT_EQ(see_through.px[0] >> 24, 0u);
  // Half-covered edge pixels of the red line read back red, not darkened.
  bool red_edge = false;
  // decode gives premultiplied values, so each channel times 255 over alpha recovers the colour;
  // alphas 41 to 199 select partly covered pixels, which must read red above 200 and blue below
  // 80.
  for (const std::uint32_t px : see_through.px) {
    const unsigned a = px >> 24;
    if (a > 40 && a < 200) red_edge |= ((px >> 16) & 0xFF) * 255 / a > 200 && (px & 0xFF) * 255 / a < 80;
  }
  EXPECT_TRUE(red_edge);
}

}  // namespace

TEST_F(FigureOutput, TextOfSeveralLinesSitsOnTheBaselineOfItsLastLine) {
  // Baseline alignment (the default) puts a label of two lines above its anchor, as a quake's
  // name and distance are written above its marker; only the last line's descent reaches below.
  auto fig = figure::figure({.figsize = std::pair{4.0, 4.0}});
  // Anchored at half of 4 inches, so the last line's baseline is at 2.0 inches.
  fig->text(0.5, 0.5, "AAg\nBBg", {{"fontsize", 12.0}});
  const BBox b = fig->tight_bbox();
  // 0.5 × 12 / 72 is about 0.083 inch.
  const double descent = 0.5 * 12 / 72;  // inches, well above a 12-point font's descent
  EXPECT_GT(b.y0, 2.0 - descent);
  EXPECT_LT(b.y0, 2.0);
  EXPECT_GT(b.y1, 2.0 + 12.0 / 72) << "the first line stands a line above the anchor";
}

TEST_F(FigureOutput, ATightBoxReachingPastTheFigureIsPaintedInItsFaceColour) {
  // A short figure whose title and date labels stand outside it, as a one-panel item figure's do.
  auto [fig, axes] = subplots(1, {.figsize = std::pair{4.0, 1.0}});
  axes[0]->plot(std::vector<double>{0, 1}, std::vector<double>{0, 1});
  axes[0]->set_title("A title larger than the room above the axes", {{"size", 20.0}});
  // Guards the premise: if the title fitted inside, the corner checks would test nothing.
  ASSERT_GT(fig->tight_bbox().y1, fig->height()) << "the fixture must reach past the figure";
  const auto pixels = decode(fig->print_to_string("png", {.dpi = 40.0, .bbox_inches = "tight"}));
  EXPECT_EQ(pixels.at(0, 0), 0xFFFFFFFFu) << "the top left corner lies outside the figure: opaque white";
  EXPECT_EQ(pixels.at(pixels.w - 1, 0), 0xFFFFFFFFu);
}

TEST_F(FigureOutput, APngCompressedInStripsSideBySideReadsBackAsOne) {
  // 600 rows: cut into strips when threads are allowed, one stream otherwise; the pixels agree.
  auto [fig, axes] = subplots(1, {.figsize = std::pair{8.0, 6.0}});
  // 5000 sine points give every row band some ink, so strips of different content are compared.
  std::vector<double> x(5000), y(5000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i), y[i] = std::sin(0.01 * x[i]);
  axes[0]->plot(x, y);
  axes[0]->set_title("strips");
  // A limit of 4 lets the encoder split rows into strips, 1 forces one stream; the limit is set to
  // 0 before decoding.
  tessera::set_thread_limit(4);
  const std::string striped = fig->print_to_string("png", {.dpi = 100.0});
  tessera::set_thread_limit(1);
  const std::string single = fig->print_to_string("png", {.dpi = 100.0});
  tessera::set_thread_limit(0);
  const auto a = decode(striped);
  const auto b = decode(single);
  // 6 inches at 100 dpi gives 600 rows.
  ASSERT_EQ(a.h, 600);
  EXPECT_EQ(a.w, b.w);
  EXPECT_TRUE(a.px == b.px) << "rows at the strips' edges are filtered against the row above";
}
