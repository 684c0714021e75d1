// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two or three sine tones of the user's choosing (the triple tone by default: 1000, 1500 and
// 2000 Hz at equal amplitudes), summed in a one-second block (the rate's frames), so tones of
// whole hertz make whole cycles and lie on exact bins (ExactTones.h). Each tone is
// a_i / (a_1 + ... + a_n) x A x sin(2 pi f_i t), all in sine phase at the block's start: the
// level sets the summed peak A (PeakUnits: round(gain x 32767) in 16-bit), as for the two-tone
// pairs, so 0 dB never clips. Tones at or above half the rate are left out (the command line
// refuses them). In "90 degrees" mode every tone is a quarter of its own cycle ahead on the right.
#include <cstdint>
#include <vector>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr int32_t kMaxCustomTones = 3;
inline const std::vector<int32_t> kTripleTone = {1000, 1500, 2000};

// The tones the selection plays (Hz) and their relative amplitudes, one per tone.
std::vector<int32_t> CustomToneList(const Selection& s);
std::vector<double> CustomToneAmplitudes(const Selection& s);

// The row's renderer and pass length (one second).
void RenderCustomTones(const BlockJob& job);
int64_t CustomTonesFrames(const Selection& s, int32_t rate);

}  // namespace tessimar
