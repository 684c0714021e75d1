// Phase steps counted in played audio.
#include "synth/PhaseStepClock.h"

#include <gtest/gtest.h>

#include "synth/Generator.h"

namespace tessimar {
namespace {

TEST(PhaseStepClock, StepsAtEachMultipleOfThePeriod) {
  Generator g;
  PhaseStepClock clock(true, 6, 5);  // every 220500 frames
  int ticks = 0;
  for (int buffer = 1; buffer <= 60; ++buffer) {
    clock.Played(11025, g);  // 250 ms buffers: a step after every 20th
    if (g.run.pendingPhaseStep != 0) {
      EXPECT_EQ(buffer % 20, 0) << buffer;
      EXPECT_EQ(g.run.pendingPhaseStep, 6);
      g.run.pendingPhaseStep = 0;  // the refill consumes it
      ++ticks;
    }
  }
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(clock.playedFrames(), 60 * 11025);
}

TEST(PhaseStepClock, ABufferSpanningTwoTicksLeavesOneStepAndKeepsTheGrid) {
  Generator g;
  PhaseStepClock clock(true, 90, 5);
  clock.Played(220499, g);
  EXPECT_EQ(g.run.pendingPhaseStep, 0);
  clock.Played(441000, g);  // to 661499: passes the ticks at 220500 and 441000
  EXPECT_EQ(g.run.pendingPhaseStep, 90);
  g.run.pendingPhaseStep = 0;
  clock.Played(1, g);  // the next tick is still on the grid, at 661500
  EXPECT_EQ(g.run.pendingPhaseStep, 90);
}

TEST(PhaseStepClock, ReplacesAPendingStepAndDisabledDoesNothing) {
  Generator g;
  g.run.pendingPhaseStep = 45;
  PhaseStepClock clock(true, 7, 5);
  clock.Played(220500, g);
  EXPECT_EQ(g.run.pendingPhaseStep, 7);

  Generator quiet;
  PhaseStepClock off(false, 7, 5);
  off.Played(100 * 220500, quiet);
  EXPECT_EQ(quiet.run.pendingPhaseStep, 0);
}

TEST(PhaseStepClock, PeriodAndStepAreKeptInRange) {
  Generator g;
  PhaseStepClock clock(true, 500, 1);  // as 180 degrees every 5 s
  clock.Played(220499, g);
  EXPECT_EQ(g.run.pendingPhaseStep, 0);
  clock.Played(1, g);
  EXPECT_EQ(g.run.pendingPhaseStep, 180);
}

}  // namespace
}  // namespace tessimar
