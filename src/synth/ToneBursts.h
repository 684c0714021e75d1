// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tone bursts for the low-frequency response of speakers and rooms: for each frequency in turn,
// 6.5 cycles of a sine under a Hann window (raised cosine, zero at both ends, one at the middle),
// then 1 s of silence. The whole sequence is one looped block.
//
// A burst at f takes L = round(6.5 x rate / f) frames; frame j of it (0 <= j < L) is
// A x 0.5 (1 - cos(2 pi j / L)) x sin(2 pi x 6.5 j / L), so it holds exactly 6.5 cycles
// (its carrier lies within 0.01 % of f) and its crest, mid-burst, is the channel's peak
// A (PeakUnits: round(gain x 32767) in 16-bit). Frame L is the first of the silence, which
// lasts one second (the rate's frames).
#include <cstdint>
#include <span>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr double kBurstCycles = 6.5;
inline constexpr int32_t kMaxBursts = 8;
inline constexpr double kMinBurstHz = 20.0;  // lower frequencies play at 20 Hz
inline constexpr double kMaxBurstHz = 20000.0;
inline constexpr double kStandardBursts[] = {20.0, 25.0, 31.5, 40.0, 50.0, 63.0};
inline constexpr double kMinBurstCycles = 0.5;
inline constexpr double kMaxBurstCycles = 100.0;
inline constexpr double kMaxBurstGapSeconds = 5.0;

// The cycles of each burst and the frames of the silence after it at the rate, as the
// selection plays them.
double BurstCycles(const Selection& s);
int64_t BurstGapFrames(const Selection& s, int32_t rate);

// Frames of one burst of cycles cycles at hz at the rate.
int64_t BurstFrames(double hz, int32_t rate = 44100, double cycles = kBurstCycles);
// The frequencies the selection plays: its own list, or the standard six.
std::span<const double> BurstList(const Selection& s);
// Frames of the whole sequence (each burst and its silence): the row's pass length.
int64_t BurstSequenceFrames(const Selection& s, int32_t rate);

// The row's renderer.
void RenderToneBursts(const BlockJob& job);

}  // namespace tessimar
