#pragma once
// The headless command line: `tessimar export FILE [options]` and `tessimar play [options]`.

namespace tessimar::cli {

// True when the arguments ask for the command line (a subcommand, --help or --version) rather
// than the window.
bool WantsCommandLine(int argc, char** argv);

// Runs the command line and returns the process exit status.
int Main(int argc, char** argv);

}  // namespace tessimar::cli
