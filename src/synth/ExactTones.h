// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sums of sine tones that each make a whole number of cycles in a block, so the block loops
// without a join and every tone lies on an exact bin of the block's discrete Fourier transform.
// The sines are read from a table of one cycle over the whole block, so each sample is the
// double-precision sine of an exact fraction of a cycle; the only error is the final rounding
// onto the sample grid.
#include <cstdint>
#include <span>

#include "synth/BlockRender.h"

namespace tessimar {

struct ExactTone {
  int32_t cycles = 0;      // cycles per block, 1 .. frames / 2 - 1
  double amplitude = 0.0;  // relative to the other tones of the block
  double phase = 0.0;      // radians at the block's first frame
};

// How the channel's peak A (PeakUnits: round(gain x 32767) in 16-bit) scales the sum.
enum class PeakRule : uint8_t {
  kAmplitudeSum,  // the amplitudes add up to A: each tone's level is exact, the sum never clips
  kBlockPeak,     // the largest |sum| over the block is A (many tones, whose sum never peaks)
  kAsGiven,       // a tone of amplitude 1 has the peak A; the sum may exceed it
};

// Fills r (r.frames a multiple of 4) with the sum of tones scaled by rule, on each channel at
// its own gain. The right channel is inverted in "180 degrees" mode and has every tone a
// quarter cycle ahead in "90 degrees" mode.
template <class T>
void RenderExactTones(BlockRender<T>& r, std::span<const ExactTone> tones, PeakRule rule);

}  // namespace tessimar
