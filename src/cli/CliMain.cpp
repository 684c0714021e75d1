// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliMain.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/AnalyseCommand.h"
#include "cli/CloseMatch.h"
#include "cli/CommandOptions.h"
#include "cli/DevicesCommand.h"
#include "cli/ExportCommand.h"
#include "cli/HelpFormat.h"
#include "cli/InfoCommand.h"
#include "cli/MeasureCommand.h"
#include "cli/PlayCommand.h"
#include "cli/PlotCommand.h"
#include "cli/UsageError.h"

namespace tessimar::cli {
namespace {

// One row per subcommand; the run function gets argv from the subcommand's name on.
struct Subcommand {
  const char* name;
  const char* summary;
  int (*run)(int argc, char** argv);
};
constexpr Subcommand kSubcommands[] = {
    {"export", "write the signal to a WAV file: tessimar export FILE [options]", &RunExport},
    {"play", "play the signal on the default sound output: tessimar play [options]", &RunPlay},
    {"info", "show a WAV file's format, cues, loop and command: tessimar info FILE [--json]",
     &RunInfo},
    {"devices",
     "list the sound outputs --device takes, then the inputs: tessimar devices [--inputs] [--json]",
     &RunDevices},
    {"plot", "draw a WAV file's waveform and spectra into a PNG: tessimar plot FILE -o OUT.png",
     &RunPlot},
    {"analyse", "read a recording of a sweep or tone: tessimar analyse RECORDED.wav [--json]",
     &RunAnalyse},
    {"measure", "play, record and read in one go: tessimar measure [options] [--input ID]",
     &RunMeasure},
};

// The options Qt's application object takes for itself (QGuiApplication, QApplication and the
// X11 platform); the window is opened when these are all there is. Qt reads "-name" and
// "--name" alike, and "-name=value" for the ones with a value.
constexpr std::array<std::string_view, 17> kQtValueOptions = {"platform",      "platformpluginpath",
                                                              "platformtheme", "plugin",
                                                              "qmljsdebugger", "qwindowgeometry",
                                                              "qwindowicon",   "qwindowtitle",
                                                              "session",       "display",
                                                              "geometry",      "title",
                                                              "icon",          "name",
                                                              "style",         "stylesheet",
                                                              "visual"};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync"};

// The option's name without its one or two leading dashes; "" when arg is not an option.
std::string_view QtOptionName(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return {};
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  return arg;
}

template <std::size_t N>
bool Among(std::string_view name, const std::array<std::string_view, N>& names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

bool OnlyQtOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) return false;
    const std::string_view name = QtOptionName(argv[i]);
    if (name.empty()) return false;
    if (Among(name, kQtFlags)) continue;
    const std::size_t equals = name.find('=');
    if (equals != std::string_view::npos) {
      if (!Among(name.substr(0, equals), kQtValueOptions)) return false;
      continue;
    }
    if (!Among(name, kQtValueOptions) || i + 1 >= argc) return false;
    ++i;  // the option's value
  }
  return true;
}

}  // namespace

bool WantsCommandLine(int argc, char** argv) { return !OnlyQtOptions(argc, argv); }

int Main(int argc, char** argv) {
  CLI::App app{
      "Audio test-signal generator. Without arguments (or with only Qt's own options "
      "such as -platform or -display) it opens the window.",
      "tessimar"};
  UseProgramHelp(app);
  app.require_subcommand(0, 1);
  std::vector<std::string> names = {"--help", "--version"};
  for (const Subcommand& s : kSubcommands) {
    // The subcommand parses its own arguments (its options and help), so here it takes them all.
    CLI::App* sub = app.add_subcommand(s.name, s.summary);
    sub->group("Commands");
    sub->prefix_command();
    sub->set_help_flag();
    names.emplace_back(s.name);
  }
  app.footer("Run \"tessimar COMMAND --help\" for a command's options.");

  // A first word that is neither a command nor an option of this level is refused here, with
  // the nearest known word when one is close.
  if (argc >= 2 && argv[1] != nullptr) {
    const std::string first = argv[1];
    const bool known = first == "-h" || first == "--help" || first == "-V" ||
                       first == "--version" ||
                       std::find(names.begin(), names.end(), first) != names.end();
    if (!known) {
      const bool option = !first.empty() && first[0] == '-';
      return UsageError("tessimar",
                        std::string(option ? "unknown option \"" : "unknown command \"") + first +
                            "\"" + DidYouMean(first, names));
    }
  }
  // A command takes every word after its name, "--" and what follows it included.
  for (const Subcommand& s : kSubcommands) {
    if (argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == s.name) {
      return s.run(argc - 1, argv + 1);
    }
  }
  if (const std::optional<int> status = ParseArguments(app, argc, argv, "tessimar")) {
    return *status;
  }
  std::printf("%s", app.help().c_str());
  return kExitSuccess;
}

}  // namespace tessimar::cli
