// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result codes and texts belong to the output-device interface (output/MMErrorMessage.h);
// the PortAudio device names them here in its own namespace.
#include "output/MMErrorMessage.h"

namespace tessimar::audio {

using output::kMmAllocated;
using output::kMmError;
using output::kMmNoDriver;
using output::kMmNoError;
using output::kMmNoMem;
using output::kWaveBadFormat;
using output::MMErrorMessage;
using output::OpenErrorText;

}  // namespace tessimar::audio
