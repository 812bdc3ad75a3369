/*
 * Gives typed access to a JSON value and writes it as text. JsonObject keeps its entries in
 * insertion order and finds keys by linear scan, with set replacing a value in place so each key
 * appears once. Json holds a variant whose alternative index drives kind, dump_to and equality.
 * dump_to recurses through lists and maps, escapes every string to pure ASCII and throws
 * ValueError on ill-formed UTF-8. Accessors throw TypeError on the wrong kind, and equality
 * compares integers and doubles by exact value.
 */
#include "tessera/core/json.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "tessera/core/errors.hpp"
#include "tessera/core/numbers.hpp"
#include "tessera/core/text.hpp"

namespace tessera {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_u_escape(std::string& out, std::uint32_t unit) {
  const char escape[6] = {'\\',
                          'u',
                          kHexDigits[(unit >> 12) & 0xF],
                          kHexDigits[(unit >> 8) & 0xF],
                          kHexDigits[(unit >> 4) & 0xF],
                          kHexDigits[unit & 0xF]};
  out.append(escape, sizeof escape);
}

// Byte offset of the first ill-formed sequence of `s` (only called when there is one).
std::size_t first_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // Length from the lead byte: 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and
    // 0xF5 upward can never start a sequence, so they give 0 and stop the scan here.
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    // A sequence cut off by the end of s, or rejected by is_valid_utf8, ends the scan at its first
    // byte.
    if (len == 0 || i + len > s.size() || !is_valid_utf8(s.substr(i, len))) break;
    i += len;
  }
  return i;
}

// `s` as a JSON string with every non-ASCII character escaped.
void append_text(std::string& out, std::string_view s) {
  // Validating first lets the decoder below read the continuation bytes p[1] to p[3] without
  // bounds checks.
  if (!is_valid_utf8(s)) {
    throw ValueError("JSON text is not valid UTF-8 (byte offset " + std::to_string(first_invalid_utf8(s)) + ")");
  }
  out.push_back('"');
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p != end) {
    // Copy the run of printable ASCII that needs no escape in one go.
    const auto* run = p;
    while (p != end && *p >= 0x20 && *p < 0x7F && *p != '"' && *p != '\\') ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: append_u_escape(out, c); break;
      }
      continue;
    }
    // Well-formed multi-byte sequence (checked above).
    std::uint32_t cp;
    if (c < 0xE0) {
      // Two-byte example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = (c & 0x1Fu) << 6 | (p[1] & 0x3Fu);
      p += 2;
    } else if (c < 0xF0) {
      cp = (c & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
      p += 3;
    } else {
      cp = (c & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
      p += 4;
    }
    if (cp < 0x10000) {
      append_u_escape(out, cp);
    } else {
      cp -= 0x10000;
      append_u_escape(out, 0xD800 + (cp >> 10));
      append_u_escape(out, 0xDC00 + (cp & 0x3FF));
    }
  }
  out.push_back('"');
}

template <typename Int>
void append_integer(std::string& out, Int v) {
  // 24 chars hold the longest 64-bit decimal (20 digits for the uint64 maximum, or a sign and 19
  // digits for the int64 minimum), so to_chars cannot run out of room.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_number(std::string& out, double d) {
  // Non-finite values are written as the bare words NaN, Infinity and -Infinity, which strict JSON
  // parsers reject.
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d > 0 ? "Infinity" : "-Infinity";
  } else {
    out += format_repr(d);
  }
}

[[noreturn]] void wrong_kind(const char* wanted) { throw TypeError(std::string("JSON value is not ") + wanted); }

}  // namespace

// Each entry goes through set, so a repeated key keeps its first position and takes the last
// value.
JsonObject::JsonObject(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  for (const Entry& e : entries) set(e.first, e.second);
}

// Linear scan in insertion order; because set keeps keys unique, at most one entry can match.
const Json* JsonObject::find(std::string_view key) const noexcept {
  for (const Entry& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

Json* JsonObject::find(std::string_view key) noexcept {
  for (Entry& e : entries_) {
    if (e.first == key) return &e.second;
  }
  return nullptr;
}

const Json& JsonObject::at(std::string_view key) const {
  if (const Json* v = find(key)) return *v;
  // A missing key throws KeyError, whose message is the quoted key.
  throw KeyError(std::string(key));
}

Json& JsonObject::set(std::string key, Json value) {
  if (Json* v = find(key)) {
    *v = std::move(value);
    return *v;
  }
  // New keys are appended at the end, so dump_to writes entries in insertion order.
  return entries_.emplace_back(std::move(key), std::move(value)).second;
}

Json& JsonObject::operator[](std::string_view key) {
  // Unlike at, a missing key is inserted with a null value rather than throwing.
  if (Json* v = find(key)) return *v;
  return entries_.emplace_back(std::string(key), Json()).second;
}

// Comparison is order-sensitive: the same entries in a different order compare unequal.
bool operator==(const JsonObject& a, const JsonObject& b) { return a.entries_ == b.entries_; }

Json::Kind Json::kind() const noexcept {
  // Alternatives 2 and 3 (int64 and uint64) both report integer; dump_to and operator== rely on
  // this same index order.
  switch (value_.index()) {
    case 0: return Kind::null;
    case 1: return Kind::boolean;
    case 2:
    case 3: return Kind::integer;
    case 4: return Kind::number;
    case 5: return Kind::text;
    case 6: return Kind::list;
    default: return Kind::map;
  }
}

bool Json::as_bool() const {
  if (const bool* b = std::get_if<bool>(&value_)) return *b;
  wrong_kind("a boolean");
}

std::int64_t Json::as_int() const {
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return *i;
  // The uint64 alternative is never narrowed; it throws TypeError instead.
  if (std::holds_alternative<std::uint64_t>(value_)) throw TypeError("JSON integer is beyond the int64 range");
  wrong_kind("an integer");
}

double Json::as_double() const {
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  // Integers convert to double, which rounds any magnitude beyond 2^53.
  if (const auto* i = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&value_)) return static_cast<double>(*u);
  wrong_kind("a number");
}

const std::string& Json::as_text() const {
  if (const auto* s = std::get_if<std::string>(&value_)) return *s;
  wrong_kind("a text");
}

const JsonList& Json::as_list() const {
  if (const auto* l = std::get_if<JsonList>(&value_)) return *l;
  wrong_kind("a list");
}

JsonList& Json::as_list() {
  if (auto* l = std::get_if<JsonList>(&value_)) return *l;
  wrong_kind("a list");
}

const JsonObject& Json::as_map() const {
  if (const auto* m = std::get_if<JsonObject>(&value_)) return *m;
  wrong_kind("a map");
}

JsonObject& Json::as_map() {
  if (auto* m = std::get_if<JsonObject>(&value_)) return *m;
  wrong_kind("a map");
}

void Json::dump_to(std::string& out) const {
  switch (value_.index()) {
    case 0: out += "null"; break;
    case 1: out += std::get<bool>(value_) ? "true" : "false"; break;
    case 2: append_integer(out, std::get<std::int64_t>(value_)); break;
    case 3: append_integer(out, std::get<std::uint64_t>(value_)); break;
    case 4: append_number(out, std::get<double>(value_)); break;
    case 5: append_text(out, std::get<std::string>(value_)); break;
    case 6: {
      out.push_back('[');
      bool first = true;
      for (const Json& v : std::get<JsonList>(value_)) {
        // Elements are separated by ", " with nothing trailing, e.g. [1, 2].
        if (!first) out += ", ";
        first = false;
        v.dump_to(out);
      }
      out.push_back(']');
      break;
    }
    default: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, v] : std::get<JsonObject>(value_)) {
        if (!first) out += ", ";
        first = false;
        append_text(out, key);
        out += ": ";
        v.dump_to(out);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string Json::dump() const {
  std::string out;
  dump_to(out);
  return out;
}

bool operator==(const Json& a, const Json& b) {
  const Json::Kind ka = a.kind();
  const Json::Kind kb = b.kind();
  const auto numeric = [](Json::Kind k) { return k == Json::Kind::integer || k == Json::Kind::number; };
  if (numeric(ka) && numeric(kb)) {
    if (ka == Json::Kind::integer && kb == Json::Kind::integer) return a.value_ == b.value_;
    if (ka == Json::Kind::integer || kb == Json::Kind::integer) {
      // Compare an integer with a double exactly, without rounding the integer.
      const Json& integer = ka == Json::Kind::integer ? a : b;
      const double d = (ka == Json::Kind::integer ? b : a).as_double();
      // A non-finite or fractional double never equals an integer, so 3.0 equals 3, while 3.5 and
      // NaN do not.
      if (!std::isfinite(d) || d != std::trunc(d)) return false;
      if (const auto* i = std::get_if<std::int64_t>(&integer.value_)) {
        // The range check keeps the cast defined; 2^63 itself is excluded because the int64
        // maximum is 2^63 - 1.
        return d >= -0x1p63 && d < 0x1p63 && static_cast<std::int64_t>(d) == *i;
      }
      // Only doubles in [2^63, 2^64) are compared with the uint64 alternative; any smaller double
      // makes the result false.
      return d >= 0x1p63 && d < 0x1p64 && static_cast<std::uint64_t>(d) == std::get<std::uint64_t>(integer.value_);
    }
    // Doubles compare with ==, so NaN is unequal to itself and 0.0 equals -0.0.
    return std::get<double>(a.value_) == std::get<double>(b.value_);
  }
  // Values of different kinds, such as null and false, hold different alternatives and compare
  // unequal.
  return a.value_ == b.value_;
}

}  // namespace tessera
