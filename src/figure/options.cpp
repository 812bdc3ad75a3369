#include "tessera/figure/options.hpp"

#include <algorithm>

#include "tessera/core/errors.hpp"

namespace tessera::figure {

DrawOptions::DrawOptions(std::initializer_list<std::pair<std::string, OptionValue>> entries) {
  for (const auto& [k, v] : entries) set(k, v);
}

DrawOptions& DrawOptions::set(std::string_view name, OptionValue value) {
  for (auto& [k, v] : entries_) {
    if (k == name) {
      v = std::move(value);
      return *this;
    }
  }
  entries_.emplace_back(std::string(name), std::move(value));
  return *this;
}

DrawOptions& DrawOptions::merge(const DrawOptions& other) {
  for (const auto& [k, v] : other.entries_)
    if (contains(k)) throw TypeError("got multiple values for keyword argument '" + k + "'");
  for (const auto& [k, v] : other.entries_) entries_.emplace_back(k, v);
  return *this;
}

bool DrawOptions::erase(std::string_view name) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == name; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool DrawOptions::contains(std::string_view name) const { return find(name) != nullptr; }

const OptionValue* DrawOptions::find(std::string_view name) const {
  for (const auto& [k, v] : entries_)
    if (k == name) return &v;
  return nullptr;
}

void DrawOptions::check(std::string_view call, std::span<const std::string_view> known) const {
  for (const auto& [k, v] : entries_)
    if (std::find(known.begin(), known.end(), k) == known.end())
      throw TypeError(std::string(call) + "() got an unexpected keyword argument '" + k + "'");
}

}  // namespace tessera::figure
