#pragma once
/// \file
/// Allocation helpers for the large column buffers of sample-form tables.

#include <cstddef>
#include <vector>

#include "tessera/visibility/core.hpp"

namespace tessera {

/// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes)
/// with huge pages. A hint only: does nothing where unsupported.
TESSERA_CORE_API void advise_huge_pages(void* data, std::size_t bytes) noexcept;

/// Resizes `v` to `n` copies of `fill`, first hinting huge pages for a fresh
/// allocation: with 4 KiB pages, first-touch page faults cost about a fifth of
/// filling tens of megabytes.
template <class T>
void resize_large(std::vector<T>& v, std::size_t n, const T& fill = T()) {
  if (v.capacity() < n) {
    v.reserve(n);
    advise_huge_pages(v.data() + v.size(), (n - v.size()) * sizeof(T));
  }
  v.resize(n, fill);
}

}  // namespace tessera
