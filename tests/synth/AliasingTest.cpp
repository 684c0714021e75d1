// The frequency heard of a tone above half the sample rate, against what the oscillator really
// plays: its phase increment, taken modulo a whole cycle, folded to the nearer direction.
#include "synth/Aliasing.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "synth/Oscillator.h"
#include "synth/SampleFormat.h"

namespace tessimar {
namespace {

// The oscillator's own tone: phase steps of increment/2^30 cycles a frame; a step of more
// than half a cycle sounds as the same step backwards.
long double PlayedFrequency(long double hz) {
  constexpr long double kCycle = 1073741824.0L;  // 2^30
  const long double step = PhaseIncrement(hz);
  const long double folded = step > kCycle / 2 ? kCycle - step : step;
  return folded * kSampleRate / kCycle;
}

TEST(HeardFrequency, FoldsAboutHalfTheSampleRateAsTheOscillatorPlays) {
  struct Case {
    long double hz;
    long double heard;
  };
  const Case cases[] = {
      {0.0L, 0.0L},           {1.0L, 1.0L},         {1000.0L, 1000.0L},   {22049.0L, 22049.0L},
      {22050.0L, 22050.0L},   {22051.0L, 22049.0L}, {25000.0L, 19100.0L}, {40000.0L, 4100.0L},
      {44100.0L, 0.0L},       {44101.0L, 1.0L},     {70000.0L, 18200.0L}, {-25000.0L, 19100.0L},
      {1000000.0L, 14300.0L},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(static_cast<double>(HeardFrequency(c.hz)), static_cast<double>(c.heard))
        << static_cast<double>(c.hz);
    // One increment step is 44100/2^30 Hz; the rounding of the increment is half of that.
    EXPECT_NEAR(static_cast<double>(PlayedFrequency(c.hz)), static_cast<double>(c.heard), 1e-4)
        << static_cast<double>(c.hz);
  }
}

}  // namespace
}  // namespace tessimar
