#pragma once
// A minimal flatbuffer builder: enough for the Arrow Schema, Message and
// Footer tables. It fills the buffer from the back,
// so children exist before the tables that point at them and every offset is
// a forward one. Positions ("refs") count bytes from the end of the buffer.
// Alignment is relative to the end too; `finish` pads the front so the whole
// buffer is a multiple of the largest alignment used.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessera::columnar::detail {

class FlatBuilder {
public:
  using Ref = std::uint32_t;

  /// Bytes written so far.
  std::size_t size() const noexcept { return size_; }

  Ref create_string(std::string_view s) {
    align(4, s.size() + 1);
    push_zeros(1);
    push_raw(s.data(), s.size());
    push_scalar(static_cast<std::uint32_t>(s.size()));
    return ref();
  }

  /// A vector of references to tables or strings.
  Ref create_offset_vector(std::span<const Ref> refs) {
    align(4, refs.size() * 4);
    for (std::size_t k = refs.size(); k-- > 0;) push_offset(refs[k]);
    push_scalar(static_cast<std::uint32_t>(refs.size()));
    return ref();
  }

  /// A vector of structs given as raw bytes (`count` structs of `struct_size` bytes, aligned to
  /// `struct_align`).
  Ref create_struct_vector(const void* data, std::size_t count, std::size_t struct_size, std::size_t struct_align) {
    // The length sits right before the first element, so both alignments must hold.
    align(std::max<std::size_t>(struct_align, 4), count * struct_size);
    push_raw(data, count * struct_size);
    align(4, 0);
    push_scalar(static_cast<std::uint32_t>(count));
    return ref();
  }

  void start_table() {
    fields_.clear();
    table_start_ = ref();
  }
  template <class T>
  void add_scalar(int slot, T value) {
    push_scalar(value);
    fields_.emplace_back(slot, ref());
  }
  void add_offset(int slot, Ref target) {
    push_offset(target);
    fields_.emplace_back(slot, ref());
  }
  /// Adds an inline struct given as raw bytes.
  void add_struct(int slot, const void* data, std::size_t bytes, std::size_t struct_align) {
    align(struct_align, bytes);
    push_raw(data, bytes);
    fields_.emplace_back(slot, ref());
  }
  Ref end_table() {
    push_scalar(std::int32_t{0});  // soffset to the vtable, patched below
    const Ref table = ref();
    int slots = 0;
    for (const auto& f : fields_) slots = std::max(slots, f.first + 1);
    std::vector<std::uint16_t> entries(static_cast<std::size_t>(slots), 0);
    for (const auto& f : fields_)
      entries[static_cast<std::size_t>(f.first)] = static_cast<std::uint16_t>(table - f.second);
    for (std::size_t k = entries.size(); k-- > 0;) push_scalar(entries[k]);
    push_scalar(static_cast<std::uint16_t>(table - table_start_));
    push_scalar(static_cast<std::uint16_t>(4 + 2 * slots));
    const Ref vtable = ref();
    const std::int32_t soffset = static_cast<std::int32_t>(vtable - table);
    std::memcpy(at(table), &soffset, 4);
    return table;
  }

  /// Finishes with `root` as the root table and returns the bytes.
  std::string finish(Ref root) {
    align(std::max<std::size_t>(min_align_, 4), 4);
    push_offset(root);
    return std::string(reinterpret_cast<const char*>(buf_.data() + (buf_.size() - size_)), size_);
  }

private:
  Ref ref() const noexcept { return static_cast<Ref>(size_); }
  std::uint8_t* at(Ref r) noexcept { return buf_.data() + (buf_.size() - r); }

  void reserve(std::size_t n) {
    if (buf_.size() - size_ >= n) return;
    std::size_t cap = std::max<std::size_t>(buf_.size() * 2, 256);
    while (cap - size_ < n) cap *= 2;
    std::vector<std::uint8_t> grown(cap);
    if (size_) std::memcpy(grown.data() + (cap - size_), buf_.data() + (buf_.size() - size_), size_);
    buf_ = std::move(grown);
  }
  void push_raw(const void* p, std::size_t n) {
    reserve(n);
    size_ += n;
    if (n) std::memcpy(buf_.data() + (buf_.size() - size_), p, n);
  }
  void push_zeros(std::size_t n) {
    reserve(n);
    size_ += n;
    if (n) std::memset(buf_.data() + (buf_.size() - size_), 0, n);
  }
  // Pads so that after `additional` more bytes the size is a multiple of `alignment`.
  void align(std::size_t alignment, std::size_t additional) {
    min_align_ = std::max(min_align_, alignment);
    push_zeros((alignment - (size_ + additional) % alignment) % alignment);
  }
  template <class T>
  void push_scalar(T v) {
    align(sizeof(T), sizeof(T));
    push_raw(&v, sizeof(T));
  }
  // An unsigned offset from the slot being written forward to `target`.
  void push_offset(Ref target) {
    align(4, 4);
    push_scalar(static_cast<std::uint32_t>(size_ + 4 - target));
  }

  std::vector<std::uint8_t> buf_;
  std::size_t size_ = 0;
  std::size_t min_align_ = 1;
  std::vector<std::pair<int, Ref>> fields_;
  Ref table_start_ = 0;
};

}  // namespace tessera::columnar::detail
