#pragma once
// The table oscillator: every tone of the program is read from a tone table with a 30-bit phase.
#include <cstdint>

namespace tessimar {

enum class Channel : uint8_t { kLeft = 0, kRight = 1 };

// Phase increment per frame for a frequency in Hz: round(f x 2^30 / 44100), ties to even,
// taken modulo 2^30 (the phase is kept modulo 2^30, so this plays the same and never overflows).
uint32_t PhaseIncrement(long double frequency);

// Writes frames values read from table into buffer at positions start, start + 2, ... for the
// left channel, start + 1, start + 3, ... for the right one. phase is read and advanced; with
// frames <= 0 nothing is written and the phase keeps its value.
void RenderTone(const int16_t* table, Channel channel, int16_t* buffer, int32_t frames,
                int32_t start, uint32_t& phase, long double frequency);

// Half-octave band of a frequency (Hz, at least 1): trunc(log10(f) / 0.150514997832).
int32_t MarkerIndex(long double frequency);

}  // namespace tessimar
