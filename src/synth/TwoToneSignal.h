// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Intermodulation test pairs: two sine tones summed in one looped block of one second (the rate's
// frames), so tones of whole hertz make whole cycles and the block repeats without a join.
//
//   SMPTE  60 Hz + 7 kHz, amplitudes 4:1
//   DIN    250 Hz + 8 kHz, amplitudes 4:1
//   CCIF   19 kHz + 20 kHz, equal amplitudes (twin tone)
//
// Selection::tones and Selection::toneRatio replace a pair's frequencies and ratio when not 0.
// The level sets the summed peak: the two amplitudes add up to the channel's peak
// A (PeakUnits: round(gain x 32767) in 16-bit), the low tone A x ratio / (ratio + 1), the high
// one A / (ratio + 1), so 0 dB reaches full scale where the crests meet and never clips.
#include <cstdint>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

struct TwoTonePair {
  int32_t lowHz = 0;
  int32_t highHz = 0;
  long double ratio = 1.0L;  // amplitude of the low tone over that of the high tone
};

inline constexpr TwoTonePair kSmptePair = {60, 7000, 4.0L};
inline constexpr TwoTonePair kDinPair = {250, 8000, 4.0L};
inline constexpr TwoTonePair kCcifPair = {19000, 20000, 1.0L};

// The pair as the selection plays it: standard the values the selection leaves at 0.
TwoTonePair EffectivePair(const Selection& s, const TwoTonePair& standard);

// The rows' renderers and pass length (one second).
void RenderSmpte(const BlockJob& job);
void RenderDin(const BlockJob& job);
void RenderCcif(const BlockJob& job);
int64_t TwoToneFrames(const Selection& s, int32_t rate);

}  // namespace tessimar
