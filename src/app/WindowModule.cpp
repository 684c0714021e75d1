#include "app/WindowModule.h"

#include <cstdio>
#include <string>

#include "app/WindowMain.h"
#include "cli/ModuleLoader.h"

namespace tessimar::app {

int RunWindowModule(int argc, char** argv, const std::string& moduleName,
                    const std::string& relativeDir) {
  std::string reasons;
  // The module stays loaded until the process ends: Qt's objects live until exit.
  if (void* entry = cli::LoadModuleEntry(moduleName, relativeDir, TESSIMAR_WINDOW_ENTRY, reasons)) {
    return reinterpret_cast<TessimarRunWindow>(entry)(argc, argv);
  }
  std::fprintf(stderr,
               "tessimar: cannot load the window (%s); 'tessimar export' and 'tessimar play' "
               "work without it\n",
               reasons.c_str());
  return 1;
}

}  // namespace tessimar::app
