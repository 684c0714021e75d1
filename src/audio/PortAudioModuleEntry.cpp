// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of tessimar-portaudio.so: the table of audio/PortAudioBackEnd.h over the PortAudio
// back end linked into it.
#include "audio/PortAudioBackEnd.h"

extern "C" __attribute__((visibility("default"))) const tessimar::audio::PortAudioBackEnd*
tessimar_portaudio_back_end() {
  std::string error;
  return tessimar::audio::PortAudioBackEnds(error);
}
