// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TerminalText.h"

#include <cstdio>

#include "cli/Utf8Scan.h"

namespace tessimar::cli {
namespace {

// Turns arbitrary bytes into text that a terminal prints without acting on it. TerminalText walks
// the input one NextUtf8 unit at a time, copies printable units unchanged and passes most others
// through AppendEscape, so ESC followed by "[" comes out as "\x1b[".
void AppendEscape(std::string& out, const char* form, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, form, value);
  out += escaped;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Unit u = NextUtf8(text, pos);
    if (!u.valid) {
      for (std::size_t i = 0; i < u.length; ++i) {
        AppendEscape(out, "\\x%02x", static_cast<unsigned char>(text[pos + i]));
      }
    } else if (u.codePoint == '\t') {
      out += "\\t";
    } else if (u.codePoint == '\n') {
      out += "\\n";
    } else if (u.codePoint == '\r') {
      out += "\\r";
    } else if (u.codePoint < 0x20 || u.codePoint == 0x7F) {
      AppendEscape(out, "\\x%02x", static_cast<unsigned>(u.codePoint));
    } else if (u.codePoint >= 0x80 && u.codePoint <= 0x9F) {
      AppendEscape(out, "\\u%04x", static_cast<unsigned>(u.codePoint));
    } else {
      out.append(text, pos, u.length);
    }
    // At least 1 for a unit of either kind, so the loop ends.
    pos += u.length;
  }
  return out;
}

}  // namespace tessimar::cli
