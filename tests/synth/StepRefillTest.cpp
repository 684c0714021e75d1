// Step-buffer refills as an output run drives them: two buffers in turn, each refilled when it
// comes back. Half-octave marker gaps, phase steps, manual nudges and the end of a plan.
#include "synth/StepRefill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SynthTestSupport.h"
#include "synth/Captions.h"
#include "synth/Generator.h"
#include "synth/Oscillator.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar {
namespace {

using testing::RecordingSubmitter;
using testing::ReferenceIncrement;
using testing::ReferenceSample;
using testing::SetUpGenerator;

struct Step {
  RefillResult result;
  std::string caption;  // the marker label after a gap: the frequency the gap replaced
};

// A run as the output path makes it: prepare, reset the counters, then refill header1, header2,
// header1, ... until a refill does nothing (or `limit` refills).
class StepRun {
 public:
  // Only sets up the generator. Tests change the selection between this and Start, because
  // preparing the signal reads the step count, the step length and the sweep type.
  StepRun(uint8_t mode, int32_t f1, int32_t f2, uint8_t linear, bool markers) {
    SetUpGenerator(g, mode, f1, f2, linear, 0.5L);
    g.selection.markersEnabled = markers;
  }
  // Must come before the first Next: preparing builds the plan and sets the first frequency, and
  // the counters are reset so that refilling begins at step 0.
  void Start() {
    SetStartPhases(g, g.selection.channelMode);
    PrepareSignal(g, nullptr);
    g.run.stepIndex = 0;
    g.run.buffersDone = 0;
    g.run.sweepDone = false;
  }
  RefillResult Next() {
    // The two headers alternate by call, and the counter moves on even when the refill does
    // nothing.
    WaveHeader& h = (count_++ % 2 == 0) ? g.header1 : g.header2;
    const RefillResult r = RefillStepBuffer(g, h, submitter);
    // Empty refills are not recorded, so an index into steps is also the step number and matches
    // the index into the submitter's buffers.
    if (r != RefillResult::kNothing) {
      steps.push_back(
          {r, r == RefillResult::kMarkerGap ? MarkerCaption(g.run.lastIssuedFrequency) : ""});
    }
    return r;
  }
  void ToTheEnd(int limit = 100000) {
    // The limit stops the loop for modes that never finish, where the refills would go on forever.
    while (limit-- > 0 && Next() != RefillResult::kNothing) {
    }
  }
  std::vector<int> GapSteps() const {
    std::vector<int> gaps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (steps[i].result == RefillResult::kMarkerGap) gaps.push_back(static_cast<int>(i));
    }
    return gaps;
  }

  Generator g;
  RecordingSubmitter submitter;
  std::vector<Step> steps;

 private:
  int count_ = 0;
};

TEST(StepRefill, LogSlowSweepWithMarkers) {
  StepRun run(kSlow, 20, 20000, 0, true);
  run.Start();
  run.ToTheEnd();
  ASSERT_EQ(run.steps.size(), 180u);
  EXPECT_EQ(run.g.run.stepIndex, 180);
  EXPECT_TRUE(run.g.run.sweepDone);
  const auto gaps = run.GapSteps();
  // A gap replaces the first step past each half-octave point. With a ratio of 1.0393 a step, step
  // 3 is 22.5 Hz and step 4 is 23.3, on either side of 22.6; steps 12 and 13 enclose 32 in the
  // same way. The points from 22.6 to 16384 Hz make 20 gaps.
  ASSERT_EQ(gaps.size(), 20u);
  EXPECT_EQ(gaps[0], 4);
  EXPECT_EQ(gaps[1], 13);
  EXPECT_EQ(gaps[2], 22);
  EXPECT_EQ(gaps.back(), 174);
  EXPECT_EQ(run.steps[4].caption, "Last at:\r23 Hz");
  EXPECT_EQ(run.steps[13].caption, "Last at:\r33 Hz");
  EXPECT_EQ(run.steps[22].caption, "Last at:\r47 Hz");
  EXPECT_EQ(run.steps[174].caption, "Last at:\r16490 Hz");
  // A gap is all zeros; the first step always sounds.
  for (const int16_t v : run.submitter.buffers[4]) ASSERT_EQ(v, 0);
  EXPECT_EQ(run.steps[0].result, RefillResult::kTone);
  // Once done, later refills do nothing.
  EXPECT_EQ(run.Next(), RefillResult::kNothing);
  // The extra refill must not submit a buffer either, so the count stays at the number of steps.
  EXPECT_EQ(run.submitter.buffers.size(), 180u);
}

TEST(StepRefill, LinearSlowSweepWithMarkers) {
  StepRun run(kSlowLoop, 20, 20000, 1, true);
  run.Start();
  run.ToTheEnd();
  const auto gaps = run.GapSteps();
  // A step is 111.62 Hz, so step 1, at 131.6 Hz, passes several half-octave points at once and
  // still makes a single gap. Higher up the points lie further apart than the steps, and from step
  // 6 on not every step is a gap.
  ASSERT_EQ(gaps.size(), 15u);
  EXPECT_EQ(std::vector<int>(gaps.begin(), gaps.begin() + 5), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(run.steps[1].caption, "Last at:\r132 Hz");
  EXPECT_EQ(run.steps[5].caption, "Last at:\r578 Hz");
}

TEST(StepRefill, NoMarkersNoGaps) {
  for (const uint8_t mode : {kSlow, kSlowLoop}) {
    StepRun run(mode, 20, 20000, 0, false);
    run.Start();
    run.ToTheEnd();
    EXPECT_EQ(run.steps.size(), 180u);
    EXPECT_TRUE(run.GapSteps().empty());
  }
}

TEST(StepRefill, StepsPlayThePlanWithPhasesRunningOn) {
  StepRun run(kSlow, 100, 1600, 0, false);
  run.g.selection.stepCount = 9;
  // 21 x 44100 div 1000 = 926, the fraction being cut off.
  run.g.selection.stepMillis = 21;  // 926 frames
  run.Start();
  run.ToTheEnd();
  ASSERT_EQ(run.submitter.buffers.size(), 9u);
  uint64_t left = 0;
  int64_t frame = 0;
  for (int s = 0; s < 9; ++s) {
    // Nine steps from 100 to 1600 Hz have eight ratios, each the eighth root of 16, which is the
    // square root of 2. Step s is therefore 100 x 2^(s/2).
    const long double hz = 100.0L * std::pow(2.0L, s / 2.0L);
    const uint32_t inc = ReferenceIncrement(hz);
    const auto& b = run.submitter.buffers[s];
    ASSERT_EQ(b.size(), 2u * 926);
    for (int n = 0; n < 926; ++n, ++frame) {
      ASSERT_EQ(b[2 * n], run.g.leftTable[(left & kPhaseMask) >> 15]) << s << " " << n;
      // The left accumulator serves both channels, since both start at phase 0 and move by the
      // same increment.
      ASSERT_EQ(b[2 * n + 1], run.g.rightTable[(left & kPhaseMask) >> 15]) << s << " " << n;
      left += inc;
    }
  }
  EXPECT_EQ(run.g.run.lastIssuedFrequency, run.g.run.stepPlan.back());
}

TEST(StepRefill, PhaseStepUnits) {
  struct Case {
    int32_t degrees;
    uint32_t units;
  };
  // One degree is 2^30 div 360 = 2982616 units, truncated before multiplying. So 180 degrees is
  // 536870880, 32 units short of half a cycle, and -6 degrees wraps to a full cycle less 17895696.
  for (const Case c : {Case{180, 536870880}, Case{6, 17895696}, Case{90, 268435440},
                       Case{-6, (1u << 30) - 17895696}}) {
    StepRun run(kNoSweep, 1000, 2000, 0, false);
    run.Start();
    // One buffer is played first so that the phase step is added to a running phase and not to 0.
    run.Next();
    const uint32_t before = run.g.run.leftPhase;
    run.g.run.pendingPhaseStep = c.degrees;
    run.Next();
    const uint32_t frames = run.g.header1.bufferLength / 4;
    // 24347887 is the increment of 1000 Hz. The 32-bit product overflows, which does no harm: it
    // wraps at 2^32, a multiple of the 2^30 cycle, so the masked result is still right.
    EXPECT_EQ(run.g.run.leftPhase, (before + c.units + frames * 24347887u) & kPhaseMask)
        << c.degrees;
    EXPECT_EQ(run.g.run.pendingPhaseStep, 0);
  }
}

TEST(StepRefill, PendingPhaseStepSurvivesAMarkerGap) {
  StepRun run(kSlow, 20, 20000, 0, true);
  run.Start();
  for (int i = 0; i < 4; ++i) run.Next();  // steps 0..3 sound
  const uint32_t left = run.g.run.leftPhase;
  const uint32_t right = run.g.run.rightPhase;
  run.g.run.pendingPhaseStep = 6;
  EXPECT_EQ(run.Next(), RefillResult::kMarkerGap);  // step 4
  // A silent step uses up neither the phase step nor any phase; the request waits for the next
  // buffer that sounds.
  EXPECT_EQ(run.g.run.pendingPhaseStep, 6);
  EXPECT_EQ(run.g.run.leftPhase, left);
  EXPECT_EQ(run.g.run.rightPhase, right);
  // Read after the gap, when the frequency has already moved on: a gap still takes its place in
  // the plan.
  const long double hz = run.g.run.leftFrequency;  // step 5's frequency
  EXPECT_EQ(run.Next(), RefillResult::kTone);
  EXPECT_EQ(run.g.run.pendingPhaseStep, 0);
  const uint32_t frames = run.g.header1.bufferLength / 4;
  const uint32_t moved = (left + 17895696u) & kPhaseMask;
  // The first sample already lies at the shifted phase, so the step is applied before the buffer
  // is filled and not after it.
  EXPECT_EQ(run.submitter.buffers[5][0], run.g.leftTable[moved >> 15]);
  EXPECT_EQ(
      run.g.run.leftPhase,
      static_cast<uint32_t>((moved + uint64_t{ReferenceIncrement(hz)} * frames) & kPhaseMask));
}

TEST(StepRefill, QuarterTurnLeadSurvivesPhaseSteps) {
  StepRun run(kManual, 440, 880, 0, false);
  run.g.selection.channelMode = 3;
  run.Start();
  EXPECT_EQ(run.g.run.rightPhase, kQuarterCycle);
  for (const int32_t step : {180, 6, 0, 45}) {
    run.g.run.pendingPhaseStep = step;
    run.Next();
    // Each phase step has to move both channels alike. The unsigned difference may wrap, and the
    // mask brings it back to a quarter cycle.
    EXPECT_EQ((run.g.run.rightPhase - run.g.run.leftPhase) & kPhaseMask, kQuarterCycle) << step;
  }
}

TEST(StepRefill, ManualNudgesMoveOneStepAfterTheBufferHasGone) {
  StepRun run(kManual, 20, 20000, 1, false);
  run.g.selection.stepCount = 180;
  run.g.selection.lockFrequencies = false;
  // 2 means that no nudge is pending, 0 is one step up and 1 is one step down. A refill puts it
  // back to 2 once the nudge is used.
  run.g.run.nudgeDirection = 2;
  run.Start();
  run.g.run.rightFrequency = 5000;  // unlocked bars: independent frequencies
  const long double inc = run.g.run.stepIncrement;
  run.g.run.nudgeDirection = 1;  // Page Down
  run.Next();
  EXPECT_EQ(run.g.run.lastIssuedFrequency, 20.0L);  // the buffer played the old frequency
  EXPECT_EQ(run.g.run.leftFrequency, 20.0L - inc);
  EXPECT_EQ(run.g.run.rightFrequency, run.g.run.leftFrequency);  // the nudge joins the channels
  EXPECT_EQ(run.g.run.nudgeDirection, 2);
  run.Next();
  EXPECT_EQ(run.g.run.leftFrequency, 20.0L - inc);  // nothing pending: no move
  for (int i = 0; i < 3; ++i) {
    run.g.run.nudgeDirection = 1;
    run.Next();
  }
  // Four nudges down in all: 20 - 4 x 111.62 is about -426 Hz. Manual mode does not stop at f1 or
  // at zero.
  EXPECT_LT(run.g.run.leftFrequency, -300.0L);  // below 0 Hz: the phase runs backwards
  // A nudge acts only after its buffer has gone, so one more refill is needed to hear the negative
  // frequency.
  run.Next();
  const auto& b = run.submitter.buffers.back();
  const uint32_t inc32 = ReferenceIncrement(run.g.run.lastIssuedFrequency);
  EXPECT_GT(inc32, 1u << 29);  // a negative increment under the mask
  EXPECT_NE(b[0], b[2]);

  // Log nudges multiply, and go past f2 without a limit.
  StepRun up(kManual, 20, 20000, 0, false);
  up.Start();
  up.g.run.leftFrequency = 20000;
  up.g.run.nudgeDirection = 0;
  up.Next();
  EXPECT_EQ(up.g.run.leftFrequency, 20000.0L * up.g.run.stepRatio);
  up.g.run.nudgeDirection = 1;
  up.Next();
  // Written as the same chain of products the refills perform. A ratio times its rounded inverse
  // need not be exactly 1, so comparing with a plain 20000 could fail.
  EXPECT_EQ(up.g.run.leftFrequency, 20000.0L * up.g.run.stepRatio * up.g.run.inverseStepRatio);
}

TEST(StepRefill, ManualAndNoSweepNeverEndAndOtherModesLeaveTheNudge) {
  for (const uint8_t mode : {kManual, kNoSweep}) {
    StepRun run(mode, 300, 3000, 0, true);
    run.g.run.nudgeDirection = 2;
    run.Start();
    // Markers are switched on and 500 refills go well past 180 steps, yet each one must be a tone:
    // these modes have neither gaps nor an end.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(run.Next(), RefillResult::kTone);
    EXPECT_EQ(run.g.run.stepIndex, 500);
    EXPECT_FALSE(run.g.run.sweepDone);
  }
  StepRun run(kNoSweep, 300, 3000, 0, false);
  run.Start();
  run.g.run.nudgeDirection = 0;
  run.Next();
  // The nudge is neither applied nor cleared outside manual mode, so it stays pending.
  EXPECT_EQ(run.g.run.nudgeDirection, 0);
  EXPECT_EQ(run.g.run.leftFrequency, 300.0L);
}

TEST(StepRefill, NoSweepChainEqualsOneLongTone) {
  StepRun run(kNoSweep, 997, 3000, 0, false);
  run.g.selection.channelMode = 3;
  run.g.selection.stepMillis = 113;
  run.Start();
  for (int i = 0; i < 25; ++i) run.Next();
  const auto all = run.submitter.Concatenated();
  const int64_t frames = static_cast<int64_t>(all.size() / 2);
  // The parentheses matter: the frames of one step are truncated first, 4983 for 113 ms, and then
  // multiplied by 25 to give 124575. Dividing last would give 124582.
  EXPECT_EQ(frames, 25 * (113 * 44100 / 1000));
  const uint32_t inc = ReferenceIncrement(997);
  for (int64_t n = 0; n < frames; ++n) {
    // Every sample is worked out from its own index in a single tone, so a phase lost or repeated
    // at any buffer boundary shows up from that frame on.
    ASSERT_EQ(all[2 * n], ReferenceSample(run.g.leftTable.get(), 0, inc, n)) << n;
    ASSERT_EQ(all[2 * n + 1], ReferenceSample(run.g.rightTable.get(), kQuarterCycle, inc, n)) << n;
  }
}

TEST(StepRefill, StoppingLeavesEverythingAlone) {
  StepRun run(kSlow, 20, 20000, 0, true);
  run.Start();
  run.Next();
  run.g.run.stopping = true;
  // The next refill is the second one and gets header2, so its data is marked to show whether a
  // stopped refill still writes into it.
  std::fill_n(run.g.header2.data, 10, int16_t{42});
  const long double hz = run.g.run.leftFrequency;
  const uint32_t phase = run.g.run.leftPhase;
  EXPECT_EQ(run.Next(), RefillResult::kNothing);
  // Still 1 from the first refill: a stopped refill must not count a step, move the frequency or
  // advance the phase.
  EXPECT_EQ(run.g.run.stepIndex, 1);
  EXPECT_EQ(run.g.run.leftFrequency, hz);
  EXPECT_EQ(run.g.run.leftPhase, phase);
  EXPECT_EQ(run.submitter.buffers.size(), 1u);
  EXPECT_EQ(run.g.header2.data[9], 42);
}

}  // namespace
}  // namespace tessimar
