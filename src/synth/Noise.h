// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three blocks that play no tone: white noise, pink noise and the impulse pair, one looped
// block each of 1.3 s (57330 frames at 44.1 kHz) at the channel gains. In "180 degrees" the
// right channel is the negation of what it would otherwise be; the other relations give both
// channels the same signal, each at its own gain.
//
//   white  one uniform draw r (0 <= r < 1) per frame over the encoding's whole range:
//          gain x (2r - 1) x 32768 in 16-bit (so -32768 <= x < 32768 at 0 dB, +32768 limited),
//          x 8388608 in 24-bit, x 1 in float; a new block at every start
//   pink   the built-in block (PinkNoiseBlock) in the default format with no seed, gain x
//          value; PinkFilter's block (true pink) in every other format and with a seed, its
//          phases from the seed; the same block every time at the same seed
//   pulse  raised cosines of one period: 252 frames from frame 1 (its last value left out, so
//          frames 1..251 hold 16383.5 x (1 - cos(m pi / 126)), m = 0..250) and 20 frames from
//          frame 17641 (0.4 s later), at 44.1 kHz; in frames of the rate elsewhere
#include <cstdint>

#include "synth/BlockRender.h"
#include "synth/NoiseSource.h"

namespace tessimar {

struct Selection;

// The built-in pink-noise block: kBufferFrames mono samples, the same in every run.
const int16_t* PinkNoiseBlock();

// The rows' renderers and pass length (the 1.3 s block at the rate).
void RenderWhiteNoise(const BlockJob& job);
void RenderPinkNoise(const BlockJob& job);
void RenderImpulses(const BlockJob& job);
int64_t NoiseBlockFrames(const Selection& s, int32_t rate);

inline constexpr int32_t kImpulseStartFrames[2] = {1, 17641};  // at 44.1 kHz

}  // namespace tessimar
