// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PortAudioDeviceList.h"

#include <portaudio.h>

#include <cmath>

#include "audio/AlsaProbe.h"
#include "audio/PortAudioSession.h"

namespace tessimar::audio {

namespace {

// Appends every device PortAudio lists with at least minChannels in the direction asked for:
// its id, name and back end set here, the rest by fill(device, info, jack).
template <typename Device, typename Fill>
void AddPortAudioDevices(std::vector<Device>& out, bool input, bool markDefault,
                         std::string& problem, Fill fill) {
  if (!AlsaHasSomeOutput()) return;
  PortAudioSession session;
  if (!session.ok()) {
    if (session.timedOut()) problem = session.errorText();
    return;
  }
  QuietStderr quiet;  // probing each ALSA PCM talks on stderr
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex def = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) continue;
    if (input ? info->maxInputChannels < 1 : info->maxOutputChannels < 2) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    const bool jack = api != nullptr && api->type == paJACK;
    Device d;
    d.id = std::string(jack ? kJackPrefix : kAlsaPrefix) + info->name;
    d.name = info->name;
    d.backEnd = jack ? "jack" : "alsa";
    fill(d, *info, jack);
    d.isDefault = markDefault && i == def;
    out.push_back(std::move(d));
  }
}

}  // namespace

void AddPortAudioOutputs(std::vector<OutputDeviceInfo>& out, bool markDefault,
                         std::string& problem) {
  AddPortAudioDevices(out, false, markDefault, problem,
                      [](OutputDeviceInfo& d, const PaDeviceInfo& info, bool jack) {
                        d.latencySeconds = info.defaultLowOutputLatency;
                        // A JACK server plays at its own rate only, which PortAudio gives as
                        // the default.
                        if (jack)
                          d.sampleRate = static_cast<int32_t>(std::lround(info.defaultSampleRate));
                      });
}

void AddPortAudioInputs(std::vector<InputDeviceInfo>& out, bool markDefault, std::string& problem) {
  AddPortAudioDevices(out, true, markDefault, problem,
                      [](InputDeviceInfo&, const PaDeviceInfo&, bool) {});
}

}  // namespace tessimar::audio
