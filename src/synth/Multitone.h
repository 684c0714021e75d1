// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The multitone: 31 equal sine tones at the 1/3-octave centres from 20 Hz to 20 kHz, each on an
// exact bin of a 2^16-frame block at 44.1 kHz (bin spacing 44100 / 65536 = 0.673 Hz), so the
// block loops without a join and an FFT of one block shows every tone in a single bin. At the
// other rates the block keeps its length in seconds (in a multiple of 4 frames) and each centre
// goes to its nearest bin of that block.
//
// Centres: the base-ten series 1000 x 10^(k/10) Hz, k = -17 .. 13 (19.95 Hz .. 19.95 kHz, the
// nominal 20, 25, 31.5, ..., 20000), each moved to its nearest bin. Phases: Newman's low-crest
// rule, phi_k = pi (k - 1)^2 / 31 for tone k = 1 .. 31, which keeps the block's crest factor
// (peak over RMS) at 4.15 (12.4 dB) where tones in cosine phase would peak at 7.87 (17.9 dB);
// Schroeder's rule, made for evenly spaced tones, gives 4.62 on these log-spaced ones. The
// level sets the block's peak (0 dB: full scale, never clipping); each tone then lies
// 20 log10(amplitude) below it.
#include <array>
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr int32_t kMultitoneFrames = 65536;
inline constexpr int32_t kMultitoneTones = 31;

// Frames of the block at the rate.
int64_t MultitoneFramesAt(int32_t rate);
// Bin (cycles per block) of each tone at the rate, lowest first.
std::array<int32_t, kMultitoneTones> MultitoneBins(int32_t rate = 44100);

// The row's renderer and pass length.
void RenderMultitone(const BlockJob& job);
int64_t MultitoneFrames(const Selection& s, int32_t rate);

}  // namespace tessimar
