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

#include "tessera/visibility/figure.hpp"
#include "tessera/figure/style.hpp"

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
  DrawOptions() = default;
  DrawOptions(std::initializer_list<std::pair<std::string, OptionValue>> entries);

  /// Sets `name`, replacing an earlier value of it (its position is kept).
  DrawOptions& set(std::string_view name, OptionValue value);
  /// Adds every option of `other`.
  /// \throws TypeError "got multiple values for keyword argument '<name>'" when a
  /// name is already present (as a caller's "label" would clash with the label
  /// the caller's code sets itself); nothing is added then.
  DrawOptions& merge(const DrawOptions& other);
  /// Removes `name` if present; returns whether it was.
  bool erase(std::string_view name);

  bool contains(std::string_view name) const;
  /// The value of `name`, or nullptr when absent.
  const OptionValue* find(std::string_view name) const;
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const std::vector<std::pair<std::string, OptionValue>>& entries() const { return entries_; }

  /// Checks that every name is in `known` (a call's accepted names).
  /// \throws TypeError "<call>() got an unexpected keyword argument '<name>'"
  /// for the first name that is not.
  void check(std::string_view call, std::span<const std::string_view> known) const;

  friend bool operator==(const DrawOptions&, const DrawOptions&) = default;

 private:
  std::vector<std::pair<std::string, OptionValue>> entries_;
};

}  // namespace tessera::figure
