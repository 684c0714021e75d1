// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/JsonText.h"

#include <cstdio>

#include "cli/Utf8Scan.h"

namespace tessimar::cli {

// Writes the literal in one pass over the text: NextUtf8 decodes the unit at pos, one branch
// chooses its written form, and pos moves on by the unit's length. Ill-formed bytes are never
// copied.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit u = NextUtf8(text, pos);
    if (!u.valid) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
    } else if (u.codePoint == '"' || u.codePoint == '\\') {
      out += '\\';
      out += static_cast<char>(u.codePoint);
    } else if (u.codePoint < 0x20 || (u.codePoint >= 0x7F && u.codePoint <= 0x9F)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u.codePoint));
      out += escaped;
    } else {
      out.append(text, pos, u.length);
    }
    pos += u.length;
  }
  return out + '"';
}

}  // namespace tessimar::cli
