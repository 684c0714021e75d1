#pragma once
// The three non-tonal blocks: white noise, pink noise and the impulse pair. Each fills all
// 57330 frames of a buffer at the channel gains and returns 57330.
#include <cstdint>
#include <random>

namespace tessimar {

struct Generator;

// Uniform values 0 <= r < 1 with 53 bits of resolution.
class NoiseSource {
 public:
  explicit NoiseSource(uint64_t seed) : engine_(seed) {}
  void Seed(uint64_t seed) { engine_.seed(seed); }
  double Next();

 private:
  std::mt19937_64 engine_;
};

// The program-wide source, seeded once from a steady clock on first use (SeedProgramNoise
// replaces the seed, for repeatable exports).
NoiseSource& ProgramNoise();
void SeedProgramNoise(uint64_t seed);

// The built-in pink-noise block: kBufferFrames mono samples, the same in every run.
const int16_t* PinkNoiseBlock();

int32_t RenderWhiteNoise(Generator& g, int16_t* buffer);
int32_t RenderPinkNoise(Generator& g, int16_t* buffer);
// One block of two raised-cosine pulses: 252 frames from frame 1, 20 frames from frame 17641.
int32_t RenderImpulses(Generator& g, int16_t* buffer);
inline constexpr int32_t kImpulseStartFrames[2] = {1, 17641};  // where each pulse begins

}  // namespace tessimar
