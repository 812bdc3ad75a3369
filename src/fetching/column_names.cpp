#include "column_names.hpp"

#include <string>
#include <vector>

#include "tessera/core/errors.hpp"
#include "tessera/core/text.hpp"

namespace tessera::fetching::detail {

namespace {

// New names for every column of `t`, or ValueError before anything changes.
void rename_all(Table& t, std::string (*recase)(std::string_view)) {
  std::vector<std::string> names;
  for (const auto& name : t.column_names()) {
    std::string renamed = recase(name);
    for (const auto& seen : names) {
      if (seen == renamed) throw ValueError("two columns would both be named '" + renamed + "'");
    }
    names.push_back(std::move(renamed));
  }
  for (std::size_t c = 0; c < names.size(); ++c) {
    if (t.column_names()[c] != names[c]) t.rename_column(std::string(t.column_names()[c]), names[c]);
  }
}

}  // namespace

void lower_case_columns(Table& t) { rename_all(t, &to_lower_ascii); }

void upper_case_columns(Table& t) {
  rename_all(t, &to_upper_ascii);
  if (!t.index_name().empty()) t.set_index_name(to_upper_ascii(t.index_name()));
}

}  // namespace tessera::fetching::detail
