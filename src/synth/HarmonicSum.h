// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sums of harmonics of one whole-hertz fundamental in a one-second block (the rate's frames):
// every partial makes whole cycles in the block, so the block loops without a join and each
// partial lies on an exact bin of it (bin k x hz of a one-second FFT).
//
// The sum repeats every p = rate / gcd(hz, rate) frames, so one period of it is worked out (in
// double precision, from sine and cosine tables of p entries, so each value is the sine of an
// exact fraction of a cycle) and copied over the block; the only error is the final rounding onto
// the sample grid. Work: p x partials, e.g. 44100 x 22 for a 997 Hz square at 44.1 kHz.
#include <cstdint>
#include <span>

#include "synth/BlockRender.h"
#include "synth/ExactTones.h"

namespace tessimar {

struct Partial {
  int32_t harmonic = 1;    // multiple of the fundamental, >= 1
  double amplitude = 0.0;  // relative to the other partials (may be negative)
  double phase = 0.0;      // radians: the partial is amplitude x sin(2 pi harmonic hz t + phase)
};

// How the right channel's partials move in "90 degrees" mode.
enum class QuarterRule : uint8_t {
  kFundamental,  // the whole waveform a quarter cycle of the fundamental ahead (harmonic k: k x
                 // 90°)
  kEachPartial,  // every partial a quarter of its own cycle ahead (as the two-tone pairs)
};

// Fills r (r.frames == r.rate) with the partials of hz (whole hertz, >= 1) scaled by rule onto
// each channel's peak (PeakUnits); partials at or above half the rate are left out. The right
// channel is inverted in "180 degrees" mode and moved by quarter in "90 degrees" mode.
template <class T>
void RenderHarmonicSum(BlockRender<T>& r, int32_t hz, std::span<const Partial> partials,
                       PeakRule rule, QuarterRule quarter);

// Frames of the one-second block: the rows' pass length.
int64_t HarmonicSumFrames(const Selection& s, int32_t rate);

}  // namespace tessimar
