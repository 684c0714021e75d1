// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One wording and one layout for the help of every command: the program's own words for -h and
// -V, option values named once (no "REQUIRED", no check descriptions such as ":NONNEGATIVE"),
// and every line wrapped to the terminal's width.
#include <cstddef>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace tessimar::cli {

// The narrowest width help is wrapped to; a smaller COLUMNS is taken as this.
inline constexpr std::size_t kNarrowestHelp = 20;

// The width help is wrapped to: COLUMNS when it is a whole number above 0 (taken as at least
// kNarrowestHelp), else the width of the terminal on standard output, else 80.
std::size_t HelpWidth();

// text broken at blanks into lines of at most width characters (UTF-8 characters count once);
// every line but the first starts with indent blanks, which count towards the width. A word
// longer than a line is cut. Line breaks in text start a new line. Each line ends with "\n".
std::string WrapText(std::string_view text, std::size_t width, std::size_t indent);

// Gives app (a command) "-h,--help" and "-V,--version" with the program's words and version,
// and the layout above at HelpWidth(). Replaces any help and version flags app had.
void UseProgramHelp(CLI::App& app);

}  // namespace tessimar::cli
