// SPDX-License-Identifier: GPL-3.0-or-later
// The output run on the ALSA file device (unpaced, byte-exact): what the run does between its
// start, the device's reports and its close.
#include "output/OutputRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "FileDevice.h"
#include "RecordingOwner.h"
#include "RenderedSignal.h"
#include "synth/ChannelMode.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SignalEvent.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar::audio {
namespace {

using test::RecordingOwner;
using Clock = std::chrono::steady_clock;

class OutputRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
    g.run.nudgeDirection = 2;
    capture = test::TestFolder() + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
    test::CaptureTo(capture);
  }
  void TearDown() override { test::CaptureTo("/dev/null"); }

  bool PumpUntilClosed(int closes, int32_t maxMillis = 5000) {
    return owner.PumpUntil(
        run, [&] { return owner.closed >= closes && !run.deviceOpen(); }, maxMillis);
  }

  Generator g;
  RecordingOwner owner;
  output::OutputRun run{g, owner, owner.device};
  std::string capture;
};

TEST_F(OutputRunTest, SlowSweepPlaysEveryStepOnceAndClosesByItself) {
  g.selection.speedMode = kSlow;
  owner.duration = 5;  // 180 steps of 27 ms, 1190 frames
  run.StartOutput();
  ASSERT_TRUE(owner.openErrors.empty()) << owner.openErrors.front();
  EXPECT_TRUE(run.running());
  EXPECT_EQ(owner.locked, 1);
  ASSERT_EQ(owner.warnings.size(), 1u);
  EXPECT_EQ(owner.warnings[0], "Sweep too short or too many steps");
  ASSERT_TRUE(PumpUntilClosed(1));

  EXPECT_EQ(owner.opened, 1);
  EXPECT_EQ(g.selection.stepMillis, 27);
  EXPECT_EQ(g.run.stepIndex, 180);         // steps the source made
  EXPECT_EQ(run.buffersSubmitted(), 180);  // one buffer a step
  EXPECT_EQ(g.run.buffersDone, 180);       // every submitted buffer came back exactly once
  EXPECT_FALSE(run.running());
  EXPECT_TRUE(run.sweepPlayedToEnd());
  EXPECT_TRUE(g.run.stepPlan.empty());
  EXPECT_FALSE(owner.slowLoopArmed);
  EXPECT_FALSE(owner.frequencyVisible);
  // The start shows f1; then one caption per buffer handed back while others are queued.
  ASSERT_EQ(owner.frequencies.size(), 180u);
  EXPECT_EQ(owner.frequencies.front(), "300 Hz");
  EXPECT_EQ(owner.frequencies.back(), "3000 Hz");
  EXPECT_EQ(test::ReadFile(capture).size(), 180u * 1190u * 4u);
}

// "N Hz" in whole hertz, as the run shows a step (a marker's label is "Last at:\r" and this).
std::string HzText(long double hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0Lf Hz", hz);
  return text;
}

// 20 ms steps keep several buffers in flight on a paced device; the labels still come as the
// steps are heard: "N Hz" once the step before it has been handed back, a marker as the step
// before the gap begins. They are the steps a SignalSource of the same start renders (the signal
// `export --seconds` writes), each at the handback count of a run that keeps two in flight, and
// the device gets the source's frames.
TEST_F(OutputRunTest, StepLabelsComeAsTheStepsAreHeardInTheOrderOfTwoInFlight) {
  struct Label {
    std::string text;
    int32_t handedBack;  // buffers handed back when it came
    bool operator==(const Label&) const = default;
  };
  auto slowRun = [](Generator& gen, RecordingOwner& who) {
    gen.selection.leftGain = gen.selection.rightGain = LevelToGain(20);
    gen.selection.speedMode = kSlow;
    gen.selection.stepCount = 250;  // 5 s: 20 ms steps, 882 frames
    who.duration = 5;
    who.markers = true;
  };
  std::vector<Label> live;
  slowRun(g, owner);
  owner.onLabel = [&](std::string_view text) {
    live.push_back({std::string(text), g.run.buffersDone});
  };
  run.StartOutput();
  ASSERT_TRUE(owner.openErrors.empty()) << owner.openErrors.front();
  ASSERT_TRUE(PumpUntilClosed(1));
  EXPECT_EQ(g.selection.stepMillis, 20);
  EXPECT_EQ(run.stepBuffersInFlight(), 11);  // 200 ms queued behind the step being heard
  ASSERT_EQ(g.run.stepIndex, 250);
  EXPECT_EQ(run.buffersSubmitted(), 250);
  EXPECT_EQ(g.run.buffersDone, 250);

  // The same start made as the command line makes it, its signal rendered from the source.
  Generator sourceG;
  RecordingOwner inputs;
  slowRun(sourceG, inputs);
  const StartPlan plan = Plan(sourceG.selection, inputs.ReadStartInputs());
  ASSERT_TRUE(plan.problem.empty()) << plan.problem;
  ApplyStart(sourceG, plan);
  const tessimar::testing::RenderedSignal rendered =
      tessimar::testing::RenderSignal(sourceG, SourceOptions{}, 2 * 250 * 882);
  ASSERT_EQ(rendered.frames(), 250 * 882);  // the plan, then the signal ends
  std::vector<SignalEvent> steps;
  for (const SignalEvent& e : rendered.events) {
    if (e.kind == SignalEvent::Kind::kStep || e.kind == SignalEvent::Kind::kMarkerGap) {
      EXPECT_EQ(e.frame, static_cast<int64_t>(steps.size()) * 882);
      steps.push_back(e);
    }
  }
  ASSERT_EQ(steps.size(), 250u);
  // Step k's frequency once k buffers have been handed back; a marker gap at step k + 1 as
  // step k begins, right after its label (the first two steps' markers at the start).
  std::vector<Label> expected;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    expected.push_back({HzText(steps[k].hz), static_cast<int32_t>(k)});
    if (k + 1 < steps.size() && steps[k + 1].kind == SignalEvent::Kind::kMarkerGap) {
      expected.push_back({"Last at:\r" + HzText(steps[k + 1].hz), static_cast<int32_t>(k)});
    }
  }
  ASSERT_FALSE(owner.markersShown.empty());
  EXPECT_EQ(owner.markersShown.size(), rendered.EventsOf(SignalEvent::Kind::kMarkerGap).size());
  EXPECT_EQ(live, expected);
  EXPECT_TRUE(test::ReadFile(capture) == rendered.bytes)
      << "the device did not get the source's frames";
  // Heard: step k's frequency once k steps have been handed back, a marker gap at step k once
  // k - 1 have (k - 2 handed back, the one before the gap begins).
  for (std::size_t i = 0; i < live.size(); ++i) {
    const bool marker = live[i].text.rfind("Last at:", 0) == 0;
    if (!marker) continue;
    ASSERT_LT(i + 1, live.size());
    // A gap takes its step's place: the label after the marker is the gap's own "N Hz", one
    // handback later.
    EXPECT_EQ(live[i + 1].handedBack, live[i].handedBack + 1) << i;
  }
  for (std::size_t i = 1; i < live.size(); ++i) {
    EXPECT_GE(live[i].handedBack, live[i - 1].handedBack) << i;
  }
  int32_t step = 0;  // the start shows step 0's frequency before anything is handed back
  for (const Label& l : live) {
    if (l.text.rfind("Last at:", 0) == 0) continue;
    EXPECT_EQ(l.handedBack, step++) << l.text;  // step k shows once k have been handed back
  }
}

TEST_F(OutputRunTest, PlanWarningsRepeatOnlyAfterAStopWithTheButton) {
  g.selection.speedMode = kSlow;
  owner.duration = 5;
  run.Toggle();
  ASSERT_TRUE(PumpUntilClosed(1));
  run.Toggle();  // after a sweep that ran to its end: no warning
  EXPECT_EQ(owner.warnings.size(), 1u);
  run.Toggle();  // stop with the button
  EXPECT_FALSE(run.deviceOpen());
  run.Toggle();
  EXPECT_EQ(owner.warnings.size(), 2u);
  run.StopOutput();
  run.RestartIfRunning();  // not running: clears the flag only
  run.Toggle();
  EXPECT_EQ(owner.warnings.size(), 3u);
  run.StopOutput();
  EXPECT_EQ(owner.closed, 4);
}

TEST_F(OutputRunTest, SlowLoopTimerIsArmedOnlyWhenTheSweepPlayedToItsEnd) {
  g.selection.speedMode = kSlowLoop;
  owner.duration = 5;
  run.Toggle();
  ASSERT_TRUE(PumpUntilClosed(1));
  EXPECT_TRUE(owner.slowLoopArmed);
  // The timer fires: the owner disarms it and clicks.
  owner.slowLoopArmed = false;
  run.Toggle();
  ASSERT_TRUE(run.running());
  EXPECT_EQ(owner.warnings.size(), 1u);  // the automatic restart does not warn again
  run.RestartIfRunning();                // closes and reopens while the mode is "Slow - loop"
  EXPECT_FALSE(owner.slowLoopArmed);
  EXPECT_TRUE(run.running());
  run.Toggle();
  EXPECT_FALSE(owner.slowLoopArmed);
  EXPECT_EQ(owner.closed, 3);
}

// The command line's "Slow - loop": the pause is silence in the signal and the plan begins again
// within it, so the device stays open from pass to pass and no restart is armed. The device gets
// the source's frames, pause included, and the labels begin again at f1 after the pause (which
// goes on showing the last step).
TEST_F(OutputRunTest, SlowLoopPausingInTheStreamKeepsTheDeviceOpenAcrossPasses) {
  SourceOptions inStream;
  inStream.pauseInStream = true;
  // The fixture's run stays idle: this one has the device.
  output::OutputRun streamRun{g, owner, owner.device, nullptr, inStream};
  g.selection.speedMode = kSlowLoop;
  owner.duration = 5;                                   // 180 steps of 27 ms, 1190 frames
  constexpr int64_t kPass = 180 * 1190;                 // 214200 frames
  constexpr int64_t kLimit = 2 * kPass + 44100 + 5000;  // into the second pause
  streamRun.SetPlayLimit(kLimit);
  streamRun.StartOutput();
  ASSERT_TRUE(owner.openErrors.empty()) << owner.openErrors.front();
  ASSERT_TRUE(owner.PumpUntil(
      streamRun, [&] { return owner.limitReached == 1; }, 5000));
  EXPECT_TRUE(streamRun.running());
  EXPECT_EQ(owner.opened, 1);
  EXPECT_EQ(owner.closed, 0);
  EXPECT_FALSE(owner.slowLoopArmed);
  streamRun.StopOutput();
  EXPECT_EQ(owner.closed, 1);
  EXPECT_FALSE(owner.slowLoopArmed);  // a stop never arms it
  EXPECT_FALSE(streamRun.sweepPlayedToEnd());

  Generator sourceG;
  CopySelection(g, sourceG);
  SetStartPhases(sourceG);
  const tessimar::testing::RenderedSignal rendered =
      tessimar::testing::RenderSignal(sourceG, inStream, kLimit);
  ASSERT_EQ(rendered.frames(), kLimit);
  ASSERT_EQ(rendered.EventsOf(SignalEvent::Kind::kRestart).size(), 1u);
  EXPECT_EQ(rendered.EventsOf(SignalEvent::Kind::kRestart)[0].frame, kPass + 44100);
  EXPECT_TRUE(test::ReadFile(capture) == rendered.bytes)
      << "the device did not get the source's frames";

  // The labels with repeats left out: the first pass's steps, the pause showing its last one,
  // then f1 again.
  std::vector<std::string> shown;
  for (const std::string& f : owner.frequencies) {
    if (shown.empty() || shown.back() != f) shown.push_back(f);
  }
  ASSERT_GT(shown.size(), 181u);
  EXPECT_EQ(shown[0], "300 Hz");
  EXPECT_EQ(shown[179], "3000 Hz");
  EXPECT_EQ(shown[180], "300 Hz");
}

TEST_F(OutputRunTest, StopBeforeTheOpenReportClosesAtOnceWithoutPreparing) {
  g.selection.speedMode = kNoSweep;
  run.StartOutput();
  ASSERT_TRUE(run.running());
  const auto t0 = Clock::now();
  run.StopOutput();  // the opened report is still queued
  const auto took = Clock::now() - t0;
  EXPECT_LT(took, std::chrono::milliseconds(500));
  EXPECT_FALSE(run.deviceOpen());
  EXPECT_EQ(owner.opened, 0);
  EXPECT_EQ(owner.closed, 1);
  EXPECT_TRUE(owner.failures.empty());
  EXPECT_EQ(test::ReadFile(capture).size(), 0u);
  // And the device opens again normally.
  run.StartOutput();
  ASSERT_TRUE(owner.PumpUntil(
      run, [&] { return owner.opened == 1; }, 2000));
  run.StopOutput();
  EXPECT_EQ(owner.closed, 2);
}

TEST_F(OutputRunTest, StartRequestedInsideTheStopsWaitIsRefused) {
  g.selection.speedMode = kNoSweep;
  run.StartOutput();
  ASSERT_TRUE(owner.PumpUntil(
      run, [&] { return owner.opened == 1; }, 2000));
  int clicks = 0;
  owner.duringWait = [&] {
    ++clicks;
    run.Toggle();
    run.StartOutput();
    run.RestartIfRunning();
  };
  run.StopOutput();
  owner.duringWait = nullptr;
  EXPECT_GE(clicks, 1);
  EXPECT_FALSE(run.running());
  EXPECT_FALSE(run.deviceOpen());
  EXPECT_EQ(owner.opened, 1);
  EXPECT_EQ(owner.closed, 1);
  EXPECT_TRUE(owner.openErrors.empty());
}

TEST_F(OutputRunTest, LoopedModeQueuesOneBufferUntilStopped) {
  test::CaptureTo("/dev/null");  // unpaced: the loop would fill a disk
  g.selection.speedMode = kFastSmooth;
  run.StartOutput();
  ASSERT_TRUE(owner.PumpUntil(
      run, [&] { return run.framesPlayed() > 10 * 57319; }, 3000));
  EXPECT_TRUE(run.running());
  EXPECT_EQ(owner.frequencies.size(),
            0u);  // the frequency now playing belongs to the stepped modes
  run.StopOutput();
  EXPECT_FALSE(run.deviceOpen());
  EXPECT_EQ(owner.closed, 1);
}

TEST_F(OutputRunTest, PlayLimitStopsTheDeviceAtThatFrame) {
  g.selection.speedMode = kNoSweep;
  run.SetPlayLimit(44100 + 7);  // not a multiple of the step
  run.StartOutput();
  ASSERT_TRUE(owner.PumpUntil(
      run, [&] { return owner.limitReached == 1; }, 3000));
  run.StopOutput();
  EXPECT_EQ(test::ReadFile(capture).size(), (44100u + 7u) * 4u);
  EXPECT_EQ(run.framesPlayed(), 44107);
}

TEST_F(OutputRunTest, RefusedSaveOrFrequencyAbandonsTheStartBeforeOpening) {
  g.selection.speedMode = kSlow;
  owner.saveOk = false;
  run.StartOutput();
  EXPECT_FALSE(run.running());
  EXPECT_FALSE(run.deviceOpen());
  EXPECT_EQ(owner.locked, 0);
  owner.saveOk = true;
  owner.f1 = "0";
  run.StartOutput();
  EXPECT_FALSE(run.running());
  EXPECT_EQ(owner.refusals.size(), 1u);
  owner.f1 = "abc";  // not a number: 150 Hz
  owner.f2 = "";     // 300 Hz
  run.StartOutput();
  EXPECT_TRUE(run.running());
  EXPECT_EQ(g.selection.f1, 150);
  EXPECT_EQ(g.selection.f2, 300);
  run.StopOutput();
}

TEST_F(OutputRunTest, NinetyDegreesStartsTheRightPhaseAQuarterAhead) {
  g.selection.speedMode = kNoSweep;
  g.selection.channelMode = ChannelMode::k90;
  SetPhases(g.run, 123, 456);
  run.StartOutput();
  EXPECT_EQ(g.run.leftPhase, 0u);
  EXPECT_EQ(g.run.rightPhase, 0x10000000u);
  // The precise oscillator's phases as well: 0 and a quarter of the 64-bit cycle.
  EXPECT_EQ(g.run.leftPhase64, 0u);
  EXPECT_EQ(g.run.rightPhase64, uint64_t{1} << 62);
  run.StopOutput();
}

}  // namespace
}  // namespace tessimar::audio
