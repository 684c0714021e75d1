// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dynamic intermodulation (DIM): a band-limited 3150 Hz square and a 15 kHz sine whose
// peak-to-peak is a quarter of the square's (the 4:1 of the standard, taken against the square's
// flat level before band-limiting), in a one-second block on exact bins (HarmonicSum.h, both
// tones harmonics of 150 Hz).
//
// The standard band-limits the square with a first-order 30 kHz low-pass; here it is the sum of
// its odd harmonics 4 / (k pi) up to 30 kHz and below half the rate, unweighted: 3150, 9450 and
// 15750 Hz at 44.1 kHz (22050 Hz is half the rate), also 22050 at 48 kHz, up to 28350 Hz at
// 88.2 kHz and above. So the file is the same at every rate from 88.2 kHz up, and an analyser
// sees harmonics of exactly known level. The level sets the sum's peak: the block's largest
// |sample| is the channel's peak A. In "90 degrees" mode each tone is a quarter of its own cycle
// ahead on the right.
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

inline constexpr int32_t kDimSquareHz = 3150;
inline constexpr int32_t kDimSineHz = 15000;
inline constexpr int32_t kDimBandHz = 30000;   // the square's harmonics stop here
inline constexpr double kDimSineShare = 0.25;  // sine peak over the square's flat level

// The row's renderer (its pass is HarmonicSumFrames, one second).
void RenderDim(const BlockJob& job);

}  // namespace tessimar
