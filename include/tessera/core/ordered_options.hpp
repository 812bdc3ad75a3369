#pragma once
/// \file
/// `OrderedOptions`: a small map of option names to values that keeps the
/// order in which the names were first set (drawing options, font
/// descriptions, style overrides).

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessera {

/// Named values in the order their names were first set. Meant for the few
/// options one call takes: look-ups scan the entries, which for a handful of
/// names beats a tree or a hash. `Value` is any copyable type. Header-only.
template <class Value>
class OrderedOptions {
public:
  /// One option: its name and value.
  using Entry = std::pair<std::string, Value>;

  OrderedOptions() = default;
  /// The options of `entries` in order; a name given twice keeps its first
  /// position and its last value.
  OrderedOptions(std::initializer_list<Entry> entries) {
    entries_.reserve(entries.size());
    for (const auto& [name, value] : entries) set(name, value);
  }

  /// Sets `name` to `value`: in place when present (its position is kept),
  /// else appended. Returns this map.
  OrderedOptions& set(std::string_view name, Value value) {
    if (Value* v = find(name)) {
      *v = std::move(value);
    } else {
      entries_.emplace_back(std::string(name), std::move(value));
    }
    return *this;
  }

  /// Removes `name` if present; returns whether it was. Later entries keep their order.
  bool erase(std::string_view name) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == name; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }

  /// True when `name` is set.
  bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }
  /// The value of `name`, or nullptr when absent. The pointer stays valid
  /// until the next `set` of a new name or `erase`.
  const Value* find(std::string_view name) const noexcept {
    for (const auto& [k, v] : entries_)
      if (k == name) return &v;
    return nullptr;
  }
  /// The value of `name` for changing in place, or nullptr when absent.
  Value* find(std::string_view name) noexcept {
    return const_cast<Value*>(static_cast<const OrderedOptions&>(*this).find(name));
  }

  /// True when no option is set.
  bool empty() const noexcept { return entries_.empty(); }
  /// The number of options set.
  std::size_t size() const noexcept { return entries_.size(); }
  /// The options in order.
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  /// Iteration over the options in order.
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  /// Equal when both hold the same names with equal values in the same order.
  friend bool operator==(const OrderedOptions&, const OrderedOptions&) = default;

private:
  std::vector<Entry> entries_;
};

}  // namespace tessera
