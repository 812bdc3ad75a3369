#pragma once
// Reading drawing options: the value of an option (by its name or alias)
// as the kind the call needs, with the error a wrong kind raises.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "option_names.hpp"
#include "tessera/figure/color.hpp"
#include "tessera/figure/options.hpp"

namespace tessera::figure::detail {

/// The value of `option` in `o` (its name first, then its alias), or nullptr.
const OptionValue* find_option(const DrawOptions& o, Option option);
/// `v` as a number. \throws TypeError "option '<name>' takes a number".
double number_of(const OptionValue& v, std::string_view name);
/// `v` as a text. \throws TypeError "option '<name>' takes a text".
std::string text_of(const OptionValue& v, std::string_view name);

/// The number, text or colour of `option` when given.
std::optional<double> opt_number(const DrawOptions& o, Option option);
std::optional<std::string> opt_text(const DrawOptions& o, Option option);
std::optional<Color> opt_color(const DrawOptions& o, Option option);
/// "alpha" when given. \throws ValueError when outside 0..1.
std::optional<double> opt_alpha(const DrawOptions& o);

/// Checks that every option of `o` is one of `known`.
/// \throws TypeError "<call>() got an unexpected keyword argument '<name>'".
void check_options(const DrawOptions& o, std::string_view call, std::span<const Option> known);

}  // namespace tessera::figure::detail
