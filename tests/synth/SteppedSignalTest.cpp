// SPDX-License-Identifier: GPL-3.0-or-later
// The stepped speeds through the signal source, one step at a time as the output run pulls
// them: half-octave marker gaps, phase steps (the window's pending step and the source's own
// clock), manual nudges, the end of a plan and the "Slow - loop" pause within the stream.
#include "synth/SignalSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Captions.h"
#include "synth/Generator.h"
#include "synth/Oscillator.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar {
namespace {

using testing::CollectedEvents;
using testing::ReferenceIncrement;
using testing::ReferenceSample;
using testing::SetUpGenerator;

struct Step {
  std::vector<int16_t> values;
  std::vector<SignalEvent> events;
  bool gap() const {
    for (const SignalEvent& e : events) {
      if (e.kind == SignalEvent::Kind::kMarkerGap) return true;
    }
    return false;
  }
  long double hz() const {
    for (const SignalEvent& e : events) {
      if (e.kind == SignalEvent::Kind::kStep || e.kind == SignalEvent::Kind::kMarkerGap ||
          e.kind == SignalEvent::Kind::kTone) {
        return e.hz;
      }
    }
    return -1.0L;
  }
};

// A run as the output run makes it: the start phases, the source, then one step a call.
class StepRun {
 public:
  StepRun(SpeedMode mode, int32_t f1, int32_t f2, bool linear, bool markers) {
    SetUpGenerator(g, mode, f1, f2, linear, 0.5L);
    g.selection.markersEnabled = markers;
  }
  void Start(const SourceOptions& options = {}) {
    SetStartPhases(g);
    source = std::make_unique<SignalSource>(g, nullptr, options);
  }
  // One step; false when the signal has ended.
  // One step; false when the signal has ended. The values are 16-bit ones in the default
  // format, the bytes of other encodings two at a time otherwise.
  bool Next() {
    Step step;
    const int64_t bytesPerFrame = source->bytesPerFrame();
    std::vector<int16_t> room(static_cast<std::size_t>(source->stepFrames() * bytesPerFrame / 2));
    CollectedEvents events(step.events);
    const int64_t made = source->Render(source->stepFrames(),
                                        reinterpret_cast<unsigned char*>(room.data()), &events);
    if (made == 0) return false;
    room.resize(static_cast<std::size_t>(made * bytesPerFrame / 2));
    step.values = std::move(room);
    steps.push_back(std::move(step));
    return true;
  }
  void ToTheEnd(int limit = 100000) {
    while (limit-- > 0 && Next()) {
    }
  }
  std::vector<int> GapSteps() const {
    std::vector<int> gaps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].gap()) gaps.push_back(static_cast<int>(i));
    }
    return gaps;
  }
  std::vector<int16_t> Concatenated() const {
    std::vector<int16_t> all;
    for (const Step& s : steps) all.insert(all.end(), s.values.begin(), s.values.end());
    return all;
  }

  Generator g;
  std::unique_ptr<SignalSource> source;
  std::vector<Step> steps;
};

TEST(SteppedSignal, LogSlowSweepWithMarkers) {
  StepRun run(kSlow, 20, 20000, false, true);
  run.Start();
  run.ToTheEnd();
  ASSERT_EQ(run.steps.size(), 180u);
  EXPECT_EQ(run.g.run.stepIndex, 180);
  EXPECT_TRUE(run.g.run.sweepDone);
  const auto gaps = run.GapSteps();
  ASSERT_EQ(gaps.size(), 20u);
  EXPECT_EQ(gaps[0], 4);
  EXPECT_EQ(gaps[1], 13);
  EXPECT_EQ(gaps[2], 22);
  EXPECT_EQ(gaps.back(), 174);
  // A gap stands for the step it replaces: its label is that step's frequency.
  EXPECT_EQ(MarkerCaption(run.steps[4].hz()), "Last at:\r23 Hz");
  EXPECT_EQ(MarkerCaption(run.steps[13].hz()), "Last at:\r33 Hz");
  EXPECT_EQ(MarkerCaption(run.steps[22].hz()), "Last at:\r47 Hz");
  EXPECT_EQ(MarkerCaption(run.steps[174].hz()), "Last at:\r16490 Hz");
  // A gap is all zeros; the first step always sounds.
  for (const int16_t v : run.steps[4].values) ASSERT_EQ(v, 0);
  EXPECT_FALSE(run.steps[0].gap());
  // Once done, the signal has ended.
  EXPECT_FALSE(run.Next());
  EXPECT_EQ(run.source->endFrame(), 180 * 11025);
  EXPECT_EQ(run.source->framesRendered(), 180 * 11025);
}

TEST(SteppedSignal, LinearSlowSweepWithMarkers) {
  StepRun run(kSlowLoop, 20, 20000, true, true);
  run.Start();  // the window's source: the plan ends, the window starts it again
  run.ToTheEnd();
  EXPECT_EQ(run.steps.size(), 180u);
  const auto gaps = run.GapSteps();
  ASSERT_EQ(gaps.size(), 15u);
  EXPECT_EQ(std::vector<int>(gaps.begin(), gaps.begin() + 5), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(MarkerCaption(run.steps[1].hz()), "Last at:\r132 Hz");
  EXPECT_EQ(MarkerCaption(run.steps[5].hz()), "Last at:\r578 Hz");
}

TEST(SteppedSignal, NoMarkersNoGapsAndOnePassNeverHasThem) {
  for (const SpeedMode mode : {kSlow, kSlowLoop}) {
    StepRun off(mode, 20, 20000, false, false);
    off.Start();
    off.ToTheEnd();
    EXPECT_EQ(off.steps.size(), 180u);
    EXPECT_TRUE(off.GapSteps().empty());

    // Save As writes a tone in every step, markers or not, in every format.
    for (const SignalFormat format : {SignalFormat{}, SignalFormat{.sampleRate = 96000,
                                                      .encoding = SampleEncoding::kS24,
                                                      .oscillator = OscillatorKind::kPrecise}}) {
      StepRun pass(mode, 20, 20000, false, true);
      pass.g.selection.format = format;
      SourceOptions onePass;
      onePass.onePass = true;
      pass.Start(onePass);
      pass.ToTheEnd();
      EXPECT_EQ(pass.steps.size(), 180u);
      EXPECT_TRUE(pass.GapSteps().empty()) << FormatCaption(format);
    }
  }
}

TEST(SteppedSignal, StepsPlayThePlanWithPhasesRunningOn) {
  StepRun run(kSlow, 100, 1600, false, false);
  run.g.selection.stepCount = 9;
  run.g.selection.stepMillis = 21;  // 926 frames
  run.Start();
  run.ToTheEnd();
  ASSERT_EQ(run.steps.size(), 9u);
  uint64_t left = 0;
  for (int s = 0; s < 9; ++s) {
    const long double hz = 100.0L * std::pow(2.0L, s / 2.0L);
    const uint32_t inc = ReferenceIncrement(hz);
    const auto& b = run.steps[static_cast<std::size_t>(s)].values;
    ASSERT_EQ(b.size(), 2u * 926);
    for (int n = 0; n < 926; ++n) {
      ASSERT_EQ(b[2 * n], run.g.tables16.left[(left & kPhaseMask) >> 15]) << s << " " << n;
      ASSERT_EQ(b[2 * n + 1], run.g.tables16.right[(left & kPhaseMask) >> 15]) << s << " " << n;
      left += inc;
    }
  }
  EXPECT_EQ(run.g.run.lastIssuedFrequency, run.g.run.stepPlan.back());
}

TEST(SteppedSignal, PhaseStepUnits) {
  struct Case {
    int32_t degrees;
    uint32_t units;
  };
  for (const Case c : {Case{180, 536870880}, Case{6, 17895696}, Case{90, 268435440},
                       Case{-6, (1u << 30) - 17895696}}) {
    StepRun run(kNoSweep, 1000, 2000, false, false);
    run.Start();
    run.Next();
    const uint32_t before = run.g.run.leftPhase;
    run.g.run.pendingPhaseStep = c.degrees;
    run.Next();
    const auto frames = static_cast<uint32_t>(run.source->stepFrames());
    EXPECT_EQ(run.g.run.leftPhase, (before + c.units + frames * 24347887u) & kPhaseMask)
        << c.degrees;
    EXPECT_EQ(run.g.run.pendingPhaseStep, 0);
    ASSERT_FALSE(run.steps[1].events.empty());
    EXPECT_EQ(run.steps[1].events.front().kind, SignalEvent::Kind::kPhaseStep);
    EXPECT_EQ(run.steps[1].events.front().degrees, c.degrees);
  }
}

TEST(SteppedSignal, PendingPhaseStepSurvivesAMarkerGap) {
  StepRun run(kSlow, 20, 20000, false, true);
  run.Start();
  for (int i = 0; i < 4; ++i) run.Next();  // steps 0..3 sound
  const uint32_t left = run.g.run.leftPhase;
  const uint32_t right = run.g.run.rightPhase;
  run.g.run.pendingPhaseStep = 6;
  ASSERT_TRUE(run.Next());  // step 4
  EXPECT_TRUE(run.steps[4].gap());
  EXPECT_EQ(run.g.run.pendingPhaseStep, 6);
  EXPECT_EQ(run.g.run.leftPhase, left);
  EXPECT_EQ(run.g.run.rightPhase, right);
  const long double hz = run.g.run.leftFrequency;  // step 5's frequency
  ASSERT_TRUE(run.Next());
  EXPECT_FALSE(run.steps[5].gap());
  EXPECT_EQ(run.g.run.pendingPhaseStep, 0);
  const auto frames = static_cast<uint32_t>(run.source->stepFrames());
  const uint32_t moved = (left + 17895696u) & kPhaseMask;
  EXPECT_EQ(run.steps[5].values[0], run.g.tables16.left[moved >> 15]);
  EXPECT_EQ(
      run.g.run.leftPhase,
      static_cast<uint32_t>((moved + uint64_t{ReferenceIncrement(hz)} * frames) & kPhaseMask));
}

TEST(SteppedSignal, QuarterTurnLeadSurvivesPhaseSteps) {
  StepRun run(kManual, 440, 880, false, false);
  run.g.selection.channelMode = ChannelMode::k90;
  run.Start();
  EXPECT_EQ(run.g.run.rightPhase, kQuarterCycle);
  for (const int32_t step : {180, 6, 0, 45}) {
    run.g.run.pendingPhaseStep = step;
    run.Next();
    EXPECT_EQ((run.g.run.rightPhase - run.g.run.leftPhase) & kPhaseMask, kQuarterCycle) << step;
  }
}

TEST(SteppedSignal, ManualNudgesMoveOneStepAfterTheStepIsMade) {
  StepRun run(kManual, 20, 20000, true, false);
  run.g.selection.stepCount = 180;
  run.g.selection.lockFrequencies = false;
  run.g.run.nudgeDirection = 2;
  run.Start();
  run.g.run.rightFrequency = 5000;  // unlocked bars: independent frequencies
  const long double inc = run.g.run.stepIncrement;
  run.g.run.nudgeDirection = 1;  // Page Down
  run.Next();
  EXPECT_EQ(run.g.run.lastIssuedFrequency, 20.0L);  // the step played the old frequency
  EXPECT_EQ(run.g.run.leftFrequency, 20.0L - inc);
  EXPECT_EQ(run.g.run.rightFrequency, run.g.run.leftFrequency);  // the nudge joins the channels
  EXPECT_EQ(run.g.run.nudgeDirection, 2);
  run.Next();
  EXPECT_EQ(run.g.run.leftFrequency, 20.0L - inc);  // nothing pending: no move
  for (int i = 0; i < 3; ++i) {
    run.g.run.nudgeDirection = 1;
    run.Next();
  }
  EXPECT_LT(run.g.run.leftFrequency, -300.0L);  // below 0 Hz: the phase runs backwards
  run.Next();
  const auto& b = run.steps.back().values;
  const uint32_t inc32 = ReferenceIncrement(run.g.run.lastIssuedFrequency);
  EXPECT_GT(inc32, 1u << 29);  // a negative increment under the mask
  EXPECT_NE(b[0], b[2]);

  // Log nudges multiply, and go past f2 without a limit.
  StepRun up(kManual, 20, 20000, false, false);
  up.Start();
  up.g.run.leftFrequency = 20000;
  up.g.run.nudgeDirection = 0;
  up.Next();
  EXPECT_EQ(up.g.run.leftFrequency, 20000.0L * up.g.run.stepRatio);
  up.g.run.nudgeDirection = 1;
  up.Next();
  EXPECT_EQ(up.g.run.leftFrequency, 20000.0L * up.g.run.stepRatio * up.g.run.inverseStepRatio);
}

TEST(SteppedSignal, ManualAndNoSweepNeverEndAndOtherModesLeaveTheNudge) {
  for (const SpeedMode mode : {kManual, kNoSweep}) {
    StepRun run(mode, 300, 3000, false, true);
    run.g.run.nudgeDirection = 2;
    run.Start();
    EXPECT_EQ(run.source->endFrame(), -1);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(run.Next());
    EXPECT_EQ(run.g.run.stepIndex, 500);
    EXPECT_FALSE(run.g.run.sweepDone);
    EXPECT_TRUE(run.GapSteps().empty());

    // Their one pass is empty, and a reader that pulls until nothing comes gets nothing.
    StepRun pass(mode, 300, 3000, false, false);
    SourceOptions onePass;
    onePass.onePass = true;
    pass.Start(onePass);
    EXPECT_EQ(pass.source->endFrame(), 0);
    std::vector<unsigned char> room(4096);
    EXPECT_EQ(pass.source->Render(1024, room.data(), nullptr), 0);
    EXPECT_EQ(pass.source->Render(1024, room.data(), nullptr), 0);
  }
  StepRun run(kNoSweep, 300, 3000, false, false);
  run.Start();
  run.g.run.nudgeDirection = 0;
  run.Next();
  EXPECT_EQ(run.g.run.nudgeDirection, 0);
  EXPECT_EQ(run.g.run.leftFrequency, 300.0L);
}

TEST(SteppedSignal, ToneInPiecesEqualsOneLongTone) {
  // No sweep in steps of 113 ms, asked for in pieces of every size (as a file writer asks):
  // the channels' tones run on through steps and pieces without a jump.
  for (const int64_t chunk : {int64_t{0}, int64_t{1}, int64_t{997}, int64_t{100000}}) {
    Generator g;
    SetUpGenerator(g, kNoSweep, 997, 3000, false, 0.5L);
    g.selection.channelMode = ChannelMode::k90;
    g.selection.stepMillis = 113;
    SetStartPhases(g);
    const auto all =
        testing::RenderSignal(g, {}, 25 * (113 * 44100 / 1000), nullptr, chunk).Samples();
    const auto frames = static_cast<int64_t>(all.size() / 2);
    ASSERT_EQ(frames, 25 * (113 * 44100 / 1000));
    const uint32_t inc = ReferenceIncrement(997);
    for (int64_t n = 0; n < frames; ++n) {
      ASSERT_EQ(all[2 * n], ReferenceSample(g.tables16.left.get(), 0, inc, n)) << n;
      ASSERT_EQ(all[2 * n + 1], ReferenceSample(g.tables16.right.get(), kQuarterCycle, inc, n))
          << n;
    }
  }
}

TEST(SteppedSignal, ExportedPlanIsWhatPlayingPuts) {
  // The same slow plan once as one pass and once as played step by step (no markers, no phase
  // steps): the byte streams are identical, phases running on from the same start.
  for (const bool linear : {false, true}) {
    StepRun exported(kSlow, 30, 12000, linear, false);
    exported.g.selection.channelMode = ChannelMode::k90;
    exported.g.selection.stepCount = 40;
    exported.g.selection.stepMillis = 37;
    SourceOptions onePass;
    onePass.onePass = true;
    exported.Start(onePass);
    exported.ToTheEnd();

    StepRun played(kSlow, 30, 12000, linear, false);
    played.g.selection.channelMode = ChannelMode::k90;
    played.g.selection.stepCount = 40;
    played.g.selection.stepMillis = 37;
    played.Start();
    played.ToTheEnd(50);
    EXPECT_EQ(played.steps.size(), 40u);
    EXPECT_EQ(exported.Concatenated(), played.Concatenated()) << linear;
    EXPECT_EQ(exported.g.run.leftPhase, played.g.run.leftPhase);
    EXPECT_EQ(exported.g.run.rightPhase, played.g.run.rightPhase);
  }
}

// The source's own clock: a step of the set degrees every period of step frames, counted as an
// output run with two buffers in flight counts a buffer when it is handed back (step k just
// before step k + 2 is made).
TEST(SteppedSignal, ClockStepsLandTwoStepsAfterThePeriod) {
  struct Case {
    int32_t stepMillis;
    int32_t degrees;
    int32_t periodSeconds;
    std::vector<int> phaseStepAt;  // steps that begin with a phase step, in the first 61
  };
  const Case cases[] = {
      // 250 ms steps, 5 s: step k ends at (k + 1) x 11025 frames; 220500 is the end of step 19,
      // so step 21 begins with the step; then 41, 61.
      {250, 6, 5, {21, 41, 61}},
      // 1300 ms steps: 5 s is inside step 3 (3.9 .. 5.2 s), counted before step 5.
      {1300, 45, 5, {5, 9, 13, 17, 21, 25, 28, 32, 36, 40, 44, 48, 51, 55, 59}},
      // A step and a period beyond their ranges count as 180 degrees every 5 s.
      {250, 500, 1, {21, 41, 61}},
  };
  for (const Case& c : cases) {
    StepRun run(kNoSweep, 1000, 2000, false, false);
    run.g.selection.stepMillis = c.stepMillis;
    SourceOptions clock;
    clock.phaseStepping = {.enabled = true, .degrees = c.degrees, .periodSeconds = c.periodSeconds};
    run.Start(clock);
    for (int i = 0; i < 62; ++i) run.Next();
    std::vector<int> at;
    for (std::size_t i = 0; i < run.steps.size(); ++i) {
      for (const SignalEvent& e : run.steps[i].events) {
        if (e.kind != SignalEvent::Kind::kPhaseStep) continue;
        at.push_back(static_cast<int>(i));
        EXPECT_EQ(e.degrees, std::min(c.degrees, 180));
        EXPECT_EQ(e.frame, static_cast<int64_t>(i) * run.source->stepFrames());
      }
    }
    EXPECT_EQ(at, c.phaseStepAt) << c.stepMillis << " ms, " << c.degrees;
  }

  // Off, nothing steps however long it plays; a pending step the owner wrote still does.
  StepRun off(kNoSweep, 1000, 2000, false, false);
  off.Start();
  for (int i = 0; i < 100; ++i) off.Next();
  for (const Step& s : off.steps) {
    for (const SignalEvent& e : s.events) EXPECT_NE(e.kind, SignalEvent::Kind::kPhaseStep);
  }
}

TEST(SteppedSignal, SlowLoopPausesASecondAndBeginsAgainInTheStream) {
  Generator g;
  SetUpGenerator(g, kSlowLoop, 300, 3000, false, 0.5L);
  g.selection.channelMode = ChannelMode::k90;
  g.selection.stepCount = 20;
  g.selection.stepMillis = 250;
  g.selection.markersEnabled = true;
  SetStartPhases(g);
  SourceOptions stream;
  stream.pauseInStream = true;
  SignalSource source(g, nullptr, stream);
  EXPECT_EQ(source.endFrame(), -1);
  const int64_t pass = 20 * 11025;
  const testing::RenderedSignal r = testing::RenderFrom(source, 2 * pass + 44100 + 5000);
  ASSERT_EQ(r.frames(), 2 * pass + 44100 + 5000);
  const auto values = r.Samples();
  // The pause is digital silence, a second long; the plan then begins again at its start
  // phases, so the second pass is the first again.
  for (int64_t f = pass; f < pass + 44100; ++f) ASSERT_EQ(values[2 * f] | values[2 * f + 1], 0);
  for (int64_t f = 0; f < pass; ++f) {
    ASSERT_EQ(values[2 * f], values[2 * (f + pass + 44100)]) << f;
    ASSERT_EQ(values[2 * f + 1], values[2 * (f + pass + 44100) + 1]) << f;
  }
  const auto restarts = r.EventsOf(SignalEvent::Kind::kRestart);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(restarts[0].frame, pass + 44100);
  EXPECT_EQ(restarts[0].count, 1);
  EXPECT_EQ(source.restarts(), 1);
  // The steps of both passes (and the next pause begun), each at its frame, the markers made
  // again in the second.
  const auto steps = r.EventsOf(SignalEvent::Kind::kStep);
  const auto gaps = r.EventsOf(SignalEvent::Kind::kMarkerGap);
  EXPECT_EQ(steps.size() + gaps.size(), 40u);
  EXPECT_EQ(gaps.size() % 2, 0u);
  ASSERT_FALSE(gaps.empty());
  EXPECT_EQ(gaps[gaps.size() / 2].frame, gaps[0].frame + pass + 44100);
}

TEST(SteppedSignal, StepFramesRatiosAndPlan) {
  struct Case {
    int32_t stepMillis;
    int64_t frames;
  };
  for (const Case c : {Case{250, 11025}, Case{27, 1190}, Case{1300, 57330}, Case{1301, 57330},
                       Case{5000, 57330}, Case{-3, 1}}) {
    Generator g;
    SetUpGenerator(g, kNoSweep, 20, 20000, false);
    g.selection.stepMillis = c.stepMillis;
    const SignalSource source(g, nullptr);
    EXPECT_EQ(source.stepFrames(), c.frames) << c.stepMillis;
    EXPECT_FALSE(source.looped());
  }

  Generator g;
  SetUpGenerator(g, kSlow, 20, 20000, false);
  g.selection.stepCount = 180;
  {
    const SignalSource source(g, nullptr);
    EXPECT_NEAR(static_cast<double>(std::pow(g.run.stepRatio, 179.0L)), 1000.0, 1e-9);
    EXPECT_EQ(g.run.inverseStepRatio, 1.0L / g.run.stepRatio);
    EXPECT_EQ(g.run.stepIncrement, (20000.0L + 0.01L - 20.0L) / 179.0L);
    ASSERT_EQ(g.run.stepPlan.size(), 180u);
    EXPECT_EQ(g.run.stepPlan[0], 20.0L);
    EXPECT_NEAR(static_cast<double>(g.run.stepPlan[179]), 20000.0, 1e-9);
    EXPECT_EQ(g.run.leftFrequency, 20.0L);
    EXPECT_EQ(g.run.shownMarker, 8);
    EXPECT_EQ(g.run.currentMarker, 8);
    // Each entry from the previous one, by multiplication in extended precision.
    for (std::size_t i = 1; i < g.run.stepPlan.size(); ++i) {
      ASSERT_EQ(g.run.stepPlan[i], g.run.stepPlan[i - 1] * g.run.stepRatio) << i;
    }
  }
  g.selection.sweepLinear = true;
  const SignalSource linear(g, nullptr);
  for (std::size_t i = 1; i < g.run.stepPlan.size(); ++i) {
    ASSERT_EQ(g.run.stepPlan[i], g.run.stepPlan[i - 1] + g.run.stepIncrement) << i;
  }
  EXPECT_NEAR(static_cast<double>(g.run.stepPlan[179]), 20000.01, 1e-9);
}

TEST(SteppedSignal, FrequenciesBelowOneHertzGiveNoNanInfOrHang) {
  for (const SpeedMode mode : {kFastStepped, kFastSmooth, kSlow, kManual, kNoSweep}) {
    for (const auto& [f1, f2] :
         {std::pair{0, 0}, std::pair{-50, 1000}, std::pair{1000, -7}, std::pair{0, 20000}}) {
      for (const bool linear : {false, true}) {
        Generator g;
        SetUpGenerator(g, mode, f1, f2, linear);
        g.selection.declick = true;
        g.selection.trigger = true;
        g.selection.stepCount = 10;
        g.selection.stepMillis = 30;
        const auto r = testing::RenderSignal(g, {}, 100000);
        EXPECT_EQ(r.frames(), IsSlowMode(mode) ? 10 * 1323 : 100000) << f1 << " " << f2;
        EXPECT_TRUE(std::isfinite(g.run.stepRatio)) << f1 << " " << f2;
        EXPECT_TRUE(std::isfinite(g.run.inverseStepRatio) || IsLoopedMode(mode));
        EXPECT_TRUE(std::isfinite(g.run.stepIncrement));
        EXPECT_TRUE(std::isfinite(g.run.leftFrequency));
        for (const long double hz : g.run.stepPlan) ASSERT_TRUE(std::isfinite(hz));
        EXPECT_GE(g.run.currentMarker, 0);
      }
    }
  }
}

}  // namespace
}  // namespace tessimar
