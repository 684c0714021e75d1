// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a listener hears when a tone above half the sample rate is sampled at 44100 Hz: the
// samples of f and of |f - k x 44100| are the same, so the tone folds back into 0..22050 Hz.
#include "synth/SampleFormat.h"

namespace tessimar {

inline constexpr long double kHalfSampleRate = kSampleRate / 2.0L;  // 22050 Hz

// The frequency in 0..22050 Hz whose samples at 44100 Hz equal those of a tone of hz (the sign
// of hz does not matter). Frequencies up to 22050 Hz are returned as they are.
long double HeardFrequency(long double hz);
// The same at another sample rate (Hz): the frequency in 0..sampleRate/2 heard for hz.
long double HeardFrequencyAt(long double hz, int32_t sampleRate);

}  // namespace tessimar
