// SPDX-License-Identifier: GPL-3.0-or-later
// The precise oscillator's sine (PreciseSine.h) against the long-double library sine of the
// same 64-bit phase: its table, the points where the sine is exact, every phase of every step
// of a slow plan at 44.1, 96 and 192 kHz, and phases spread over the whole cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "WideSweep.h"
#include "synth/Generator.h"
#include "synth/PreciseOscillator.h"
#include "synth/PreciseSine.h"
#include "synth/SampleGrid.h"
#include "synth/StartPlan.h"
#include "synth/SteppedSignal.h"

namespace tessimar {
namespace {

constexpr long double kCycle = 18446744073709551616.0L;  // 2^64
constexpr long double kTwoPi = 2.0L * std::numbers::pi_v<long double>;

// The reference: sinl of the phase in radians, the phase exact in the 64-bit significand.
long double ReferenceSine(uint64_t phase) {
  return std::sin(static_cast<long double>(phase) * (kTwoPi / kCycle));
}

double ErrorAt(uint64_t phase) {
  return static_cast<double>(
      std::fabs(static_cast<long double>(PreciseSine(phase)) - ReferenceSine(phase)));
}

// A double's half unit in the last place at 1 is 5.55e-17; the sine stays within it plus
// 1e-17 (the library sine of the phase in double reached 5.2e-16, and a 24-bit LSB is 1.2e-7).
constexpr double kMostError = 6.5e-17;

TEST(PreciseSine, TableHoldsTheSineOfEachPointInTwoDoubles) {
  for (int k = 0; k < kPreciseSinePoints; ++k) {
    const PreciseSinePoint& p = kPreciseSineTable[static_cast<std::size_t>(k)];
    const long double want = std::sin(kTwoPi * k / kPreciseSinePoints);
    // The sum carries more than a double: within a few long-double units of the sine.
    EXPECT_LE(std::fabs(static_cast<long double>(p.hi) + p.lo - want), 1e-18L) << k;
    EXPECT_EQ(p.hi, static_cast<double>(static_cast<long double>(p.hi) + p.lo)) << k;
  }
}

TEST(PreciseSine, ExactWhereTheSineIs) {
  EXPECT_EQ(PreciseSine(0), 0.0);
  EXPECT_FALSE(std::signbit(PreciseSine(uint64_t{1} << 63)));
  EXPECT_EQ(PreciseSine(uint64_t{1} << 63), 0.0);
  EXPECT_EQ(PreciseSine(uint64_t{1} << 62), 1.0);
  EXPECT_EQ(PreciseSine(uint64_t{3} << 62), -1.0);
  // The rest from a point is taken to 16 units: 16 units either side of 0 are -/+ 5.4e-18.
  EXPECT_LT(PreciseSine(~uint64_t{15}), 0.0);
  EXPECT_GT(PreciseSine(16), 0.0);
  EXPECT_NEAR(PreciseSine(16), 16.0 * 2.0 * std::numbers::pi / 18446744073709551616.0, 1e-33);
}

// Every phase an export of a slow plan computes: each step's frequency at each rate, the phase
// running on from step to step, over the first 1024 frames of every step (the steps of the
// 600 s plan, 462 from 20 Hz to 20 kHz, and of the default 45 s plan).
TEST(PreciseSine, WithinHalfAUnitOfTheLongDoubleSineOverSlowPlans) {
  for (const int32_t seconds : {45, 600}) {
    Generator g;
    testing::SetUpWideSweep(g, kSlow);
    const SlowPlan plan = CheckSlowPlan(180, seconds, true);
    g.selection.stepCount = plan.stepCount;
    g.selection.stepMillis = plan.stepMillis;
    const std::vector<long double> hz = PlanFrequencies(g.selection);
    ASSERT_EQ(static_cast<int32_t>(hz.size()), plan.stepCount);
    for (const int32_t rate : {44100, 96000, 192000}) {
      double worst = 0.0;
      uint64_t phase = 0;
      for (const long double f : hz) {
        const uint64_t increment = PrecisePhaseIncrement(f, rate);
        for (int n = 0; n < 1024; ++n) {
          worst = std::max(worst, ErrorAt(phase));
          phase += increment;
        }
        // The rest of the step, so the next starts where the plan has it.
        const int64_t frames = StepFramesAt(g.selection, rate);
        phase += static_cast<uint64_t>(frames - 1024) * increment;
      }
      EXPECT_LE(worst, kMostError) << seconds << " s at " << rate << " Hz";
    }
  }
}

// Phases over the whole cycle, on and around every point and halfway between points (where the
// rest from the nearest point is largest and the split between points changes).
TEST(PreciseSine, WithinHalfAUnitOfTheLongDoubleSineOverTheCycle) {
  constexpr int kShift = 64 - kPreciseSineBits;
  double worst = 0.0;
  for (uint64_t k = 0; k < kPreciseSinePoints; ++k) {
    const uint64_t point = k << kShift;
    const uint64_t half = uint64_t{1} << (kShift - 1);
    for (const uint64_t d : {uint64_t{0}, uint64_t{1}, uint64_t{12345}, half - 1, half, half + 1,
                             half + 8, (uint64_t{1} << kShift) - 1}) {
      worst = std::max({worst, ErrorAt(point + d), ErrorAt(point - d)});
    }
  }
  // A golden-ratio walk over the cycle: 2^20 phases, none near another.
  uint64_t phase = 0;
  for (int n = 0; n < (1 << 20); ++n) {
    phase += 0x9E37'79B9'7F4A'7C15u;
    worst = std::max(worst, ErrorAt(phase));
  }
  EXPECT_LE(worst, kMostError);
}

// The block form (four lanes at a time where the processor has AVX2) gives exactly the values
// of the one-by-one form, for every count around the lanes and across the cycle's end.
TEST(PreciseSine, BlockGivesTheValuesOneByOne) {
  std::vector<double> block(1031);
  for (const uint64_t increment :
       {uint64_t{0}, uint64_t{1} << 60, 0x0123'4567'89AB'CDEFu,
        PrecisePhaseIncrement(997.0L, 96000), PrecisePhaseIncrement(-19999.5L, 44100)}) {
    for (const int64_t count : {1, 3, 4, 5, 255, 1031}) {
      const uint64_t start = ~uint64_t{0} - 5 * increment;  // a few phases before the end
      uint64_t phase = start;
      PreciseSines(phase, increment, block.data(), count);
      EXPECT_EQ(phase, start + static_cast<uint64_t>(count) * increment);
      uint64_t p = start;
      for (int64_t n = 0; n < count; ++n) {
        ASSERT_EQ(block[static_cast<std::size_t>(n)], PreciseSine(p)) << increment << " " << n;
        p += increment;
      }
    }
  }
}

// The samples on each grid are the one-by-one sines at the gain, put on the grid as every
// other renderer puts them (QuantiseDouble), the neighbouring channel's values left alone: at
// ordinary gains, beyond full scale either way (limited), and with a gain that is not a number.
template <class T>
void ExpectSamplesAsOneByOne() {
  constexpr auto kScale = static_cast<double>(SampleGrid<T>::kFullScale);
  const uint64_t increment = PrecisePhaseIncrement(1234.5L, 48000);
  for (const double gain : {0.1, 1.0, -0.7071, 1.5, -1.5, std::nan("")}) {
    for (const int64_t count : {1, 6, 1031}) {
      std::vector<T> out(static_cast<std::size_t>(2 * count), T{7});
      const uint64_t start = uint64_t{0x0123'4567'89AB'CDEFu};
      uint64_t phase = start;
      PreciseSineSamples(phase, increment, gain, out.data(), count);
      EXPECT_EQ(phase, start + static_cast<uint64_t>(count) * increment);
      uint64_t p = start;
      for (int64_t n = 0; n < count; ++n) {
        const T want = QuantiseDouble<T>(gain * PreciseSine(p) * kScale);
        const auto i = static_cast<std::size_t>(2 * n);
        // Bit for bit: a float that is not a number is that number too.
        ASSERT_EQ(std::memcmp(&out[i], &want, sizeof(T)), 0) << gain << " " << n;
        ASSERT_EQ(out[i + 1], T{7});
        p += increment;
      }
    }
  }
}

TEST(PreciseSine, SamplesOnEachGridAreTheOneByOneSinesRounded) {
  ExpectSamplesAsOneByOne<int16_t>();
  ExpectSamplesAsOneByOne<int32_t>();
  ExpectSamplesAsOneByOne<float>();
}

// Both channels from one sine are the two channels made one at a time, bit for bit: equal gains
// (the right copies the left), negated ones (180 degrees), two levels, signed zeros (a float's
// -0 stays -0 on its own channel only), beyond full scale either way and not a number.
template <class T>
void ExpectPairsAsTwoChannels() {
  const uint64_t increment = PrecisePhaseIncrement(1234.5L, 48000);
  const double nan = std::nan("");
  const double pairs[][2] = {{0.1, 0.1},   {1.0, -1.0}, {-0.7071, 0.5}, {0.0, -0.0},
                             {-0.0, -0.0}, {1.5, -1.5}, {nan, nan},     {0.3, nan}};
  for (const auto& gains : pairs) {
    for (const int64_t count : {1, 6, 1031}) {
      const auto values = static_cast<std::size_t>(2 * count);
      std::vector<T> pair(values, T{7});
      std::vector<T> apart(values, T{7});
      const uint64_t start = uint64_t{0x0123'4567'89AB'CDEFu};
      uint64_t phase = start;
      PreciseSinePairs(phase, increment, gains[0], gains[1], pair.data(), count);
      EXPECT_EQ(phase, start + static_cast<uint64_t>(count) * increment);
      uint64_t left = start;
      uint64_t right = start;
      PreciseSineSamples(left, increment, gains[0], apart.data(), count);
      PreciseSineSamples(right, increment, gains[1], apart.data() + 1, count);
      ASSERT_EQ(std::memcmp(pair.data(), apart.data(), values * sizeof(T)), 0)
          << gains[0] << " " << gains[1] << " " << count;
    }
  }
}

TEST(PreciseSine, PairsAreTheTwoChannelsMadeApart) {
  ExpectPairsAsTwoChannels<int16_t>();
  ExpectPairsAsTwoChannels<int32_t>();
  ExpectPairsAsTwoChannels<float>();
}

}  // namespace
}  // namespace tessimar
