// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one-line report of a bad command line, shared by the subcommands.
#include <string_view>

namespace tessimar::cli {

inline constexpr int kExitSuccess = 0;  // done: written, played, or help/version shown
inline constexpr int kExitCannotWrite = 1;
inline constexpr int kExitUsage = 2;

// Prints "<command>: <message>" on standard error as a single line (line breaks inside the
// message become "; "), followed by a hint to --help, and returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

}  // namespace tessimar::cli
