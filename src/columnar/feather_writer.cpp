// Feather version 2: the Arrow IPC file format. Magic, the schema message,
// one record batch message per chunk of rows, an end-of-stream marker, the
// footer (schema and batch blocks), its length and the magic again.
// Text columns are expanded from their dictionary into offsets and bytes
// one batch at a time, into buffers reused across batches.

#include <lz4frame.h>

#include <bit>
#include <cstring>
#include <string>

#include "arrow_ipc.hpp"
#include "file_sink.hpp"
#include "tessera/columnar.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/files.hpp"

namespace tessera::columnar {

namespace {

using detail::Block;
using detail::BufferSpec;
using detail::FieldNode;

constexpr std::size_t kAlignment = 8;
constexpr std::int64_t kUncompressedMarker = -1;

std::size_t padding(std::size_t n) { return (kAlignment - n % kAlignment) % kAlignment; }

// Bits [first, first + count) of an Arrow bitmap, re-based to bit 0.
void slice_bits(std::span<const std::uint8_t> bits, std::int64_t first, std::int64_t count, std::string& out) {
  const auto bytes = static_cast<std::size_t>((count + 7) / 8);
  out.assign(bytes, '\0');
  const auto byte0 = static_cast<std::size_t>(first / 8);
  const int shift = static_cast<int>(first % 8);
  if (shift == 0) {
    std::memcpy(out.data(), bits.data() + byte0, bytes);
  } else {
    for (std::size_t k = 0; k < bytes; ++k) {
      unsigned v = bits[byte0 + k] >> shift;
      if (byte0 + k + 1 < bits.size()) v |= static_cast<unsigned>(bits[byte0 + k + 1]) << (8 - shift);
      out[k] = static_cast<char>(v);
    }
  }
  if (count % 8)
    out[bytes - 1] = static_cast<char>(static_cast<unsigned char>(out[bytes - 1]) & ((1u << (count % 8)) - 1));
}

std::int64_t count_nulls(const std::string& bits, std::int64_t count) {
  std::int64_t valid = 0;
  for (unsigned char c : bits) valid += std::popcount(c);
  return count - valid;
}

// Assembles the body of one record batch: buffers 8-byte aligned, each
// compressed on its own when that makes it smaller.
class BodyBuilder {
public:
  explicit BodyBuilder(bool compress) : compress_(compress) {}

  void reset() {
    body_.clear();
    specs_.clear();
  }
  void add(std::string_view raw) {
    const std::size_t offset = body_.size();
    if (raw.empty()) {
      specs_.push_back({static_cast<std::int64_t>(offset), 0});
      return;
    }
    if (!compress_) {
      body_.append(raw);
    } else {
      const std::size_t bound = LZ4F_compressFrameBound(raw.size(), nullptr);
      scratch_.resize(bound);
      const std::size_t n = LZ4F_compressFrame(scratch_.data(), bound, raw.data(), raw.size(), nullptr);
      if (LZ4F_isError(n)) throw RuntimeError(std::string("LZ4 frame compression failed: ") + LZ4F_getErrorName(n));
      const bool smaller = n < raw.size();
      const std::int64_t prefix = smaller ? static_cast<std::int64_t>(raw.size()) : kUncompressedMarker;
      body_.append(reinterpret_cast<const char*>(&prefix), sizeof prefix);
      if (smaller) body_.append(scratch_.data(), n);
      else
        body_.append(raw);
    }
    specs_.push_back({static_cast<std::int64_t>(offset), static_cast<std::int64_t>(body_.size() - offset)});
    body_.append(padding(body_.size()), '\0');
  }
  const std::string& body() const noexcept { return body_; }
  const std::vector<BufferSpec>& specs() const noexcept { return specs_; }

private:
  bool compress_;
  std::string body_;
  std::string scratch_;
  std::vector<BufferSpec> specs_;
};

class FeatherWriter {
public:
  FeatherWriter(const ArrowTable& table, const std::filesystem::path& path, const FeatherWriteOptions& options)
      : table_(table), options_(options), sink_(path), body_(options.compression == FeatherCompression::lz4_frame) {}

  void write() {
    sink_.write(detail::kArrowMagic, 6);
    sink_.write_zeros(2);
    write_message(detail::schema_message(table_.fields(), table_.metadata()), {});
    for (std::int64_t first = 0; first < table_.num_rows(); first += options_.chunk_size)
      write_batch(first, std::min(options_.chunk_size, table_.num_rows() - first));
    const std::uint32_t eos[2] = {detail::kContinuation, 0};
    sink_.write(eos, sizeof eos);
    const std::string footer = detail::footer(table_.fields(), table_.metadata(), blocks_);
    sink_.write(footer);
    const auto footer_length = static_cast<std::int32_t>(footer.size());
    sink_.write(&footer_length, 4);
    sink_.write(detail::kArrowMagic, 6);
    sink_.close();
  }

private:
  // Writes an encapsulated message and its body; returns the block that locates it.
  Block write_message(const std::string& flatbuffer, std::string_view body) {
    Block block{};
    block.offset = sink_.position();
    const std::string meta = detail::encapsulate(flatbuffer);
    sink_.write(meta);
    sink_.write(body);
    block.meta_data_length = static_cast<std::int32_t>(meta.size());
    block.body_length = static_cast<std::int64_t>(body.size());
    return block;
  }

  void write_batch(std::int64_t first, std::int64_t count) {
    body_.reset();
    nodes_.clear();
    const auto begin = static_cast<std::size_t>(first);
    const auto n = static_cast<std::size_t>(count);
    for (std::size_t c = 0; c < table_.num_columns(); ++c) {
      const ArrowColumn& col = table_.column(c);
      std::int64_t nulls = 0;
      if (col.null_count() != 0) {
        slice_bits(col.validity(), first, count, bits_);
        nulls = count_nulls(bits_, count);
      }
      nodes_.push_back({count, nulls});
      body_.add(nulls != 0 ? std::string_view(bits_) : std::string_view());
      switch (col.type()) {
        case TypeId::float32:
        case TypeId::int32: add_values(col.value_bits(), begin, n, 4); break;
        case TypeId::float64:
        case TypeId::int64:
        case TypeId::timestamp_ns: add_values(col.value_bits(), begin, n, 8); break;
        case TypeId::boolean:
          slice_bits(col.value_bits(), first, count, bits_);
          body_.add(bits_);
          break;
        case TypeId::utf8: add_dictionary_texts(col, begin, n); break;
        case TypeId::binary: add_binary(col, begin, n); break;
      }
    }
    const std::string meta = detail::record_batch_message(count, nodes_, body_.specs(),
                                                          options_.compression == FeatherCompression::lz4_frame,
                                                          static_cast<std::int64_t>(body_.body().size()));
    blocks_.push_back(write_message(meta, body_.body()));
  }

  void add_values(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t n, std::size_t width) {
    body_.add(std::string_view(reinterpret_cast<const char*>(bytes.data()) + begin * width, n * width));
  }

  void add_dictionary_texts(const ArrowColumn& col, std::size_t begin, std::size_t n) {
    const auto indices = col.indices();
    const auto dict_offsets = col.dictionary_offsets();
    const char* dict = col.dictionary_bytes().data();
    offsets_.resize(n + 1);
    offsets_[0] = 0;
    texts_.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const auto row = static_cast<std::int64_t>(begin + i);
      if (!col.is_null(row)) {
        const auto k = static_cast<std::size_t>(indices[begin + i]);
        texts_.append(dict + dict_offsets[k], static_cast<std::size_t>(dict_offsets[k + 1] - dict_offsets[k]));
      }
      if (texts_.size() > static_cast<std::size_t>(INT32_MAX))
        throw ValueError("a record batch of text column exceeds 2 GiB; use a smaller chunk size");
      offsets_[i + 1] = static_cast<std::int32_t>(texts_.size());
    }
    body_.add(std::string_view(reinterpret_cast<const char*>(offsets_.data()), offsets_.size() * 4));
    body_.add(texts_);
  }

  void add_binary(const ArrowColumn& col, std::size_t begin, std::size_t n) {
    const auto offsets = col.offsets();
    const std::int32_t base = offsets[begin];
    offsets_.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i) offsets_[i] = offsets[begin + i] - base;
    body_.add(std::string_view(reinterpret_cast<const char*>(offsets_.data()), offsets_.size() * 4));
    body_.add(col.bytes().substr(static_cast<std::size_t>(base), static_cast<std::size_t>(offsets[begin + n] - base)));
  }

  const ArrowTable& table_;
  const FeatherWriteOptions& options_;
  detail::FileSink sink_;
  BodyBuilder body_;
  std::vector<FieldNode> nodes_;
  std::vector<Block> blocks_;
  std::string bits_;
  std::vector<std::int32_t> offsets_;
  std::string texts_;
};

}  // namespace

void write_feather(const ArrowTable& table, const std::filesystem::path& path, const FeatherWriteOptions& options) {
  if (options.chunk_size <= 0)
    throw ValueError("chunk_size must be positive, got " + std::to_string(options.chunk_size));
  write_replacing(path, [&](const std::filesystem::path& fresh) { FeatherWriter(table, fresh, options).write(); });
}

}  // namespace tessera::columnar
