// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A band-limited pulse wave (a square with a duty cycle) at F1 (whole hertz): high for the duty
// cycle's share of each period from the period's start, low for the rest, as the sum of its
// Fourier series below half the rate, without its mean (no DC), in a one-second block on exact
// bins (HarmonicSum.h). For duty d (0 < d < 1) harmonic k has the amplitude
//   c_k = (4 / (k pi)) |sin(k pi d)|  (relative to a +-1 pulse)
// and the phase of cos(2 pi k f t - k pi d), so the rising edge is at the block's first frame
// and the falling one d of a period later; at 50 % it is the square of odd harmonics 4 / (k pi).
// The level sets the waveform's peak: the block's largest |sample| (the longer-lasting side's
// overshoot included) is the channel's peak A, so nothing clips. F1 below 20 Hz plays at 20 Hz
// (the command line refuses it), a fraction of a hertz is dropped.
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr double kDefaultDutyPercent = 50.0;
inline constexpr double kMinDutyPercent = 1.0;
inline constexpr double kMaxDutyPercent = 99.0;
inline constexpr int32_t kMinPulseHz = 20;

// The duty cycle the selection plays, in percent: its own, or 50.
double PulseDutyPercent(const Selection& s);

// The row's renderer (its pass is HarmonicSumFrames, one second).
void RenderPulseWave(const BlockJob& job);

}  // namespace tessimar
