// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Aliasing.h"

#include <cmath>

namespace tessimar {

// Folds a frequency into 0 to half the sample rate: the sign and whole multiples of the rate are
// dropped, and a remainder above the half is mirrored, so 30000 Hz at 44100 gives 14100 Hz.
long double HeardFrequency(long double hz) {
  const long double rate = kSampleRate;
  long double folded = std::fmod(std::fabs(hz), rate);  // 0 <= folded < 44100
  if (folded > kHalfSampleRate) folded = rate - folded;
  return folded;
}

long double HeardFrequencyAt(long double hz, int32_t sampleRate) {
  const long double rate = sampleRate;
  long double folded = std::fmod(std::fabs(hz), rate);
  if (folded > rate / 2.0L) folded = rate - folded;
  return folded;
}

}  // namespace tessimar
