#include "cli/DevicesCommand.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <string>

#include "cli/CommandOptions.h"
#include "cli/JsonText.h"
#include "cli/UsageError.h"

namespace tessimar::cli {
namespace {

constexpr const char kCommand[] = "tessimar devices";

long LatencyMillis(const audio::OutputDeviceInfo& d) {
  return std::lround(d.latencySeconds * 1000);
}

}  // namespace

int RunDevices(int argc, char** argv) {
  CLI::App app{
      "List the output devices: the id that \"tessimar play --device\" takes, the name the "
      "desktop's sound settings show, the back end (pulse: native PulseAudio or PipeWire; alsa: "
      "PortAudio over ALSA), the device's default latency, and * on the default.",
      kCommand};
  bool json = false;
  app.add_flag("--json", json, "a JSON array of {id, name, backEnd, latencyMs, default}");
  if (const std::optional<int> status = ParseArguments(app, argc, argv, kCommand)) return *status;
  const audio::SoundBackEnds* sound = LoadSoundOutput(kCommand);
  if (sound == nullptr) return 1;
  std::string problem;
  const std::vector<audio::OutputDeviceInfo> devices = sound->listOutputDevices(&problem);
  // A list that is empty or cut short says why on standard error and ends with status 1; the
  // JSON array stays valid (what was found, often nothing) for a reader of standard output.
  const int status = problem.empty() ? kExitSuccess : 1;
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kCommand, problem.c_str());
  if (json) {
    std::printf("[");
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const audio::OutputDeviceInfo& d = devices[i];
      std::printf(
          "%s\n  {\"id\": %s, \"name\": %s, \"backEnd\": %s, \"latencyMs\": %ld, "
          "\"default\": %s}",
          i == 0 ? "" : ",", JsonString(d.id).c_str(), JsonString(d.name).c_str(),
          JsonString(d.backEnd).c_str(), LatencyMillis(d), d.isDefault ? "true" : "false");
    }
    std::printf("%s]\n", devices.empty() ? "" : "\n");
    return status;
  }
  for (const audio::OutputDeviceInfo& d : devices) {
    std::printf("%s %s\t%s\t%s\t%ld ms\n", d.isDefault ? "*" : " ", d.id.c_str(), d.name.c_str(),
                d.backEnd.c_str(), LatencyMillis(d));
  }
  return status;
}

const audio::SoundBackEnds* LoadSoundOutput(const char* command) {
  std::string error;
  const audio::SoundBackEnds* sound = audio::LoadSoundBackEnds(error);
  if (sound == nullptr) {
    std::fprintf(stderr,
                 "%s: cannot load the sound output (%s); 'tessimar export' works without it\n",
                 command, error.c_str());
  }
  return sound;
}

std::optional<std::string> ChooseOutputDevice(const audio::SoundBackEnds& sound,
                                              const char* command, const std::string& text) {
  if (text.empty()) return std::string();
  std::string problem;
  const std::vector<audio::OutputDeviceInfo> devices = sound.listOutputDevices(&problem);
  const std::optional<audio::OutputDeviceInfo> found = sound.findOutputDevice(devices, text);
  if (!found && !problem.empty()) {
    // Not "no device of that name": the list could not be read in full.
    std::fprintf(stderr, "%s: %s\n", command, problem.c_str());
    return std::nullopt;
  }
  if (!found) {
    std::fprintf(stderr, "%s: no output device named \"%s\" (\"tessimar devices\" lists them)\n",
                 command, text.c_str());
    return std::nullopt;
  }
  return found->id;
}

}  // namespace tessimar::cli
