// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pink noise outside the built-in block (which the default format plays): Kellett's
// refined pink filter, its low-pass corners kept in hertz (8.0, 47.0, 221.0, 1005.7 and
// 4196.1 Hz) with a sixth at 16 kHz, and the gains refitted for each rate so that the level
// falls 3 dB per octave from 10 Hz to 20 kHz within 0.13 dB, 0.21 dB at 44.1 kHz
// (tools/fit_pink_filter.py prints them).
//
// The block is the filter's steady-state answer to periodic white noise: every bin of the block
// gets unit magnitude and a random phase, times the filter's response at its frequency, and the
// inverse DFT (Bluestein's, for a length that is no power of two) gives one period. So the block
// loops without a jump, and its octave bands follow the filter rather than the chance of one
// block of noise. It is scaled to the RMS of the built-in block, and its crest brought down
// (limiting, then the filter's magnitudes given back, a few rounds) until its peak is below 0.95
// of full scale. The phases come from a seed (kPinkSeed unless --seed gives one), so every run
// makes the same block. The last block made is kept, so a start that asks for it again (the
// window's Start, the signal view) does not wait for it.
#include <cstdint>
#include <vector>

namespace tessimar {

inline constexpr uint64_t kPinkSeed = 0x50494E4B;  // the phases' seed with no --seed

// Magnitude of the pink filter's response at hz for sampleRate (0 for a rate outside
// kSampleRates).
double PinkFilterMagnitude(int32_t sampleRate, double hz);

// frames mono values in full-scale units (the built-in block's RMS); empty for a rate without
// gains.
std::vector<double> PinkFilterBlock(int32_t sampleRate, int64_t frames, uint64_t seed = kPinkSeed);

}  // namespace tessimar
