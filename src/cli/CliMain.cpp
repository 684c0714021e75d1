#include "cli/CliMain.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "buildinfo/BuildInfo.h"
#include "cli/DevicesCommand.h"
#include "cli/ExportCommand.h"
#include "cli/PlayCommand.h"
#include "cli/UsageError.h"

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
      "  tessimar devices [--json]        list the output devices (for play --device)\n"
      "  tessimar --version               show the version\n"
      "\n"
      "Run \"tessimar export --help\" or \"tessimar play --help\" for the options.\n",
      buildinfo::kProductName, buildinfo::kFileVersion);
}

}  // namespace

bool WantsCommandLine(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) return false;
  const std::string_view first = argv[1];
  return first == "export" || first == "play" || first == "devices" || first == "--help" ||
         first == "-h" || first == "--version";
}

int Main(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) {
    PrintHelp();
    return kExitSuccess;
  }
  const std::string_view first = argv[1];
  if (first == "export") return RunExport(argc - 1, argv + 1);
  if (first == "play") return RunPlay(argc - 1, argv + 1);
  if (first == "devices") return RunDevices(argc - 1, argv + 1);
  if (first == "--help" || first == "-h") {
    PrintHelp();
    return kExitSuccess;
  }
  if (first == "--version") {
    std::printf("%s %s\n", buildinfo::kProductName, buildinfo::kFileVersion);
    return kExitSuccess;
  }
  return UsageError("tessimar", "unknown command \"" + std::string(first) +
                                    "\" (commands: export, play, devices)");
}

}  // namespace tessimar::cli
