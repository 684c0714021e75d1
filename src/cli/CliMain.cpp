#include "cli/CliMain.h"

#include <cstdio>

namespace tessimar::cli {

bool WantsCommandLine(int, char**) { return true; }

int Main(int, char**) {
  std::puts("Usage: tessimar export FILE [options] | tessimar play [options]");
  return 0;
}

}  // namespace tessimar::cli
