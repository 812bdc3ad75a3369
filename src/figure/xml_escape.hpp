#pragma once
// Escaping text for XML: SVG text and Pango markup alike.

#include <string>
#include <string_view>

namespace tessera::figure::detail {

/// `s` with the five XML special characters escaped.
inline std::string xml_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tessera::figure::detail
