#pragma once
// Intermodulation test pairs: two sine tones summed in one looped block of one second, so
// tones of whole hertz make whole cycles and the block repeats without a join.
//
//   SMPTE  60 Hz + 7 kHz, amplitudes 4:1
//   DIN    250 Hz + 8 kHz, amplitudes 4:1
//   CCIF   19 kHz + 20 kHz, equal amplitudes (twin tone)
//
// Selection::tones and Selection::toneRatio replace a pair's frequencies and ratio when not 0.
// The level sets the summed peak: the two amplitudes add up to the channel's peak
// A = round(gain x 32767), the low tone A x ratio / (ratio + 1), the high one A / (ratio + 1),
// so 0 dB reaches full scale where the crests meet and never clips.
#include <cstdint>

namespace tessimar {

struct Generator;
struct Selection;

inline constexpr int32_t kTwoToneFrames = 44100;  // 1 s: tones of whole hertz loop exactly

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

// The rows' renderers: one block of kTwoToneFrames frames; returns the frames.
int32_t RenderSmpte(Generator& g, int16_t* buffer);
int32_t RenderDin(Generator& g, int16_t* buffer);
int32_t RenderCcif(Generator& g, int16_t* buffer);

}  // namespace tessimar
