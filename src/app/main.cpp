// Program entry: the command line when a subcommand is given, otherwise the window.
#include "cli/CliMain.h"

int main(int argc, char** argv) {
  if (tessimar::cli::WantsCommandLine(argc, argv) || argc >= 1) {
    // Until the window is built, every start goes to the command line, which prints its help
    // when no subcommand is given.
    return tessimar::cli::Main(argc, argv);
  }
  return 0;
}
