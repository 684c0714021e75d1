/*
 * Builds a JSON string literal byte by byte, escaping only what JSON requires.
 */
#include "cli/JsonText.h"

#include <cstdio>

namespace tessimar::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes would be negative and pass for control characters without
    // this cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace tessimar::cli
