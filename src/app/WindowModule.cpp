// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowModule.h"

#include <cstdio>

#include "app/WindowMain.h"
#include "module/ProgramModule.h"

namespace tessimar::app {

int RunWindowModule(int argc, char** argv, const std::string& moduleName) {
  const module::ModuleEntry entry = module::LoadProgramModule(moduleName, TESSIMAR_WINDOW_ENTRY);
  if (entry.address != nullptr) {
    // The loader hands back an untyped address, so this cast is right only while TessimarRunWindow
    // matches the signature of the extern "C" function that TESSIMAR_WINDOW_ENTRY names; the
    // compiler cannot check the two against each other.
    return reinterpret_cast<TessimarRunWindow>(entry.address)(argc, argv);
  }
  std::fprintf(stderr,
               "tessimar: cannot load the window (%s); 'tessimar export' and 'tessimar play' "
               "work without it\n",
               entry.error.c_str());
  return 1;
}

}  // namespace tessimar::app
