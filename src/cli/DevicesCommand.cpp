// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DevicesCommand.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/CloseMatch.h"
#include "cli/CommandOptions.h"
#include "cli/JsonText.h"
#include "cli/TerminalText.h"
#include "cli/UsageError.h"
#include "synth/SignalFormat.h"

namespace tessimar::cli {
namespace {

constexpr const char kCommand[] = "tessimar devices";

long LatencyMillis(const audio::OutputDeviceInfo& d) {
  // Rounds to the nearest millisecond instead of cutting off: 0.0116 s is 11.6 ms and shows as 12.
  return std::lround(d.latencySeconds * 1000);
}

// The text form's last column of an input: what it records.
const char* InputKind(const audio::InputDeviceInfo& d) {
  return d.isMonitor ? "input, monitor" : "input";
}

int PrintInputs(const audio::SoundBackEnds& sound, bool json) {
  std::string problem;
  const std::vector<audio::InputDeviceInfo> inputs = sound.listInputDevices(&problem);
  const int status = problem.empty() ? kExitSuccess : 1;
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kCommand, problem.c_str());
  if (json && !problem.empty()) return status;
  if (inputs.empty() && problem.empty()) {
    std::fprintf(stderr, "%s: the sound server lists no input device\n", kCommand);
  }
  if (json) {
    std::printf("[");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const audio::InputDeviceInfo& d = inputs[i];
      std::printf(
          "%s\n  {\"id\": %s, \"name\": %s, \"backEnd\": %s, \"monitor\": %s, \"default\": %s}",
          i == 0 ? "" : ",", JsonString(d.id).c_str(), JsonString(d.name).c_str(),
          JsonString(d.backEnd).c_str(), d.isMonitor ? "true" : "false",
          d.isDefault ? "true" : "false");
    }
    std::printf("%s]\n", inputs.empty() ? "" : "\n");
    return status;
  }
  for (const audio::InputDeviceInfo& d : inputs) {
    std::printf("%s %s\t%s\t%s\t%s\n", d.isDefault ? "*" : " ", d.id.c_str(), d.name.c_str(),
                d.backEnd.c_str(), InputKind(d));
  }
  return status;
}

}  // namespace

int RunDevices(int argc, char** argv) {
  CLI::App app{
      "List the output devices: the id that \"tessimar play --device\" takes, the name the "
      "desktop's sound settings show, the back end (pulse: native PulseAudio or PipeWire; alsa: "
      "PortAudio over ALSA; jack: a JACK server through PortAudio, played at the server's "
      "rate), the device's default latency, and * on the default; then the inputs that "
      "\"tessimar measure --input\" takes, in the same columns with \"input\" (\"input, "
      "monitor\" for a sink's monitor, which records what the sink plays) in the last. With no "
      "sound system to ask, or one that stops answering, the reason goes to standard error and "
      "the exit status is 1.",
      kCommand};
  bool json = false;
  bool inputsOnly = false;
  app.add_flag("--json", json,
               "a JSON array of the outputs, {id, name, backEnd, latencyMs, default}; [] when the "
               "sound server answers with no device; with --inputs, of the inputs, {id, name, "
               "backEnd, monitor, default}");
  app.add_flag("--inputs", inputsOnly, "the inputs only");
  if (const std::optional<int> status = ParseArguments(app, argc, argv, kCommand)) return *status;
  const audio::SoundBackEnds* sound = LoadSoundOutput(kCommand);
  if (sound == nullptr) return 1;
  if (inputsOnly) return PrintInputs(*sound, json);
  std::string problem;
  const std::vector<audio::OutputDeviceInfo> devices = sound->listOutputDevices(&problem);
  // A list that could not be read in full (no server and no ALSA output, a server that stops
  // answering) says why on standard error and ends with status 1; --json then prints nothing,
  // so that "[]" always means a sound system that answered with no device.
  const int status = problem.empty() ? kExitSuccess : 1;
  if (!problem.empty()) std::fprintf(stderr, "%s: %s\n", kCommand, problem.c_str());
  if (json && !problem.empty()) return status;
  if (devices.empty() && problem.empty()) {
    std::fprintf(stderr, "%s: the sound server lists no output device\n", kCommand);
  }
  if (json) {
    // The outputs only, as always: readers take every entry for an output (an input of the
    // same id, "jack:system", would be taken for a second output). --inputs lists the inputs.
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
  // The inputs after the outputs, once the outputs could be read (a server that did not answer
  // for them is not asked again). A machine with outputs and no input is not a fault here; an
  // input list cut short (the server stopped answering) is.
  if (!problem.empty()) return status;
  std::string inputProblem;
  const std::vector<audio::InputDeviceInfo> inputs = sound->listInputDevices(&inputProblem);
  for (const audio::InputDeviceInfo& d : inputs) {
    std::printf("%s %s\t%s\t%s\t%s\n", d.isDefault ? "*" : " ", d.id.c_str(), d.name.c_str(),
                d.backEnd.c_str(), InputKind(d));
  }
  const bool noneAtAll = inputs.empty() && inputProblem.starts_with("no input device");
  if (!inputProblem.empty() && !noneAtAll) {
    std::fprintf(stderr, "%s: %s\n", kCommand, inputProblem.c_str());
    return 1;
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
                                              const char* command, const std::string& text,
                                              int32_t sampleRate) {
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
    std::vector<std::string> known;
    for (const audio::OutputDeviceInfo& d : devices) {
      known.push_back(d.id);
      known.push_back(d.name);
    }
    std::string meant = CloseMatch(text, known);
    meant = meant.empty() ? "\"tessimar devices\" lists them" : "did you mean \"" + meant + "\"?";
    std::fprintf(stderr, "%s: no output device named \"%s\" (%s)\n", command,
                 TerminalText(text).c_str(), meant.c_str());
    return std::nullopt;
  }
  if (found->sampleRate != 0 && found->sampleRate != sampleRate) {
    const bool playable = std::find(kSampleRates.begin(), kSampleRates.end(), found->sampleRate) !=
                          kSampleRates.end();
    std::fprintf(
        stderr, "%s: %s: the JACK server runs at %d Hz, not %d Hz; %s\n", command,
        TerminalText(found->id).c_str(), found->sampleRate, sampleRate,
        playable ? ("give --rate " + std::to_string(found->sampleRate) + " to play there").c_str()
                 : "tessimar plays 44100, 48000, 88200, 96000 or 192000 Hz: start the "
                   "server at one of them");
    return std::nullopt;
  }
  return found->id;
}

}  // namespace tessimar::cli
