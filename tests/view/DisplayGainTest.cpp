// SPDX-License-Identifier: GPL-3.0-or-later
// The display gain: the largest power of two that keeps the peak within full scale.
#include "view/DisplayGain.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessimar::view {
namespace {

TEST(DisplayGainTest, IsTheLargestPowerOfTwoThatKeepsThePeakInside) {
  struct Case {
    float peak;
    int32_t gain;
  };
  const Case cases[] = {{1.0F, 1},    {0.6F, 1},     {0.5F, 2},    {0.1F, 8},
                        {0.0999F, 8}, {0.001F, 512}, {0.0F, 1024}, {1.5F, 1}};
  for (const Case& c : cases) EXPECT_EQ(DisplayGain(c.peak), c.gain) << c.peak;
}

// Peaks picture by picture and the gains they are drawn at.
TEST(DisplayGainTest, HeldGainDropsAtOnceAndRisesOnlyAfterItsPictures) {
  constexpr int32_t kRise = HeldGain::kRisePictures;
  HeldGain held;
  EXPECT_EQ(held.Next(0.3F), 2);  // the first picture: its own gain
  // Noise about 0.5: every picture that peaks above it drops the gain to 1 at once, and the
  // pictures below it in between never last long enough to raise it.
  for (int picture = 0; picture <= 4 * kRise; ++picture) {
    EXPECT_EQ(held.Next(picture % 3 == 0 ? 0.55F : 0.45F), 1) << picture;
  }
  // A quieter signal: the gain rises after kRise pictures, to what all of them allowed (the
  // loudest of them, 0.2, allows 4; the others 8).
  for (int picture = 1; picture < kRise; ++picture) {
    EXPECT_EQ(held.Next(picture == 3 ? 0.2F : 0.1F), 1) << picture;
  }
  EXPECT_EQ(held.Next(0.1F), 4);
  // Louder again: down at once.
  EXPECT_EQ(held.Next(0.9F), 1);
  held.Reset();
  EXPECT_EQ(held.Next(0.001F), 512);
}

TEST(DisplayGainTest, PeakOfTakesBothChannelsAndBothSigns) {
  const std::vector<float> frames = {0.1F, -0.2F, 0.05F, 0.3F, -0.4F, 0.0F};
  EXPECT_EQ(PeakOf(frames.data(), 3), 0.4F);
  EXPECT_EQ(PeakOf(frames.data(), 2), 0.3F);
}

}  // namespace
}  // namespace tessimar::view
