// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/NoiseSource.h"

#include <chrono>

namespace tessimar {

// Shares one generator by reference, so reseeding restarts the sequence for every caller.
NoiseSource& ProgramNoise() {
  static NoiseSource source(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return source;
}

// A first call here still seeds from the clock, then reseeds.
void SeedProgramNoise(uint64_t seed) { ProgramNoise().Seed(seed); }

}  // namespace tessimar
