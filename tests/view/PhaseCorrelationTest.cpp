// SPDX-License-Identifier: GPL-3.0-or-later
// The phase correlation of sines at known phase differences, and of a constant channel.
#include "view/PhaseCorrelation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ViewTestSignals.h"

namespace tessimar::view {
namespace {

TEST(PhaseCorrelationTest, IsTheCosineOfThePhaseDifferenceOverWholeCycles) {
  for (double degrees : {0.0, 45.0, 90.0, 135.0, 180.0, 270.0}) {
    // 1 kHz at 48000 Hz: 48 frames a cycle, 50 cycles.
    const std::vector<float> x = test::StereoSine(2400, 1000.0, 48000, 0.7, degrees);
    EXPECT_NEAR(PhaseCorrelation(x.data(), 2400), std::cos(degrees * std::numbers::pi / 180.0),
                1e-3)
        << degrees;
  }
}

TEST(PhaseCorrelationTest, AConstantChannelGivesZero) {
  std::vector<float> x = test::StereoSine(1000, 440.0, 44100, 0.5, 0.0);
  for (std::size_t i = 1; i < x.size(); i += 2) x[i] = 0.25F;
  EXPECT_EQ(PhaseCorrelation(x.data(), 1000), 0.0);
  EXPECT_EQ(PhaseCorrelation(x.data(), 1), 0.0);
}

}  // namespace
}  // namespace tessimar::view
