// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text from a file shown on a terminal: a label or INFO text can hold escape sequences that
// would retitle or clear the terminal, and bytes that are not UTF-8.
#include <string>
#include <string_view>

namespace tessimar::cli {

// text with every character kept that prints as itself (UTF-8 text such as "°" or "Привет"
// included) and the rest shown as visible escapes: tab, line feed and carriage return as \t, \n
// and \r; the other C0 controls and DEL as \xHH ("\x1b"); the C1 controls U+0080 .. U+009F as
// \u00HH ("\u009b"); each byte of an ill-formed UTF-8 stretch as \xHH ("\xff"), where HH is 80 or
// above (no character below 0x80 is ill-formed), so the two \x forms never meet. A backslash
// stays as it is: a reproducing command's shell quoting ('it'\''s.wav') is shown as it would be
// typed. The --json form carries the exact text.
std::string TerminalText(std::string_view text);

}  // namespace tessimar::cli
