#include "synth/Noise.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "synth/Generator.h"
#include "synth/SampleFormat.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;

// 1.5 x 2^63: adding it to an extended-precision value of magnitude below 2^62 leaves no bits
// below the units place, so the sum is rounded to a whole number in the present rounding mode
// (ties to even by default), and subtracting it again is exact. That is what nearbyintl does, at
// the cost of two additions instead of a library call.
constexpr long double kRoundingShift = 0x1.8p63L;
static_assert(std::numeric_limits<long double>::digits == 64,
              "the rounding shift assumes the 64-bit significand of x87 extended precision");

// round(gain x value), ties to even, limited to the 16-bit range (only gain 1 can reach +32768).
// |gain x value| <= 32768 here, far inside the shift's range.
int16_t Scaled(long double gain, long double value) {
  const long double v = (gain * value + kRoundingShift) - kRoundingShift;
  if (v > 32767.0L) return 32767;
  if (v < -32768.0L) return -32768;
  return static_cast<int16_t>(v);
}

long double RightFactor(const Generator& g) {
  return g.selection.channelMode == kChannels180 ? -g.selection.rightGain : g.selection.rightGain;
}

// The two raised-cosine pulses: 252 frames from frame 1 and 20 frames from frame 17641.
double ImpulseValue(int32_t j) {
  if (j >= 1 && j <= 251) return 16383.5 * (1.0 - std::cos((j - 1) * kPi / 126.0));
  if (j >= 17641 && j <= 17660) return 16383.5 * (1.0 - std::cos((j - 17641) * kPi / 10.0));
  return 0.0;
}

}  // namespace

double NoiseSource::Next() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

NoiseSource& ProgramNoise() {
  static NoiseSource source(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return source;
}

void SeedProgramNoise(uint64_t seed) { ProgramNoise().Seed(seed); }

int32_t RenderWhiteNoise(Generator& g, int16_t* buffer) {
  g.leftGainUsed = g.selection.leftGain;
  g.rightGainUsed = g.selection.rightGain;
  NoiseSource& source = g.noise != nullptr ? *g.noise : ProgramNoise();
  const long double left = g.selection.leftGain;
  const long double right = RightFactor(g);
  for (int32_t i = 0; i < kBufferFrames; ++i) {
    const long double x = source.Next() * 65536.0 - 32768.0;  // -32768 <= x < 32768
    buffer[2 * i] = Scaled(left, x);
    buffer[2 * i + 1] = Scaled(right, x);
  }
  return kBufferFrames;
}

int32_t RenderPinkNoise(Generator& g, int16_t* buffer) {
  if (g.pinkNoise == nullptr) g.pinkNoise = PinkNoiseBlock();
  g.leftGainUsed = g.selection.leftGain;
  g.rightGainUsed = g.selection.rightGain;
  const long double left = g.selection.leftGain;
  const long double right = RightFactor(g);
  const int16_t* block = g.pinkNoise;
  for (int32_t j = 0; j < kBufferFrames; ++j) {
    buffer[2 * j] = Scaled(left, block[j]);
    buffer[2 * j + 1] = Scaled(right, block[j]);
  }
  return kBufferFrames;
}

int32_t RenderImpulses(Generator& g, int16_t* buffer) {
  g.leftGainUsed = g.selection.leftGain;
  g.rightGainUsed = g.selection.rightGain;
  const long double left = g.selection.leftGain;
  const long double right = RightFactor(g);
  for (int32_t j = 0; j < kBufferFrames; ++j) {
    const double pulse = ImpulseValue(j);
    buffer[2 * j] = Scaled(left, pulse);
    buffer[2 * j + 1] = Scaled(right, pulse);
  }
  return kBufferFrames;
}

}  // namespace tessimar
