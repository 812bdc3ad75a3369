#include "cell_text.hpp"

#include <cmath>
#include <type_traits>
#include <variant>

#include "tessera/core/numbers.hpp"
#include "tessera/core/time_text.hpp"

namespace tessera::fetching::detail {

std::optional<std::string> cell_text(const Column& column, std::size_t row) {
  if (column.is_null(row)) return std::nullopt;
  return std::visit(
      [row](const auto& values) -> std::optional<std::string> {
        using T = std::decay_t<decltype(values)>;
        if constexpr (std::is_same_v<T, StringColumn>) {
          return std::string(*values.get(row));
        } else if constexpr (std::is_same_v<T, BinaryColumn>) {
          return *values[row];
        } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
          return std::to_string(values[row]);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          return format_repr(values[row]);
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
          return format_repr_f32(values[row]);
        } else if constexpr (std::is_same_v<T, std::vector<Timestamp>>) {
          return format_timestamp(values[row]);
        } else {
          return std::string(values[row] != 0 ? "True" : "False");
        }
      },
      column.storage());
}

Column text_column(const Column& column) {
  if (column.dtype() == DType::string) return column;
  StringColumn out;
  for (std::size_t row = 0; row < column.size(); ++row) {
    if (auto text = cell_text(column, row)) {
      out.push_back(*text);
    } else {
      out.push_null();
    }
  }
  return Column(std::move(out));
}

}  // namespace tessera::fetching::detail
