// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Oscillator.h"

#include <cmath>
#include <cstdint>

#include "synth/SampleFormat.h"

namespace tessimar {

uint32_t PhaseIncrement(long double frequency, int32_t sampleRate) {
  constexpr long double kCycle = 1073741824.0L;  // 2^30 phase units
  if (sampleRate <= 0) return 0;
  const long double exact =
      std::nearbyint(frequency * kCycle / static_cast<long double>(sampleRate));
  if (!std::isfinite(exact)) return 0;
  // Reduce before converting: far above the sample rate the increment would not fit 32 bits,
  // and a negative frequency runs the phase backwards (2^30 - n plays as -n under the mask).
  long double reduced = std::fmod(exact, kCycle);
  if (reduced < 0.0L) reduced += kCycle;
  return static_cast<uint32_t>(reduced) & kPhaseMask;
}

int32_t MarkerIndex(long double frequency) {
  // Below 1 Hz (or NaN) there is no band below band 0.
  if (!(frequency >= 1.0L)) return 0;
  if (!std::isfinite(frequency)) return INT32_MAX;
  const long double q = std::log10(frequency) / 0.150514997832L;
  return static_cast<int32_t>(std::trunc(q));  // at most about 32800 for finite frequencies
}

}  // namespace tessimar
