// Compiles a regular expression once with PCRE2 and answers whether it occurs anywhere in a name,
// for one string or for every value of a column. The define must come before the pcre2.h include,
// so that the unsuffixed PCRE2 names refer to the 8-bit, byte-sized API used for UTF-8 text. The
// compiled code, a match context with bounded match and depth limits, and a match-data block are
// created together in the constructor and live in one Impl. Every search reuses them, and mask
// calls search once per distinct name.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "name_pattern.hpp"

#include <pcre2.h>

#include "cell_text.hpp"
#include "tessera/core/errors.hpp"

namespace tessera::fetching::detail {

namespace {

// Bounds on one match, so that a hostile pattern such as (a+)+b fails fast
// instead of hanging the look-up.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

// A negative return (an unknown code or a short buffer) falls back to "error <code>", so an error
// message is always built.
std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  return n < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer));
}

}  // namespace

// Because impl_ is fully built before the constructor body runs, ~Impl also runs when the
// constructor throws partway.
struct NamePattern::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_match_data* data = nullptr;

  ~Impl() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

NamePattern::NamePattern(std::string_view pattern) : pattern_(pattern), impl_(std::make_unique<Impl>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // PCRE2_MATCH_INVALID_UTF lets a subject holding bad UTF-8 be searched instead of failing the
  // match; the offset shows where in the pattern compilation stopped.
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (impl_->code == nullptr) {
    throw ValueError("invalid name pattern '" + pattern_ + "': " + pcre2_message(error) + " at offset " +
                     std::to_string(offset));
  }
  impl_->context = pcre2_match_context_create(nullptr);
  // The block is sized from the pattern, so it has room for the pattern's capture groups.
  impl_->data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
  if (impl_->context == nullptr || impl_->data == nullptr) throw std::bad_alloc();
  pcre2_set_match_limit(impl_->context, kMatchLimit);
  pcre2_set_depth_limit(impl_->context, kDepthLimit);
}

NamePattern::~NamePattern() = default;

// Start offset 0 and no options give an unanchored search. Every call writes the one shared
// match-data block, so calls on one object must not overlap.
bool NamePattern::search(std::string_view name) const {
  const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0, impl_->data,
                             impl_->context);
  if (rc >= 0) return true;
  // Any other negative code, including the match and depth limits being hit, becomes a ValueError.
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  throw ValueError("name pattern '" + pattern_ + "' cannot be matched: " + pcre2_message(rc));
}

std::vector<std::uint8_t> NamePattern::mask(const Column& names) const {
  std::vector<std::uint8_t> out(names.size(), 0);
  // For example, 10000 rows over 3 distinct station names cost 3 searches, not 10000.
  if (names.dtype() == DType::string) {
    // Each distinct name is matched once, however many rows repeat it.
    const auto& strings = names.strings();
    std::vector<std::uint8_t> hit(strings.dictionary().size());
    for (std::size_t i = 0; i < hit.size(); ++i) hit[i] = search(strings.dictionary()[i]) ? 1 : 0;
    const auto codes = strings.codes();
    // A negative code is a missing value and stays 0.
    for (std::size_t row = 0; row < codes.size(); ++row) out[row] = codes[row] < 0 ? 0 : hit[codes[row]];
    return out;
  }
  for (std::size_t row = 0; row < names.size(); ++row) {
    // cell_text gives no text for a missing value, so that row keeps its 0.
    if (auto text = cell_text(names, row)) out[row] = search(*text) ? 1 : 0;
  }
  return out;
}

}  // namespace tessera::fetching::detail
