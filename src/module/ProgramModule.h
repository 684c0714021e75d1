// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding and loading a module of the `tessimar` program (the window, the sound back ends): a
// shared object looked for next to the running program (a build tree), then in
// kProgramModuleDir from the program's folder (where `cmake --install` puts it). A module stays
// loaded until the process ends, as the objects made by it may live until exit.
#include <string>

namespace tessimar::module {

// The folder of installed modules, relative to the program's folder ("../lib/tessimar" with the
// default folders; "../lib64/tessimar" for a library folder of /usr/lib64 under /usr).
extern const char* const kProgramModuleDir;

struct ModuleEntry {
  void* address = nullptr;  // the entry symbol; nullptr when the module could not be used
  std::string error;        // otherwise: each place looked at with the loader's reason
};

// Loads moduleName (e.g. "tessimar-sound.so") with every symbol resolved at once and returns the
// address of its symbol entryName.
ModuleEntry LoadProgramModule(const std::string& moduleName, const char* entryName);

}  // namespace tessimar::module
