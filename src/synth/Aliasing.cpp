#include "synth/Aliasing.h"

#include <cmath>

namespace tessimar {

long double HeardFrequency(long double hz) {
  const long double rate = kSampleRate;
  long double folded = std::fmod(std::fabs(hz), rate);  // 0 <= folded < 44100
  if (folded > kHalfSampleRate) folded = rate - folded;
  return folded;
}

}  // namespace tessimar
