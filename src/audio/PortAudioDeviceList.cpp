// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PortAudioDeviceList.h"

#include <portaudio.h>

#include <cmath>

#include "audio/AlsaProbe.h"
#include "audio/PortAudioSession.h"

namespace tessimar::audio {

void AddPortAudioOutputs(std::vector<OutputDeviceInfo>& out, bool markDefault,
                         std::string& problem) {
  if (!AlsaHasSomeOutput()) return;
  PortAudioSession session;
  if (!session.ok()) {
    if (session.timedOut()) problem = session.errorText();
    return;
  }
  QuietStderr quiet;  // probing each ALSA PCM talks on stderr
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxOutputChannels < 2) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    const bool jack = api != nullptr && api->type == paJACK;
    OutputDeviceInfo d;
    d.id = std::string(jack ? kJackPrefix : kAlsaPrefix) + info->name;
    d.name = info->name;
    d.backEnd = jack ? "jack" : "alsa";
    d.latencySeconds = info->defaultLowOutputLatency;
    // A JACK server plays at its own rate only, which PortAudio gives as the default.
    if (jack) d.sampleRate = static_cast<int32_t>(std::lround(info->defaultSampleRate));
    d.isDefault = markDefault && i == def;
    out.push_back(std::move(d));
  }
}

void AddPortAudioInputs(std::vector<InputDeviceInfo>& out, bool markDefault, std::string& problem) {
  if (!AlsaHasSomeOutput()) return;
  PortAudioSession session;
  if (!session.ok()) {
    if (session.timedOut()) problem = session.errorText();
    return;
  }
  QuietStderr quiet;  // probing each ALSA PCM talks on stderr
  const PaDeviceIndex count = Pa_GetDeviceCount();
  const PaDeviceIndex def = Pa_GetDefaultInputDevice();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxInputChannels < 1) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    const bool jack = api != nullptr && api->type == paJACK;
    InputDeviceInfo d;
    d.id = std::string(jack ? kJackPrefix : kAlsaPrefix) + info->name;
    d.name = info->name;
    d.backEnd = jack ? "jack" : "alsa";
    d.isDefault = markDefault && i == def;
    out.push_back(std::move(d));
  }
}

}  // namespace tessimar::audio
