// SPDX-License-Identifier: GPL-3.0-or-later
// The PortAudio back end linked in (the window, the tests, and tessimar-portaudio.so itself).
#include "audio/PortAudioBackEnd.h"
#include "audio/PortAudioCapture.h"
#include "audio/PortAudioDeviceList.h"
#include "audio/WaveOut.h"

namespace tessimar::audio {
namespace {

std::unique_ptr<output::OutputDevice> MakeWaveOut(const std::function<void()>& notify) {
  return std::make_unique<WaveOut>(notify);
}

int32_t OpenServerRate(const output::OutputDevice& waveOut) {
  return static_cast<const WaveOut&>(waveOut).openServerRate();
}

}  // namespace

const PortAudioBackEnd* PortAudioBackEnds(std::string& error) {
  static const PortAudioBackEnd table{
      kPortAudioInterfaceVersion, &AddPortAudioOutputs, &MakeWaveOut, &OpenServerRate,
      &AddPortAudioInputs,        &OpenPortAudioCapture};
  error.clear();
  return &table;
}

}  // namespace tessimar::audio
