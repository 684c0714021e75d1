// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Level.h"

#include <cmath>

namespace tessimar {

long double LevelToGain(int32_t p) {
  if (p == 0) return 1.0L;
  // For p = 6 the exponent is -0.3 and the factor about 0.501; a negative p gives a factor above
  // 1.
  const long double exponent = -(static_cast<long double>(p) / 20.0L);
  return std::pow(10.0L, exponent);
}

}  // namespace tessimar
