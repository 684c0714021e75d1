// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the PortAudio streams (WaveOut's output, PortAudioCapture's input) make of PortAudio's
// answers: an open's error as a multimedia result code, and whether a device is JACK's.
#include <portaudio.h>

#include <cerrno>
#include <cstdint>

#include "audio/MMErrorMessage.h"

namespace tessimar::audio {

// A failed open of a stream as a multimedia result code (output/MMErrorMessage.h).
inline uint32_t PortAudioOpenCode(PaError error) {
  switch (error) {
    case paInsufficientMemory: return kMmNoMem;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
    case paIncompatibleStreamHostApi: return kWaveBadFormat;
    case paInvalidDevice:
    case paNoDevice: return kMmNoDriver;
    case paDeviceUnavailable: {
      // ALSA says EBUSY when another program holds the device; anything else is a device that
      // is not there (no default PCM, no sound server).
      const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
      if (info != nullptr && info->errorCode == -EBUSY) return kMmAllocated;
      return kMmNoDriver;
    }
    default: return kMmError;
  }
}

// The device is one of a JACK server's (PortAudio's JACK host API).
inline bool IsJackDevice(const PaDeviceInfo& info) {
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info.hostApi);
  return api != nullptr && api->type == paJACK;
}

}  // namespace tessimar::audio
