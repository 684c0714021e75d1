// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Multimedia result codes and their fixed English texts, and the messages a failed device open
// shows to the user.
#include <cstdint>
#include <string>
#include <string_view>

#include "output/OutputFormat.h"

namespace tessimar::output {

// The codes the device layer produces (the rest of the table only has texts).
inline constexpr uint32_t kMmNoError = 0;       // MMSYSERR_NOERROR
inline constexpr uint32_t kMmError = 1;         // MMSYSERR_ERROR: anything not listed below
inline constexpr uint32_t kMmAllocated = 4;     // MMSYSERR_ALLOCATED: the device is busy
inline constexpr uint32_t kMmNoDriver = 6;      // MMSYSERR_NODRIVER: no output device at all
inline constexpr uint32_t kMmNoMem = 7;         // MMSYSERR_NOMEM
inline constexpr uint32_t kWaveBadFormat = 32;  // WAVERR_BADFORMAT: the format was refused

// The text for a result code. Only the low 16 bits of code count (65536 + 32 reads as 32);
// a code without a text gives "invalid parameter passed to error translation routine!".
std::string_view MMErrorMessage(uint32_t code);

// The message of a failed open: for code 32 "Sorry, your sound card does not support\r\n
// stereo, 16-bit, 44.1KHz audio" (another format than the default one is named by its caption:
// "stereo, 96 kHz 24-bit audio"), otherwise "Error opening waveform audio.\r" and the text of
// the code. A non-empty detail (the sound system's own words) follows on a further line.
std::string OpenErrorText(uint32_t code, std::string_view detail = {},
                          const OutputFormat& format = kDefaultOutputFormat);

}  // namespace tessimar::output
