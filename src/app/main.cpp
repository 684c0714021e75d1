// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: the command line when the arguments are not only Qt's own, otherwise the
// window, loaded from its module only then (so that the command line starts without Qt).
#include <cstdio>

#include "cli/CliMain.h"

#ifdef TESSIMAR_WITH_WINDOW
#include "app/WindowModule.h"
#endif

int main(int argc, char** argv) {
  if (tessimar::cli::WantsCommandLine(argc, argv)) {
    return tessimar::cli::Main(argc, argv);
  }
#ifdef TESSIMAR_WITH_WINDOW
  return tessimar::app::RunWindowModule(argc, argv, TESSIMAR_WINDOW_MODULE);
#else
  std::fprintf(stderr,
               "tessimar: this build has no window; use `tessimar export` or "
               "`tessimar play` (see `tessimar --help`)\n");
  return 1;
#endif
}
