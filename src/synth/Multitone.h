#pragma once
// The multitone: 31 equal sine tones at the 1/3-octave centres from 20 Hz to 20 kHz, each on an
// exact bin of a 2^16-frame block (bin spacing 44100 / 65536 = 0.673 Hz), so the block loops
// without a join and an FFT of one block shows every tone in a single bin.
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

namespace tessimar {

struct Generator;

inline constexpr int32_t kMultitoneFrames = 65536;
inline constexpr int32_t kMultitoneTones = 31;

// Bin (cycles per block) of each tone, lowest first.
std::array<int32_t, kMultitoneTones> MultitoneBins();

// The row's renderer: one block of kMultitoneFrames frames; returns the frames.
int32_t RenderMultitone(Generator& g, int16_t* buffer);

}  // namespace tessimar
