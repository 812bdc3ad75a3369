// Options by name: a name that is a field of the family's options sets that
// field; any other name becomes an extra drawing option.

#include <array>
#include <string>
#include <utility>

#include "tessera/chartwork.hpp"
#include "tessera/core/errors.hpp"

namespace tessera::chartwork {

namespace {

/// How a value's kind is called in messages.
std::string_view kind_of(const PlotValue& v) {
  // Entries follow the order of PlotValue's alternatives, because kind_of looks a name up by the
  // variant's index(). The array's length is taken from the variant's size.
  static constexpr std::array<std::string_view, std::variant_size_v<PlotValue>> kKinds = {
      "none",   "a flag",  "a whole number",    "a real number",         "a text", "a list of texts",
      "a time", "a table", "an annotation map", "a list of number pairs"};
  return kKinds[v.index()];
}

// Marked noreturn so that expect may end right after calling it. A message reads, for example:
// option 'fig_height' takes a number, got a text.
[[noreturn]] void wrong_kind(std::string_view name, std::string_view expected, const PlotValue& v) {
  throw TypeError("option '" + std::string(name) + "' takes " + std::string(expected) + ", got " +
                  std::string(kind_of(v)));
}

// Gives a reference to the value held in the variant and converts nothing, so a whole number fails
// where a real is expected. The assign overloads that also take whole numbers test for
// std::int64_t before calling this.
template <class T>
const T& expect(const PlotValue& v, std::string_view name, std::string_view expected) {
  if (const T* p = std::get_if<T>(&v)) return *p;
  wrong_kind(name, expected, v);
}

void assign(std::string& out, const PlotValue& v, std::string_view name) {
  out = expect<std::string>(v, name, "a text");
}
void assign(bool& out, const PlotValue& v, std::string_view name) { out = expect<bool>(v, name, "a flag"); }
// Values outside the range of int are refused rather than cut short; 3000000000, for example,
// raises ValueError instead of wrapping around.
void assign(int& out, const PlotValue& v, std::string_view name) {
  const std::int64_t n = expect<std::int64_t>(v, name, "a whole number");
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
    throw ValueError("option '" + std::string(name) + "' is out of range: " + std::to_string(n));
  }
  out = static_cast<int>(n);
}
// Whole numbers are widened, so fig_height given as 4 or as 4.0 both set 4.0. Any other kind is
// reported as needing "a number".
void assign(double& out, const PlotValue& v, std::string_view name) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) {
    out = static_cast<double>(*n);
  } else {
    out = expect<double>(v, name, "a number");
  }
}
// Calls the std::int64_t constructor or the double constructor depending on the kind given, so
// StdMultiplier sees whether the caller wrote a whole or a real number.
void assign(StdMultiplier& out, const PlotValue& v, std::string_view name) {
  if (const auto* n = std::get_if<std::int64_t>(&v)) {
    out = StdMultiplier(*n);
  } else {
    out = StdMultiplier(expect<double>(v, name, "a number"));
  }
}
// None gives an empty map instead of a type error.
void assign(AnnotationMap& out, const PlotValue& v, std::string_view name) {
  out =
      std::holds_alternative<std::monostate>(v) ? AnnotationMap{} : expect<AnnotationMap>(v, name, "an annotation map");
}
/// Optional fields: none clears them.
template <class T>
void assign_optional(std::optional<T>& out, const PlotValue& v, auto&& convert) {
  // convert runs as the argument of emplace, before emplace is entered. If it throws for a wrong
  // kind, `out` keeps its earlier value.
  if (std::holds_alternative<std::monostate>(v)) {
    out.reset();
  } else {
    out.emplace(convert(v));
  }
}
void assign(std::optional<std::vector<std::string>>& out, const PlotValue& v, std::string_view name) {
  assign_optional(out, v,
                  [&](const PlotValue& x) { return expect<std::vector<std::string>>(x, name, "a list of texts"); });
}
void assign(std::optional<std::filesystem::path>& out, const PlotValue& v, std::string_view name) {
  // Only a text is accepted; it becomes the path as it is written.
  assign_optional(out, v,
                  [&](const PlotValue& x) { return std::filesystem::path(expect<std::string>(x, name, "a path")); });
}
void assign(std::optional<Table>& out, const PlotValue& v, std::string_view name) {
  assign_optional(out, v, [&](const PlotValue& x) { return expect<Table>(x, name, "a table"); });
}
void assign(std::optional<QCAT::Rules>& out, const PlotValue& v, std::string_view name) {
  // The pairs are handed to QCAT::make_rules unchanged; only the outer kind, a list of number
  // lists, is checked here.
  assign_optional(out, v, [&](const PlotValue& x) {
    return QCAT::make_rules(expect<std::vector<std::vector<double>>>(x, name, "a list of (distance, magnitude) pairs"));
  });
}
void assign(std::optional<DateLike>& out, const PlotValue& v, std::string_view name) {
  assign_optional(out, v, [&](const PlotValue& x) -> DateLike {
    // A Timestamp is taken as it is; a text is read by the DateLike constructor.
    if (const auto* t = std::get_if<Timestamp>(&x)) return *t;
    const std::string& text = expect<std::string>(x, name, "a time or a date-time text");
    try {
      return DateLike(text);
    } catch (const ValueError& e) {
      // Adds the option name and the text to a parse failure. Exceptions other than ValueError
      // pass through unchanged.
      throw ValueError("option '" + std::string(name) + "': cannot read '" + text + "' as a time (" + e.what() + ")");
    }
  });
}

// A plain function pointer, so the field tables below can be constexpr arrays.
template <class Options>
using Setter = void (*)(Options&, const PlotValue&, std::string_view);

// One instance per member pointer. Overload resolution on assign chooses the conversion from the
// member's type, so a member with no matching assign overload does not compile.
template <auto Member, class Options>
void set_field(Options& options, const PlotValue& value, std::string_view name) {
  assign(options.*Member, value, name);
}

template <class Options>
struct Field {
  std::string_view name;
  Setter<Options> set;
};

// Names must match exactly, with the same case, because apply compares them with ==. A name that
// is not listed is not an error; it becomes a drawing option.
constexpr std::array<Field<ItemsOptions>, 19> kItemsFields{{
    {"prefix", &set_field<&ItemsOptions::prefix>},
    {"set_zero", &set_field<&ItemsOptions::set_zero>},
    {"fig_label", &set_field<&ItemsOptions::fig_label>},
    {"number_of_subplots", &set_field<&ItemsOptions::number_of_subplots>},
    {"invert_y", &set_field<&ItemsOptions::invert_y>},
    {"reindex", &set_field<&ItemsOptions::reindex>},
    {"fig_height", &set_field<&ItemsOptions::fig_height>},
    {"plot_type", &set_field<&ItemsOptions::plot_type>},
    {"plot_types", &set_field<&ItemsOptions::plot_types>},
    {"show_mean", &set_field<&ItemsOptions::show_mean>},
    {"show_std", &set_field<&ItemsOptions::show_std>},
    {"std_multiplier", &set_field<&ItemsOptions::std_multiplier>},
    {"annotations", &set_field<&ItemsOptions::annotations>},
    {"figure_format", &set_field<&ItemsOptions::figure_format>},
    {"qcat_dir", &set_field<&ItemsOptions::qcat_dir>},
    {"qcat_filters", &set_field<&ItemsOptions::qcat_filters>},
    {"start_time", &set_field<&ItemsOptions::start_time>},
    {"end_time", &set_field<&ItemsOptions::end_time>},
    {"xlabel", &set_field<&ItemsOptions::xlabel>},
}};

// Differs from the items table by daily_mean_values and rainfall, and it lacks number_of_subplots.
// For stations, a number_of_subplots name therefore goes to the drawing options.
constexpr std::array<Field<StationsOptions>, 20> kStationsFields{{
    {"prefix", &set_field<&StationsOptions::prefix>},
    {"set_zero", &set_field<&StationsOptions::set_zero>},
    {"fig_label", &set_field<&StationsOptions::fig_label>},
    {"daily_mean_values", &set_field<&StationsOptions::daily_mean_values>},
    {"invert_y", &set_field<&StationsOptions::invert_y>},
    {"figure_format", &set_field<&StationsOptions::figure_format>},
    {"reindex", &set_field<&StationsOptions::reindex>},
    {"fig_height", &set_field<&StationsOptions::fig_height>},
    {"rainfall", &set_field<&StationsOptions::rainfall>},
    {"plot_type", &set_field<&StationsOptions::plot_type>},
    {"plot_types", &set_field<&StationsOptions::plot_types>},
    {"show_mean", &set_field<&StationsOptions::show_mean>},
    {"show_std", &set_field<&StationsOptions::show_std>},
    {"std_multiplier", &set_field<&StationsOptions::std_multiplier>},
    {"annotations", &set_field<&StationsOptions::annotations>},
    {"qcat_dir", &set_field<&StationsOptions::qcat_dir>},
    {"qcat_filters", &set_field<&StationsOptions::qcat_filters>},
    {"start_time", &set_field<&StationsOptions::start_time>},
    {"end_time", &set_field<&StationsOptions::end_time>},
    {"xlabel", &set_field<&StationsOptions::xlabel>},
}};

/// A value as a drawing option; drawing options are flags, numbers, texts and lists of texts.
figure::OptionValue drawing_value(std::string_view name, const PlotValue& v) {
  // Each alternative is checked at compile time. The kinds that drawing options hold pass through,
  // whole numbers become reals, and every other kind raises an error.
  return std::visit(
      [&](const auto& x) -> figure::OptionValue {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, std::string> ||
                      std::is_same_v<T, std::vector<std::string>>) {
          return x;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // Drawing options have no integer kind, so a linewidth of 2 is passed on as 2.0.
          return static_cast<double>(x);
        } else {
          // This branch is reached by none, times, tables, annotation maps and lists of number
          // pairs.
          throw TypeError("option '" + std::string(name) +
                          "' is not an argument of this figure family, and as a drawing option it cannot be " +
                          std::string(kind_of(v)));
        }
      },
      v);
}

// Entries are handled one at a time in the iteration order of NamedOptions. When one throws, the
// entries before it stay applied and the rest are skipped.
template <class Options, std::size_t N>
void apply(Options& options, const NamedOptions& named, const std::array<Field<Options>, N>& fields) {
  for (const auto& entry : named) {
    const std::string& name = entry.first;
    const PlotValue& value = entry.second;
    // A linear search over about twenty names for each entry.
    const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == name; });
    if (field != fields.end()) {
      // Passes the key string from the entry, so error messages quote the name exactly as the
      // caller gave it.
      field->set(options, value, name);
    } else {
      options.draw_options.set(name, drawing_value(name, value));
    }
  }
}

}  // namespace

// Items options use the items table of field names.
void apply_named_options(ItemsOptions& options, const NamedOptions& named) { apply(options, named, kItemsFields); }
void apply_named_options(StationsOptions& options, const NamedOptions& named) {
  // Stations options use the stations table of field names.
  apply(options, named, kStationsFields);
}

}  // namespace tessera::chartwork
