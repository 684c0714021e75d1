// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A jitter test signal (J-test style): a tone at a quarter of the rate and a square wave of one
// LSB at a 192nd of the rate, in a looped block of 49152 frames (256 periods of the square, 12288
// of the tone), so both lie on exact bins of the block. Frame j of a channel on is
//   x_j = t_j + q_j  (in LSBs of the grid)
//   t_j = +a for j mod 4 in {0, 1}, -a for j mod 4 in {2, 3}: the fs/4 sine of peak a x sqrt 2 in
//         45° phase, whose samples are all +-a; a = round(A / sqrt 2), A the channel's peak
//         (PeakUnits: round(gain x 32767) in 16-bit, round(gain x 8388607) in 24-bit)
//   q_j = 1 for j mod 192 < 96, else 0: the fs/192 square, 1 LSB peak to peak, which toggles the
//         word's least significant bit every 96 frames
// In 16-bit the LSB is 1/32768 of full scale, in 24-bit 1/8388608; float holds the 24-bit values
// as float readers read a 24-bit file (value / 2^23). The samples are written exactly: dither
// does not apply to this signal. The right channel is the left one at its own level; "180
// degrees" inverts it whole (-x_j), "90 degrees" takes its tone one frame (a quarter cycle)
// ahead (t_{j+1}); a channel switched off is silent.
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr int32_t kJitterSquarePeriod = 192;  // frames
inline constexpr int32_t kJitterBlockFrames = 256 * kJitterSquarePeriod;

// The row's renderer and pass length (kJitterBlockFrames at every rate).
void RenderJitterTest(const BlockJob& job);
int64_t JitterTestFrames(const Selection& s, int32_t rate);

}  // namespace tessimar
