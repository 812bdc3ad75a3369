#include "png.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/parallel.hpp"

namespace tessera::figure::detail {

namespace {

// Deflate level 1 with run-length matching: "Up"-filtered figure rows are
// long runs of zeros, which this finds at a fraction of the default's cost.
constexpr int kDeflateLevel = 1;
constexpr int kDeflateStrategy = Z_RLE;
constexpr unsigned char kFilterUp = 2;
constexpr std::size_t kChunkLimit = 1u << 20;  // bytes of compressed data per IDAT
// Rows below which an image is not worth cutting into strips compressed side by side.
constexpr std::size_t kMinStripRows = 256;

void put_be32(std::string& s, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  s.append(b, 4);
}

void put_chunk(std::string& out, const char* type, const unsigned char* data, std::size_t size) {
  put_be32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(size + 4));
  put_be32(out, static_cast<std::uint32_t>(crc));
}

bool is_opaque(const unsigned char* pixels, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    const auto* px = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    std::uint32_t all = 0xFF000000u;
    for (int x = 0; x < width; ++x) all &= px[x];
    if (all != 0xFF000000u) return false;
  }
  return true;
}

// One row of premultiplied native-endian ARGB32 pixels as straight RGB(A) bytes.
void unpremultiply_row(const std::uint32_t* px, int width, unsigned char* out, bool alpha) {
  const int channels = alpha ? 4 : 3;
  for (int x = 0; x < width; ++x, out += channels) {
    const std::uint32_t p = px[x];
    const unsigned a = p >> 24;
    unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 255 && a != 0) {
      r = (r * 255 + a / 2) / a;
      g = (g * 255 + a / 2) / a;
      b = (b * 255 + a / 2) / a;
    }
    out[0] = static_cast<unsigned char>(r);
    out[1] = static_cast<unsigned char>(g);
    out[2] = static_cast<unsigned char>(b);
    if (alpha) out[3] = static_cast<unsigned char>(a);
  }
}

/// Deflate data of some rows, filtered "Up" (the row above the first is read from the image).
struct Strip {
  std::string deflated;  // raw deflate, ending on a byte boundary unless it is the last strip
  uLong adler = 1;       // Adler-32 of the filtered rows
  std::size_t length = 0;
};

Strip compress_strip(const unsigned char* pixels, int width, int stride, bool alpha, std::size_t row_bytes,
                     std::size_t first, std::size_t last, bool final) {
  // The stream is ended on every way out, a failed allocation included.
  struct Deflater {
    z_stream z{};
    Deflater() {
      if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, kDeflateStrategy) != Z_OK) {
        throw RuntimeError("cannot start PNG compression");
      }
    }
    ~Deflater() { deflateEnd(&z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
  } deflater;
  z_stream& z = deflater.z;
  Strip strip;
  std::vector<unsigned char> previous(row_bytes, 0), current(row_bytes), filtered(row_bytes + 1);
  std::vector<unsigned char> compressed(kChunkLimit);
  const auto row = [&](std::size_t y) {
    return reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
  };
  if (first > 0) unpremultiply_row(row(first - 1), width, previous.data(), alpha);
  auto drain = [&](int flush) {
    do {
      z.next_out = compressed.data();
      z.avail_out = static_cast<uInt>(compressed.size());
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw RuntimeError("PNG compression failed");
      strip.deflated.append(reinterpret_cast<const char*>(compressed.data()), compressed.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  filtered[0] = kFilterUp;
  for (std::size_t y = first; y < last; ++y) {
    unpremultiply_row(row(y), width, current.data(), alpha);
    for (std::size_t i = 0; i < row_bytes; ++i) {
      filtered[i + 1] = static_cast<unsigned char>(current[i] - previous[i]);
    }
    previous.swap(current);
    strip.adler = adler32(strip.adler, filtered.data(), static_cast<uInt>(filtered.size()));
    strip.length += filtered.size();
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    drain(Z_NO_FLUSH);
  }
  drain(final ? Z_FINISH : Z_SYNC_FLUSH);
  return strip;
}

}  // namespace

std::string encode_png(cairo_surface_t* surface, double dpi) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);

  std::string out("\x89PNG\r\n\x1a\n", 8);
  unsigned char ihdr[13];
  const auto be = [](unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
  };
  be(ihdr, static_cast<std::uint32_t>(width));
  be(ihdr + 4, static_cast<std::uint32_t>(height));
  ihdr[8] = 8;  // bits per channel
  const bool alpha = !is_opaque(pixels, width, height, stride);
  ihdr[9] = alpha ? 6 : 2;  // RGBA, or RGB for an opaque figure
  ihdr[10] = 0;             // deflate
  ihdr[11] = 0;             // adaptive filtering, one filter byte per row
  ihdr[12] = 0;             // no interlace
  put_chunk(out, "IHDR", ihdr, sizeof ihdr);

  unsigned char phys[9];
  const auto per_metre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  be(phys, per_metre);
  be(phys + 4, per_metre);
  phys[8] = 1;  // unit: metre
  put_chunk(out, "pHYs", phys, sizeof phys);

  // The image data is one zlib stream: a header, the strips' deflate data one
  // after the other (each but the last ends on a byte boundary, so they join),
  // and the Adler-32 of all filtered rows.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
  const auto rows = static_cast<std::size_t>(height);
  const std::size_t strips = std::max<std::size_t>(1, std::min(thread_limit(), rows / kMinStripRows));
  std::vector<Strip> parts(strips);
  tessera::detail::parallel_for(strips, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t s = first; s < last; ++s) {
      parts[s] = compress_strip(pixels, width, stride, alpha, row_bytes, s * rows / strips, (s + 1) * rows / strips,
                                s + 1 == strips);
    }
  });
  std::string stream = {static_cast<char>(0x78), static_cast<char>(0x01)};  // deflate, 32 KiB window, fastest
  uLong adler = adler32(0L, Z_NULL, 0);
  for (const Strip& part : parts) {
    stream += part.deflated;
    adler = adler32_combine(adler, part.adler, static_cast<z_off_t>(part.length));
  }
  put_be32(stream, static_cast<std::uint32_t>(adler));
  for (std::size_t at = 0; at < stream.size(); at += kChunkLimit) {
    const std::size_t n = std::min(kChunkLimit, stream.size() - at);
    put_chunk(out, "IDAT", reinterpret_cast<const unsigned char*>(stream.data() + at), n);
  }
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace tessera::figure::detail
