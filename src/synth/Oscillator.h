// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table oscillator: a tone read from a one-cycle tone table (kToneTableSize entries) with a
// 30-bit phase accumulator, and the half-octave band of a frequency.
#include <cstdint>

#include "synth/SampleFormat.h"

namespace tessimar {

enum class Channel : uint8_t { kLeft = 0, kRight = 1 };

// Phase increment per frame for a frequency in Hz at a rate: round(f x 2^30 / rate), ties to
// even, taken modulo 2^30 (the phase is kept modulo 2^30, so this plays the same and never
// overflows; a negative frequency runs the phase backwards). 1000 Hz at 44100 Hz is 24347887.
uint32_t PhaseIncrement(long double frequency, int32_t sampleRate = kSampleRate);

// Writes frames values read from table into buffer at positions start, start + 2, ... for the
// left channel, start + 1, start + 3, ... for the right one: table[phase >> 15], the phase then
// advanced by the frequency's increment. phase is read and advanced; with frames <= 0 nothing
// is written and the phase keeps its value.
template <class T>
void RenderTone(const T* table, Channel channel, T* buffer, int64_t frames, int64_t start,
                uint32_t& phase, long double frequency, int32_t sampleRate = kSampleRate) {
  const uint32_t increment = PhaseIncrement(frequency, sampleRate);
  if (frames <= 0) return;
  T* out = buffer + start + (channel == Channel::kRight ? 1 : 0);
  // The phase is held two bits up: the 32-bit sum then wraps where the 30-bit phase does and
  // its top 15 bits are the index, so the loop needs no mask. Four values a turn, each from the
  // turn's phase (independent loads: 0.82 against 1.25 ns a frame at one value a turn).
  uint32_t q = phase << 2;
  const uint32_t step = increment << 2;
  for (int64_t turns = frames / 4; turns > 0; --turns) {
    out[0] = table[q >> 17];
    out[2] = table[(q + step) >> 17];
    out[4] = table[(q + 2 * step) >> 17];
    out[6] = table[(q + 3 * step) >> 17];
    q += 4 * step;
    out += 8;
  }
  for (int64_t rest = frames % 4; rest > 0; --rest) {
    *out = table[q >> 17];
    q += step;
    out += 2;
  }
  phase = q >> 2;
}

// Half-octave band of a frequency (Hz, at least 1): trunc(log10(f) / 0.150514997832).
int32_t MarkerIndex(long double frequency);

}  // namespace tessimar
