// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Uniform random values for white noise and dither.
#include <cstdint>
#include <random>

namespace tessimar {

// Uniform values 0 <= r < 1 with 53 bits of resolution.
class NoiseSource {
 public:
  explicit NoiseSource(uint64_t seed) : engine_(seed) {}
  void Seed(uint64_t seed) { engine_.seed(seed); }
  double Next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

// The program-wide source, seeded once from a steady clock on first use (SeedProgramNoise
// replaces the seed, for repeatable exports).
NoiseSource& ProgramNoise();
void SeedProgramNoise(uint64_t seed);

}  // namespace tessimar
