// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace tessimar {

// Amplitude factor of a level of p whole decibels below full scale: exactly 1 at p = 0,
// otherwise 10^(-p/20) in extended precision.
long double LevelToGain(int32_t p);

}  // namespace tessimar
