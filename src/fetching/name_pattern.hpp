#pragma once
// The name rule of the cache look-ups: the caller's text is a regular
// expression searched anywhere in a name, case-sensitively (PCRE2, UTF-8).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tessera/core/column.hpp"

namespace tessera::fetching::detail {

class NamePattern {
public:
  // Compiles `pattern`. Throws ValueError naming the pattern and the fault
  // when it is not a valid expression.
  explicit NamePattern(std::string_view pattern);
  ~NamePattern();
  NamePattern(const NamePattern&) = delete;
  NamePattern& operator=(const NamePattern&) = delete;

  // Whether the pattern occurs in `name`. Ill-formed UTF-8 in a name is
  // matched safely (it never matches a character). Throws ValueError when the
  // match would take too long (a pattern of runaway backtracking).
  bool search(std::string_view name) const;

  // One byte per value of `names`: 1 where the value's text contains a match.
  // Missing values never match.
  std::vector<std::uint8_t> mask(const Column& names) const;

private:
  struct Impl;
  std::string pattern_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessera::fetching::detail
