// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The A-weighting curve of IEC 61672-1 as a magnitude, 1 (0 dB) at 1 kHz: the noise a listener
// hears weighs less below 500 Hz and above 10 kHz.
namespace tessimar::analyse {

// |A(f)| for f in Hz (>= 0), normalised to 1 at 1000 Hz.
double AWeightingGain(double hz);

}  // namespace tessimar::analyse
