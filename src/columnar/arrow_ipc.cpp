/*
 * Builds the flatbuffer messages of the Arrow IPC format for a table: the schema, record-batch
 * headers and the file footer, plus the length-prefixed framing each message gets in a stream.
 * Each public builder uses its own FlatBuilder and finishes it through `message` or `footer`;
 * `add_schema` is shared so that the schema message and the footer describe the fields the same
 * way. `serialize_schema` chains `schema_message` and `encapsulate` to give the framed schema of
 * an `ArrowTable`.
 */
#include "arrow_ipc.hpp"

#include <cstring>

namespace tessera::columnar::detail {

namespace {

// Tags of the Type union and MessageHeader union.
enum : std::uint8_t {
  kTypeInt = 2,
  kTypeFloatingPoint = 3,
  kTypeBinary = 4,
  kTypeUtf8 = 5,
  kTypeBool = 6,
  kTypeTimestamp = 10
};
enum : std::uint8_t { kHeaderSchema = 1, kHeaderRecordBatch = 3 };
constexpr std::int16_t kPrecisionSingle = 1, kPrecisionDouble = 2;
constexpr std::int16_t kTimeUnitNanosecond = 3;

// Union tag of a field's type; both widths of an integer or float share one tag, and the width is
// carried by the table from `add_type`. An enum value outside the listed cases falls through to 0.
std::uint8_t type_tag(TypeId type) {
  switch (type) {
    case TypeId::int32:
    case TypeId::int64: return kTypeInt;
    case TypeId::float32:
    case TypeId::float64: return kTypeFloatingPoint;
    case TypeId::boolean: return kTypeBool;
    case TypeId::utf8: return kTypeUtf8;
    case TypeId::binary: return kTypeBinary;
    case TypeId::timestamp_ns: return kTypeTimestamp;
  }
  return 0;
}

// Builds the type table whose tag `type_tag` gives. Boolean, text and binary types carry no
// parameters, so their table stays empty.
FlatBuilder::Ref add_type(FlatBuilder& b, TypeId type) {
  b.start_table();
  switch (type) {
    case TypeId::int32:
    case TypeId::int64:
      b.add_scalar<std::int32_t>(0, type == TypeId::int32 ? 32 : 64);  // bitWidth
      b.add_scalar<std::uint8_t>(1, 1);                                // is_signed
      break;
    case TypeId::float32:
    case TypeId::float64:
      b.add_scalar<std::int16_t>(0, type == TypeId::float32 ? kPrecisionSingle : kPrecisionDouble);
      break;
    case TypeId::timestamp_ns: b.add_scalar<std::int16_t>(0, kTimeUnitNanosecond); break;  // no timezone
    case TypeId::boolean:
    case TypeId::utf8:
    case TypeId::binary: break;
  }
  return b.end_table();
}

// Each pair is built as a small table of two strings, both created before `start_table`, since
// nested objects cannot be begun while a table is open.
FlatBuilder::Ref add_key_values(FlatBuilder& b, const KeyValueMetadata& metadata) {
  std::vector<FlatBuilder::Ref> pairs;
  pairs.reserve(metadata.size());
  for (const auto& [key, value] : metadata) {
    const auto k = b.create_string(key);
    const auto v = b.create_string(value);
    b.start_table();
    b.add_offset(0, k);
    b.add_offset(1, v);
    pairs.push_back(b.end_table());
  }
  return b.create_offset_vector(pairs);
}

}  // namespace

// Every nested object of a field (name, type table, an empty children vector) is created before
// the field's own table is started. Slot 4 is left unset, so no field carries a dictionary.
FlatBuilder::Ref add_schema(FlatBuilder& b, const std::vector<Field>& fields, const KeyValueMetadata& metadata) {
  std::vector<FlatBuilder::Ref> refs;
  refs.reserve(fields.size());
  for (const Field& f : fields) {
    const auto name = b.create_string(f.name);
    const auto type = add_type(b, f.type);
    const auto children = b.create_offset_vector({});
    b.start_table();
    b.add_offset(0, name);
    b.add_scalar<std::uint8_t>(1, f.nullable ? 1 : 0);
    b.add_scalar<std::uint8_t>(2, type_tag(f.type));
    b.add_offset(3, type);
    b.add_offset(5, children);
    refs.push_back(b.end_table());
  }
  const auto field_vector = b.create_offset_vector(refs);
  const bool has_metadata = !metadata.empty();
  // 0 stands for no metadata; the slot is added only when `has_metadata`, so a 0 offset is never
  // written.
  const auto meta = has_metadata ? add_key_values(b, metadata) : 0;
  b.start_table();
  b.add_scalar<std::int16_t>(0, 0);  // little endian
  b.add_offset(1, field_vector);
  if (has_metadata) b.add_offset(2, meta);
  return b.end_table();
}

namespace {

// Wraps a finished header table; `body_length` is 0 for a schema and the byte size of the batch
// body otherwise.
std::string message(FlatBuilder& b, std::uint8_t header_type, FlatBuilder::Ref header, std::int64_t body_length) {
  b.start_table();
  b.add_scalar<std::int64_t>(3, body_length);
  b.add_offset(2, header);
  b.add_scalar<std::int16_t>(0, kMetadataVersionV5);
  b.add_scalar<std::uint8_t>(1, header_type);
  return b.finish(b.end_table());
}

}  // namespace

std::string schema_message(const std::vector<Field>& fields, const KeyValueMetadata& metadata) {
  FlatBuilder b;
  const auto schema = add_schema(b, fields, metadata);
  return message(b, kHeaderSchema, schema, 0);
}

std::string record_batch_message(std::int64_t length, const std::vector<FieldNode>& nodes,
                                 const std::vector<BufferSpec>& buffers, bool lz4_frame, std::int64_t body_length) {
  FlatBuilder b;
  FlatBuilder::Ref compression = 0;
  // The compression table is built first because the batch table, once started, cannot contain
  // another table's construction.
  if (lz4_frame) {
    b.start_table();
    b.add_scalar<std::int8_t>(0, 0);  // LZ4_FRAME
    b.add_scalar<std::int8_t>(1, 0);  // BUFFER: each buffer compressed on its own
    compression = b.end_table();
  }
  // Nodes and buffers are copied as raw structs, each vector aligned to 8 bytes.
  const auto node_vector = b.create_struct_vector(nodes.data(), nodes.size(), sizeof(FieldNode), 8);
  const auto buffer_vector = b.create_struct_vector(buffers.data(), buffers.size(), sizeof(BufferSpec), 8);
  b.start_table();
  b.add_scalar<std::int64_t>(0, length);
  b.add_offset(1, node_vector);
  b.add_offset(2, buffer_vector);
  if (lz4_frame) b.add_offset(3, compression);
  const auto batch = b.end_table();
  return message(b, kHeaderRecordBatch, batch, body_length);
}

std::string footer(const std::vector<Field>& fields, const KeyValueMetadata& metadata,
                   const std::vector<Block>& batches) {
  FlatBuilder b;
  const auto schema = add_schema(b, fields, metadata);
  // No dictionary blocks are ever listed, matching fields that leave the dictionary slot unset.
  const auto dictionaries = b.create_struct_vector(nullptr, 0, sizeof(Block), 8);
  const auto blocks = b.create_struct_vector(batches.data(), batches.size(), sizeof(Block), 8);
  b.start_table();
  b.add_offset(1, schema);
  b.add_offset(2, dictionaries);
  b.add_offset(3, blocks);
  b.add_scalar<std::int16_t>(0, kMetadataVersionV5);
  return b.finish(b.end_table());
}

// Frames a message as a 4-byte marker, a 4-byte length and the message zero-padded to a multiple
// of 8. A 13-byte message gets padded 16 and a 24-byte result.
std::string encapsulate(const std::string& message) {
  const std::size_t padded = (message.size() + 7) / 8 * 8;
  std::string out(8 + padded, '\0');
  const std::uint32_t marker = kContinuation;
  const auto length = static_cast<std::int32_t>(padded);
  std::memcpy(out.data(), &marker, 4);
  std::memcpy(out.data() + 4, &length, 4);
  std::memcpy(out.data() + 8, message.data(), message.size());
  return out;
}

}  // namespace tessera::columnar::detail

namespace tessera::columnar {

std::string serialize_schema(const ArrowTable& table) {
  return detail::encapsulate(detail::schema_message(table.fields(), table.metadata()));
}

}  // namespace tessera::columnar
