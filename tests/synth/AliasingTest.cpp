// SPDX-License-Identifier: GPL-3.0-or-later
// The frequency heard from a tone sampled at 44100 Hz, against the samples themselves.
#include "synth/Aliasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tessimar {
namespace {

TEST(HeardFrequency, FoldsIntoZeroToHalfTheRate) {
  const struct {
    long double hz;
    long double heard;
  } cases[] = {
      {0, 0},         {1, 1},         {1000, 1000},       {20000, 20000},
      {22050, 22050}, {22051, 22049}, {25000, 19100},     {40000, 4100},
      {44100, 0},     {44101, 1},     {66150, 22050},     {70000, 18200},
      {88200, 0},     {-440, 440},    {2147483647, 9953}, {1000.5L, 1000.5L},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(static_cast<double>(HeardFrequency(c.hz)), static_cast<double>(c.heard), 1e-6)
        << static_cast<double>(c.hz);
  }
}

// A cosine of f and one of HeardFrequency(f) give the same samples at 44100 Hz.
TEST(HeardFrequency, SamplesMatchTheFoldedTone) {
  for (const long double hz : {23000.0L, 25000.0L, 40000.0L, 51234.0L, 99999.0L}) {
    const long double heard = HeardFrequency(hz);
    for (int n = 0; n < 200; ++n) {
      const long double t = n / static_cast<long double>(kSampleRate);
      const long double a = std::cos(2 * std::numbers::pi_v<long double> * hz * t);
      const long double b = std::cos(2 * std::numbers::pi_v<long double> * heard * t);
      ASSERT_NEAR(static_cast<double>(a), static_cast<double>(b), 1e-9)
          << static_cast<double>(hz) << " sample " << n;
    }
  }
}

}  // namespace
}  // namespace tessimar
