// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What makes a recording unfit to read figures from, whatever was played: nothing in it (a
// muted input, a cable not plugged in) or an input driven into its limit (clipping adds
// distortion that would be read as the device's). Checked before any analysis, so a figure is
// never printed from such a recording.
#include <span>
#include <string>

namespace tessimar::analyse {

// Below this RMS (dBFS, a full-scale sine at 0 dBFS) a recording is taken as silent: 16-bit
// dither alone lies near -98 dBFS, the quietest useful sweep or tone well above -80 dBFS.
inline constexpr double kSilentRmsDb = -90.0;
// This many consecutive samples at the encoding's limit are clipping, at the least. A sine at
// exactly full scale holds its peak code longer at low frequencies (16-bit at 20 Hz and
// 44.1 kHz: 4 samples), so the run must also be longer than such a sine at the lowest frequency
// played could hold it: 1 + 2 sqrt(2 q) rate / (2 pi f), q the encoding's step over full scale.
inline constexpr int kClipRun = 3;

// clipLevel: the largest magnitude the recording's encoding holds, as read (32767/32768 in
// 16-bit; 1 for float). rate in Hz, for the time in the message; lowestHz the lowest frequency
// played (a sweep's F1, a tone's frequency). Empty when fit; otherwise one
// line saying what is wrong ("the recording is clipped: 12 runs of samples at full scale, the
// first at 1.250 s; record it again at a lower level").
// silenceAllowed: a channel meant to be quiet (its noise is read) is only checked for clipping.
std::string RecordingProblem(std::span<const double> x, double clipLevel, double rate,
                             double lowestHz, bool silenceAllowed = false);

}  // namespace tessimar::analyse
