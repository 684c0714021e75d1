#include "synth/Oscillator.h"

#include <cmath>
#include <cstdint>

#include "synth/SampleFormat.h"

namespace tessimar {

uint32_t PhaseIncrement(long double frequency) {
  constexpr long double kCycle = 1073741824.0L;  // 2^30 phase units
  const long double exact = std::nearbyint(frequency * kCycle / 44100.0L);
  if (!std::isfinite(exact)) return 0;
  // Reduce before converting: far above the sample rate the increment would not fit 32 bits,
  // and a negative frequency runs the phase backwards (2^30 - n plays as -n under the mask).
  long double reduced = std::fmod(exact, kCycle);
  if (reduced < 0.0L) reduced += kCycle;
  return static_cast<uint32_t>(reduced) & kPhaseMask;
}

void RenderTone(const int16_t* table, Channel channel, int16_t* buffer, int32_t frames,
                int32_t start, uint32_t& phase, long double frequency) {
  const uint32_t increment = PhaseIncrement(frequency);
  if (frames <= 0) return;
  int16_t* out = buffer + start + (channel == Channel::kRight ? 1 : 0);
  uint32_t p = phase;
  for (int32_t n = 0; n < frames; ++n) {
    out[2 * n] = table[p >> 15];
    p = (p + increment) & kPhaseMask;
  }
  phase = p;
}

int32_t MarkerIndex(long double frequency) {
  // Below 1 Hz (or NaN) there is no band below band 0.
  if (!(frequency >= 1.0L)) return 0;
  if (!std::isfinite(frequency)) return INT32_MAX;
  const long double q = std::log10(frequency) / 0.150514997832L;
  return static_cast<int32_t>(std::trunc(q));  // at most about 32800 for finite frequencies
}

}  // namespace tessimar
