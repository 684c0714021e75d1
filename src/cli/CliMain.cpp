#include "cli/CliMain.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "buildinfo/BuildInfo.h"
#include "cli/ExportCommand.h"
#include "cli/UsageError.h"

// `tessimar play` lives in cli/PlayCommand.{h,cpp} and provides
//   int tessimar::cli::RunPlay(int argc, char** argv);   // argv[0] is "play"
// Once that header exists (and its source is in src/cli/CMakeLists.txt) the dispatcher below
// calls it; until then `play` reports that it is not available in this build.
#if __has_include("cli/PlayCommand.h")
#include "cli/PlayCommand.h"
#define TESSIMAR_HAS_PLAY 1
#else
#define TESSIMAR_HAS_PLAY 0
#endif

namespace tessimar::cli {
namespace {

void PrintHelp() {
  std::printf(
      "%s %s: audio test-signal generator\n"
      "\n"
      "Usage:\n"
      "  tessimar                         open the window\n"
      "  tessimar export FILE [options]   write the signal to a WAV file\n"
      "  tessimar play [options]          play the signal on the default sound output\n"
      "  tessimar --version               show the version\n"
      "\n"
      "Run \"tessimar export --help\" or \"tessimar play --help\" for the options.\n",
      buildinfo::kProductName, buildinfo::kFileVersion);
}

}  // namespace

bool WantsCommandLine(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return false;
  const std::string_view first = argv[1];
  return first == "export" || first == "play" || first == "--help" || first == "-h" ||
         first == "--version";
}

int Main(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) {
    PrintHelp();
    return kExitWritten;
  }
  const std::string_view first = argv[1];
  if (first == "export") return RunExport(argc - 1, argv + 1);
  if (first == "play") {
#if TESSIMAR_HAS_PLAY
    return RunPlay(argc - 1, argv + 1);
#else
    std::fputs("tessimar play: not available in this build\n", stderr);
    return kExitCannotWrite;
#endif
  }
  if (first == "--help" || first == "-h") {
    PrintHelp();
    return kExitWritten;
  }
  if (first == "--version") {
    std::printf("%s %s\n", buildinfo::kProductName, buildinfo::kFileVersion);
    return kExitWritten;
  }
  return UsageError("tessimar", "unknown command \"" + std::string(first) +
                                    "\" (commands: export, play)");
}

}  // namespace tessimar::cli
