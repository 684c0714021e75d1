// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding and loading the window module from the `tessimar` program, which itself holds only
// the command line and so starts without Qt.
#include <string>

namespace tessimar::app {

// Loads the module (module/ProgramModule.h: next to the program, else where it is installed)
// and runs its window with main's arguments; returns the exit status. When the module cannot
// be found or loaded: one line on standard error naming the places looked at and the loader's
// reason, and status 1.
int RunWindowModule(int argc, char** argv, const std::string& moduleName);

}  // namespace tessimar::app
