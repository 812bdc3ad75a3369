#pragma once
// Arrow IPC metadata: the Schema, RecordBatch and Footer flatbuffers and the
// encapsulation of messages (continuation marker, length, padding).

#include <cstdint>
#include <string>
#include <vector>

#include "flatbuffer.hpp"
#include "tessera/columnar.hpp"

namespace tessera::columnar::detail {

inline constexpr std::uint32_t kContinuation = 0xFFFFFFFF;
inline constexpr std::int16_t kMetadataVersionV5 = 4;
inline constexpr char kArrowMagic[] = "ARROW1";

// Layouts of the flatbuffer structs (little-endian, 8-byte aligned).
struct FieldNode {
  std::int64_t length;
  std::int64_t null_count;
};
struct BufferSpec {
  std::int64_t offset;
  std::int64_t length;
};
struct Block {
  std::int64_t offset;
  std::int32_t meta_data_length;
  std::int32_t padding;
  std::int64_t body_length;
};
static_assert(sizeof(FieldNode) == 16 && sizeof(BufferSpec) == 16 && sizeof(Block) == 24);

/// Adds a Schema table (fields and custom metadata) to `b`.
FlatBuilder::Ref add_schema(FlatBuilder& b, const std::vector<Field>& fields, const KeyValueMetadata& metadata);

/// A finished Message flatbuffer holding the schema.
std::string schema_message(const std::vector<Field>& fields, const KeyValueMetadata& metadata);

/// A finished Message flatbuffer holding a RecordBatch header.
std::string record_batch_message(std::int64_t length, const std::vector<FieldNode>& nodes,
                                 const std::vector<BufferSpec>& buffers, bool lz4_frame, std::int64_t body_length);

/// A finished Footer flatbuffer.
std::string footer(const std::vector<Field>& fields, const KeyValueMetadata& metadata,
                   const std::vector<Block>& batches);

/// The encapsulated form of a message flatbuffer: 0xFFFFFFFF, int32 length of
/// the flatbuffer padded to 8 bytes, the flatbuffer, the padding.
std::string encapsulate(const std::string& message);

}  // namespace tessera::columnar::detail
