// Drawing options: merging, checking against a call's names, and reading
// values of the kind a call needs.

#include "tessera/figure/options.hpp"

#include <algorithm>

#include "option_parsing.hpp"
#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"

namespace tessera::figure {

namespace {

[[noreturn]] void unexpected_option(std::string_view call, const std::string& name) {
  throw TypeError(std::string(call) + "() got an unexpected keyword argument '" + name + "'");
}

}  // namespace

// Every key of `other` is checked in a first pass, so a clash throws before any key is copied and
// this options object is left as it was.
DrawOptions& DrawOptions::merge(const DrawOptions& other) {
  for (const auto& [k, v] : other.entries())
    if (contains(k)) throw TypeError("got multiple values for keyword argument '" + k + "'");
  for (const auto& [k, v] : other.entries()) options_.set(k, v);
  return *this;
}

// Matches exact names only, with no aliases; `detail::check_options` is the alias-aware check.
void DrawOptions::check(std::string_view call, std::span<const std::string_view> known) const {
  for (const auto& [k, v] : entries())
    if (std::find(known.begin(), known.end(), k) == known.end()) unexpected_option(call, k);
}

namespace detail {

// When a call is given both the name and the alias, the name's value wins and the alias is never
// read. For example, {"c": "red", "color": "blue"} yields "blue".
const OptionValue* find_option(const DrawOptions& o, Option option) {
  if (const OptionValue* v = o.find(option.name)) return v;
  return option.alias.empty() ? nullptr : o.find(option.alias);
}

double number_of(const OptionValue& v, std::string_view name) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  throw TypeError("option '" + std::string(name) + "' takes a number");
}

std::string text_of(const OptionValue& v, std::string_view name) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  throw TypeError("option '" + std::string(name) + "' takes a text");
}

std::optional<double> opt_number(const DrawOptions& o, Option option) {
  // The error names the option's full name even when the caller used the alias, so "lw" given a
  // text reports "option 'linewidth' takes a number".
  if (const OptionValue* v = find_option(o, option)) return number_of(*v, option.name);
  return std::nullopt;
}

std::optional<std::string> opt_text(const DrawOptions& o, Option option) {
  if (const OptionValue* v = find_option(o, option)) return text_of(*v, option.name);
  return std::nullopt;
}

// A colour must be given as text; a number raises the TypeError from `text_of` before `to_rgba` is
// reached.
std::optional<Color> opt_color(const DrawOptions& o, Option option) {
  if (auto t = opt_text(o, option)) return to_rgba(*t);
  return std::nullopt;
}

std::optional<double> opt_alpha(const DrawOptions& o) {
  auto a = opt_number(o, kAlpha);
  // Both bounds are inclusive, so 0 and 1 pass.
  if (a && (*a < 0.0 || *a > 1.0)) throw ValueError("alpha (" + format_repr(*a) + ") is outside 0-1 range");
  return a;
}

void check_options(const DrawOptions& o, std::string_view call, std::span<const Option> known) {
  // A plain name, not a structured binding: clang 14 cannot capture those in a lambda.
  for (const auto& entry : o.entries()) {
    const std::string& k = entry.first;
    // A key is accepted when it equals some option's name or its non-empty alias.
    if (std::none_of(known.begin(), known.end(), [&](const Option& n) { return n.named(k); }))
      unexpected_option(call, k);
  }
}

}  // namespace detail

}  // namespace tessera::figure
