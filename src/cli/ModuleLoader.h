#pragma once
// Finding a module of the program (the window's, the plot's) and its entry: next to the program
// (a build tree), then in a folder relative to the program's (where `cmake --install` puts it).
// The command line loads Qt only through these modules, and only for the command that needs it.
#include <string>

namespace tessimar::cli {

// The entry's address, or nullptr with reasons saying, place by place, why not (not found, the
// loader's message, no such symbol). A loaded module stays loaded until the process ends.
void* LoadModuleEntry(const std::string& moduleName, const std::string& relativeDir,
                      const char* entry, std::string& reasons);

}  // namespace tessimar::cli
