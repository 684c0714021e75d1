// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PortAudio devices of the device lists (DeviceList.h): ALSA's and a JACK server's.
#include <string>
#include <vector>

#include "audio/DeviceList.h"

namespace tessimar::audio {

// Appends PortAudio's stereo outputs to out, PortAudio's default marked when markDefault. Looks
// only when ALSA has some output; problem is set when PortAudio could not be asked (its start
// did not finish in time). Probing noise on standard error is kept off the terminal.
void AddPortAudioOutputs(std::vector<OutputDeviceInfo>& out, bool markDefault,
                         std::string& problem);

// Appends PortAudio's inputs (one channel or more) to out, as AddPortAudioOutputs.
void AddPortAudioInputs(std::vector<InputDeviceInfo>& out, bool markDefault, std::string& problem);

}  // namespace tessimar::audio
