// SPDX-License-Identifier: GPL-3.0-or-later
// The trigger finder against sines whose crossings are known exactly, and against a burst after
// silence as the fast sweeps' trigger burst puts it.
#include "view/TriggerFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ViewTestSignals.h"

namespace tessimar::view {
namespace {

TEST(TriggerFinderTest, FindsTheLatestRisingCrossingToAFractionOfAFrame) {
  struct Case {
    double hz;
    int32_t rate;
    double startPhase;  // radians
  };
  const Case cases[] = {{1000.0, 44100, 0.3},
                        {997.0, 44100, 2.0},
                        {50.0, 48000, 4.0},
                        {12345.0, 96000, 1.0},
                        {20000.0, 192000, 5.5}};
  for (const Case& c : cases) {
    const int32_t frames = static_cast<int32_t>(3.0 * c.rate / c.hz) + 10;
    const std::vector<float> x = test::StereoSine(frames, c.hz, c.rate, 0.9, 0.0, c.startPhase);
    const std::optional<double> at = TriggerFinder().Find(x.data(), 2, 1, frames);
    ASSERT_TRUE(at.has_value()) << c.hz;
    // Rising crossings of sin(w i + phi) lie where w i + phi is a whole number of cycles.
    const double w = 2.0 * std::numbers::pi * c.hz / c.rate;
    const double cycles = (w * *at + c.startPhase) / (2.0 * std::numbers::pi);
    EXPECT_NEAR(cycles, std::round(cycles), 2e-3) << c.hz;
    EXPECT_GT(*at, frames - 1 - c.rate / c.hz - 1.0) << "not the latest crossing, " << c.hz;
    // A range that ends before the crossing finds the one a period earlier.
    const std::optional<double> earlier =
        TriggerFinder().Find(x.data(), 2, 1, static_cast<int32_t>(std::floor(*at)));
    ASSERT_TRUE(earlier.has_value());
    EXPECT_NEAR(*at - *earlier, c.rate / c.hz, 0.03) << c.hz;
  }
}

TEST(TriggerFinderTest, SilenceAndAFallingOnlyStretchHaveNoTrigger) {
  std::vector<float> silence(2000, 0.0F);
  EXPECT_FALSE(TriggerFinder().Find(silence.data(), 2, 1, 1000).has_value());
  std::vector<float> falling(200);
  for (std::size_t i = 0; i < falling.size(); ++i)
    falling[i] = 0.5F - static_cast<float>(i) / 100.0F;
  EXPECT_FALSE(TriggerFinder().Find(falling.data(), 1, 1, 200).has_value());
}

TEST(TriggerFinderTest, BurstModeFindsTheBurstAfterSilenceNotTheToneAfterIt) {
  // 2000 quiet frames, a 441-frame burst at 2 kHz from phase 0, 220 quiet frames, then a tone:
  // the trigger is the burst's start however much tone follows.
  constexpr int32_t kRate = 44100;
  std::vector<float> x(2000 + 441 + 220 + 5000, 0.0F);
  for (int32_t i = 0; i < 441; ++i)
    x[2000 + i] = 0.75F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 2000.0 * i / kRate));
  for (int32_t i = 0; i < 5000; ++i)
    x[2661 + i] =
        0.5F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 300.0 * i / kRate + 1.0));
  const TriggerFinder burst(TriggerFinder::Mode::kBurst, kRate / 100);
  const std::optional<double> at = burst.Find(x.data(), 1, 1, static_cast<int32_t>(x.size()));
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, 2000.0);
  // The 220-frame gap is shorter than the 441 quiet frames asked for: no second trigger there.
  // Without the burst in range there is none at all.
  EXPECT_FALSE(burst.Find(x.data() + 2500, 1, 1, 4000).has_value());
}

}  // namespace
}  // namespace tessimar::view
