// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PortAudio half of the sound back ends: WaveOut (ALSA's outputs, a JACK server's), the
// PortAudio inputs that SoundInput records from, and the PortAudio part of the device lists. The
// window and the tests link it in (PortAudioLinked.cpp). The sound module (SoundModule.h) leaves it
// out and loads it from a module of its own, tessimar-portaudio.so, the first time an ALSA or JACK
// output is listed or opened (PortAudioLoaded.cpp): `tessimar play` on a PulseAudio-protocol
// server, played natively, then never loads PortAudio, ALSA, JACK and the libraries behind them,
// which took about 1.6 ms of every start.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/CaptureTarget.h"
#include "audio/DeviceList.h"
#include "audio/PortAudioCapture.h"
#include "output/OutputDevice.h"

// The one symbol tessimar-portaudio.so exports: a function returning its PortAudioBackEnd.
#define TESSIMAR_PORTAUDIO_ENTRY "tessimar_portaudio_back_end"

namespace tessimar::audio {

// Raised whenever the table or a type it passes changes (as kSoundInterfaceVersion).
inline constexpr int kPortAudioInterfaceVersion = 2;

struct PortAudioBackEnd {
  int interfaceVersion = 0;
  // PortAudio's outputs appended to out (ALSA's and a JACK server's, DeviceList.h), PortAudio's
  // default marked when markDefault; problem set when PortAudio could not be asked.
  void (*addOutputs)(std::vector<OutputDeviceInfo>& out, bool markDefault,
                     std::string& problem) = nullptr;
  // A WaveOut; notify as its own.
  std::unique_ptr<output::OutputDevice> (*makeWaveOut)(const std::function<void()>& notify) =
      nullptr;
  // WaveOut::openServerRate of a device makeWaveOut made.
  int32_t (*openServerRate)(const output::OutputDevice& waveOut) = nullptr;
  // PortAudio's inputs appended to out, as addOutputs.
  void (*addInputs)(std::vector<InputDeviceInfo>& out, bool markDefault,
                    std::string& problem) = nullptr;
  // OpenPortAudioCapture (PortAudioCapture.h).
  std::unique_ptr<InputCapture> (*openCapture)(const std::string& name, int32_t rate,
                                               int32_t channels, CaptureTarget& target,
                                               uint32_t& code, std::string& detail) = nullptr;
};
using PortAudioBackEndEntry = const PortAudioBackEnd* (*)();

// The PortAudio back end: linked in, or loaded on the first call. nullptr when it cannot be
// used, with error set to why in words (the places looked at and the loader's reasons).
const PortAudioBackEnd* PortAudioBackEnds(std::string& error);

}  // namespace tessimar::audio
