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
  uint32_t p = phase;
  for (int64_t n = 0; n < frames; ++n) {
    out[2 * n] = table[p >> 15];
    p = (p + increment) & kPhaseMask;
  }
  phase = p;
}

// Half-octave band of a frequency (Hz, at least 1): trunc(log10(f) / 0.150514997832).
int32_t MarkerIndex(long double frequency);

}  // namespace tessimar
