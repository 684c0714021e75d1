// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The headless command line: `tessimar export FILE [options]`, `tessimar play [options]`, and
// the program's own -h/--help and -V/--version.

namespace tessimar::cli {

// False only when the arguments ask for the window: none at all, or nothing but Qt's own
// options ("-platform offscreen", "-display :1", "-style=fusion", "-reverse", ...). Anything
// else is the command line's, including typing mistakes, which it refuses with exit status 2.
bool WantsCommandLine(int argc, char** argv);

// Runs the command line and returns the process exit status.
int Main(int argc, char** argv);

}  // namespace tessimar::cli
