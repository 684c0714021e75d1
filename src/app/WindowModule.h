#pragma once
// Finding and loading the window module from the `tessimar` program, which itself holds only
// the command line and so starts without Qt.
#include <string>

namespace tessimar::app {

// Loads the module and runs its window with main's arguments; returns the exit status. When
// the module cannot be found or loaded: one line on standard error naming the places looked
// at and the loader's reason, and status 1. The module is looked for next to the program (a
// build tree), then in relativeDir (from the program's folder, e.g. "../lib/tessimar" where
// `cmake --install` puts it).
int RunWindowModule(int argc, char** argv, const std::string& moduleName,
                    const std::string& relativeDir);

}  // namespace tessimar::app
