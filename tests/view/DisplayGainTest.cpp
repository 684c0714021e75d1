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

TEST(DisplayGainTest, PeakOfTakesBothChannelsAndBothSigns) {
  const std::vector<float> frames = {0.1F, -0.2F, 0.05F, 0.3F, -0.4F, 0.0F};
  EXPECT_EQ(PeakOf(frames.data(), 3), 0.4F);
  EXPECT_EQ(PeakOf(frames.data(), 2), 0.3F);
}

}  // namespace
}  // namespace tessimar::view
