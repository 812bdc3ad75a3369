#pragma once
/// \file
/// `DrawOptions`: the further named options of a drawing call ("color",
/// "linewidth", "alpha", ...). Any name may be stored; the drawing call that
/// receives the options checks them and throws for a name it does not know.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tessera/core/ordered_options.hpp"
#include "tessera/figure/style.hpp"
#include "tessera/visibility/figure.hpp"

namespace tessera::figure {

/// One option value: a flag, a number, a text (colours, styles, labels) or a
/// list of texts.
using OptionValue = StyleValue;

/// An ordered map of option names to values.
///
/// Names a drawing call understands (aliases in brackets); each call accepts
/// the subset listed in its documentation:
/// - lines: "color" ("c"), "linewidth" ("lw"), "linestyle" ("ls"), "alpha",
///   "marker", "markersize" ("ms"), "markerfacecolor" ("mfc"),
///   "markeredgecolor" ("mec"), "markeredgewidth" ("mew"), "label", "zorder",
///   "visible";
/// - scatter: "s", "color" ("c"), "marker", "alpha", "label", "linewidths",
///   "edgecolors", "zorder";
/// - patches (bar, fill_between): "color", "facecolor", "edgecolor",
///   "linewidth" ("lw"), "alpha", "label", "zorder";
/// - text: "color" ("c"), "fontsize" ("size"), "fontweight" ("weight"),
///   "fontstyle" ("style"), "fontfamily" ("family"), "alpha", "rotation",
///   "ha" ("horizontalalignment"), "va" ("verticalalignment"), "zorder";
/// - arrows: "arrowstyle", "color", "linewidth" ("lw"), "alpha", "shrinkA", "shrinkB".
class TESSERA_FIGURE_API DrawOptions {
public:
  /// No options.
  DrawOptions() = default;
  /// The options of `entries` in order (a repeated name keeps its first position and last value).
  DrawOptions(std::initializer_list<std::pair<std::string, OptionValue>> entries) : options_(entries) {}

  /// Sets `name`, replacing an earlier value of it (its position is kept).
  DrawOptions& set(std::string_view name, OptionValue value) {
    options_.set(name, std::move(value));
    return *this;
  }
  /// Adds every option of `other`.
  /// \throws TypeError "got multiple values for keyword argument '<name>'" when a
  /// name is already present (as a caller's "label" would clash with the label
  /// the caller's code sets itself); nothing is added then.
  DrawOptions& merge(const DrawOptions& other);
  /// Removes `name` if present; returns whether it was.
  bool erase(std::string_view name) { return options_.erase(name); }

  /// True when `name` is set.
  bool contains(std::string_view name) const { return options_.contains(name); }
  /// The value of `name`, or nullptr when absent.
  const OptionValue* find(std::string_view name) const { return options_.find(name); }
  /// True when no option is set.
  bool empty() const { return options_.empty(); }
  /// The number of options set.
  std::size_t size() const { return options_.size(); }
  /// The options in the order they were set.
  const std::vector<std::pair<std::string, OptionValue>>& entries() const { return options_.entries(); }

  /// Checks that every name is in `known` (a call's accepted names).
  /// \throws TypeError "<call>() got an unexpected keyword argument '<name>'"
  /// for the first name that is not.
  void check(std::string_view call, std::span<const std::string_view> known) const;

  /// Equal when both hold the same names with equal values in the same order.
  friend bool operator==(const DrawOptions&, const DrawOptions&) = default;

private:
  OrderedOptions<OptionValue> options_;
};

}  // namespace tessera::figure
