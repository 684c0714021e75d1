// SPDX-License-Identifier: GPL-3.0-or-later
// The manual-frequency bars: position to frequency, the lock, and their use by a manual start.
#include "synth/ManualFrequency.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SynthTestSupport.h"
#include "synth/Captions.h"
#include "synth/Generator.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"

namespace tessimar {
namespace {

TEST(BarFrequency, EndsAndMiddleOfAWideRange) {
  struct Case {
    int32_t position;
    bool linear;
    double hz;
    const char* caption;
  };
  for (const Case c :
       {Case{180, 1, 20, "20 Hz"}, Case{1, 1, 20000, "20000 Hz"}, Case{90, 1, 10065.81, "10066 Hz"},
        Case{180, 0, 20, "20 Hz"}, Case{1, 0, 20000, "20000 Hz"}, Case{90, 0, 644.78, "645 Hz"}}) {
    const long double hz = BarFrequency(1, 180, c.position, 20, 20000, c.linear);
    EXPECT_NEAR(static_cast<double>(hz), c.hz, 0.005) << c.position << " " << c.linear;
    EXPECT_EQ(FrequencyCaption(hz), c.caption);
  }
  // Linear: (f2 - f1) x d is whole, then divided and added in extended precision.
  EXPECT_EQ(BarFrequency(1, 180, 90, 20, 20000, 1), 19980.0L * 90 / 179 + 20);
  // Log: exp(ln(f2 / f1) x d / r) x f1, evaluated at run time like the code under test.
  volatile long double f1 = 20;
  volatile long double f2 = 20000;
  EXPECT_EQ(BarFrequency(1, 180, 90, 20, 20000, 0), std::exp(std::log(f2 / f1) * 90 / 179) * f1);
}

TEST(BarFrequency, DegenerateInputsStayFinite) {
  EXPECT_EQ(BarFrequency(5, 5, 5, 300, 3000, 0), 300.0L);  // a bar with one position
  for (const auto& [f1, f2] : {std::pair{0, 1000}, std::pair{-5, -10}, std::pair{1000, 0}}) {
    EXPECT_TRUE(std::isfinite(BarFrequency(1, 180, 40, f1, f2, 0))) << f1 << " " << f2;
    EXPECT_TRUE(std::isfinite(BarFrequency(1, 180, 40, f1, f2, 1))) << f1 << " " << f2;
  }
}

TEST(ManualBars, LockPullsTheRightBarAlong) {
  Generator g;
  testing::SetUpGenerator(g, kManual, 20, 20000, 0);
  ManualBars bars;
  bars.SetUp(180);
  EXPECT_EQ(bars.left.max, 180);
  EXPECT_EQ(bars.left.min, 1);
  EXPECT_EQ(bars.left.position, 180);
  EXPECT_EQ(bars.right.position, 180);

  bars.left.position = 90;
  g.selection.lockFrequencies = true;
  bars.ApplyManualFrequencies(g);
  EXPECT_EQ(bars.right.position, 90);
  EXPECT_EQ(g.run.leftFrequency, g.run.rightFrequency);
  EXPECT_NEAR(static_cast<double>(g.run.leftFrequency), 644.78, 0.005);

  bars.left.position = 1;
  g.selection.lockFrequencies = false;
  bars.ApplyManualFrequencies(g);
  EXPECT_EQ(bars.right.position, 90);
  EXPECT_NEAR(static_cast<double>(g.run.leftFrequency), 20000, 1e-9);
  EXPECT_NEAR(static_cast<double>(g.run.rightFrequency), 644.78, 0.005);
}

TEST(ManualBars, AManualStartTakesTheBarFrequencies) {
  Generator g;
  testing::SetUpGenerator(g, kManual, 100, 10000, false);
  g.selection.stepCount = 50;
  g.selection.lockFrequencies = false;
  ManualBars bars;
  bars.SetUp(g.selection.stepCount);
  bars.left.position = 1;
  bars.right.position = 25;
  { const SignalSource manual(g, &bars); }
  EXPECT_NEAR(static_cast<double>(g.run.leftFrequency), 10000, 1e-9);
  EXPECT_EQ(g.run.rightFrequency, BarFrequency(1, 50, 25, 100, 10000, false));
  EXPECT_EQ(g.run.shownMarker, g.run.currentMarker);

  { const SignalSource noBars(g, nullptr); }  // no bars: both at f1
  EXPECT_EQ(g.run.leftFrequency, 100.0L);
  EXPECT_EQ(g.run.rightFrequency, 100.0L);
}

}  // namespace
}  // namespace tessimar
