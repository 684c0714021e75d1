// SPDX-License-Identifier: GPL-3.0-or-later
// Random start, stop, restart and stop-before-open sequences against the file device writing
// to /dev/null: nothing hangs, nothing is opened twice, every submitted buffer comes back once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>

#include "FileDevice.h"
#include "RecordingOwner.h"
#include "output/OutputRun.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SpeedMode.h"

namespace tessimar::audio {
namespace {

TEST(OutputRunStress, FiveHundredRandomSequences) {
  test::CaptureTo("/dev/null");
  Generator g;
  g.selection.leftGain = g.selection.rightGain = LevelToGain(10);
  g.run.nudgeDirection = 2;
  test::RecordingOwner owner;
  owner.duration = 5;
  output::OutputRun run(g, owner, owner.device);

  int badCloses = 0;
  int checkedCloses = 0;
  // The mode of the run whose buffers are in flight; none when nothing is.
  std::optional<SpeedMode> openedMode;
  owner.onOpened = [&] { openedMode = g.selection.speedMode; };
  owner.onClosed = [&] {
    // A close hands back everything: as many buffers done as were submitted, each holding one
    // whole step the source made. (A mode chosen during the run only takes effect at the
    // restart that follows.)
    if (openedMode && IsSteppedMode(*openedMode) && g.selection.speedMode == *openedMode) {
      ++checkedCloses;
      if (g.run.buffersDone != run.buffersSubmitted()) ++badCloses;
      if (g.run.stepIndex != run.buffersSubmitted()) ++badCloses;
    }
    if (!g.run.stepPlan.empty()) ++badCloses;
    openedMode.reset();
  };

  std::mt19937 random(20261218);
  const auto started = std::chrono::steady_clock::now();
  for (int sequence = 0; sequence < 500; ++sequence) {
    const int ops = 1 + static_cast<int>(random() % 6);
    for (int op = 0; op < ops; ++op) {
      switch (random() % 7) {
        case 0: run.StartOutput(); break;
        case 1: run.StopOutput(); break;
        case 2: run.RestartIfRunning(); break;
        case 3: run.Toggle(); break;
        case 4:  // stop before the open report is handled
          run.StartOutput();
          run.StopOutput();
          break;
        case 5: {  // let reports arrive and be handled for a moment
          const int32_t millis = static_cast<int32_t>(random() % 4);
          owner.PumpUntil(
              run, [] { return false; }, millis);
          break;
        }
        case 6:  // a sweep-speed choice: the handler restarts a running output
          g.selection.speedMode = static_cast<SpeedMode>(random() % 9);
          run.RestartIfRunning();
          break;
      }
      ASSERT_TRUE(owner.openErrors.empty()) << owner.openErrors.front();
      ASSERT_TRUE(owner.failures.empty()) << owner.failures.front();
      ASSERT_EQ(run.running() || run.deviceOpen(), owner.locked > owner.closed)
          << "sequence " << sequence;
    }
    if (owner.slowLoopArmed && random() % 2 == 0) {  // the one-second timer fires
      owner.slowLoopArmed = false;
      run.Toggle();
    }
  }
  run.StopOutput();
  ASSERT_TRUE(owner.PumpUntil(
      run, [&] { return !run.deviceOpen(); }, 3000));
  EXPECT_EQ(owner.locked, owner.closed);  // every successful open was closed once
  EXPECT_GE(owner.locked, 200);
  EXPECT_EQ(badCloses, 0);
  EXPECT_GE(checkedCloses, 20);
  EXPECT_TRUE(owner.openErrors.empty());
  EXPECT_TRUE(owner.failures.empty());
  ::testing::Test::RecordProperty("opens", owner.locked);
  ::testing::Test::RecordProperty(
      "milliseconds", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
}

}  // namespace
}  // namespace tessimar::audio
