// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/SteppedSignal.h"

#include <algorithm>

#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/Oscillator.h"
#include "synth/StartPlan.h"
#include "synth/SweepSteps.h"

namespace tessimar {

// Times the steps and moves the frequency between them. PlanFrequencies lays out a slow sweep as a
// table, and AdvancePlan reads run.stepPlan by run.stepIndex, which must already count the step
// just made. The nudge works from the step sizes kept in run instead. A step of 0 ms still gets
// one frame.
int64_t StepFramesAt(const Selection& s, int32_t rate) {
  const int64_t frames = int64_t{std::clamp(s.stepMillis, 0, kMaxStepMillis)} * rate / 1000;
  return std::max<int64_t>(frames, 1);
}

std::vector<long double> PlanFrequencies(const Selection& s) {
  const SweepSteps sweep = SweepStepsOf(s, s.stepCount);
  // Holds at least one entry, so plan[0] exists even for a step count of zero or less.
  std::vector<long double> plan(static_cast<std::size_t>(std::max(s.stepCount, 1)));
  plan[0] = StartHertz(s);
  for (std::size_t i = 1; i < plan.size(); ++i) plan[i] = sweep.Next(plan[i - 1], s.sweepLinear);
  return plan;
}

int64_t PlanFrames(const Selection& s, int32_t rate) {
  return int64_t{std::max(s.stepCount, 0)} * StepFramesAt(s, rate);
}

// With three steps, index 1 loads the second frequency, and index 3 sets sweepDone and leaves the
// last frequency standing.
void AdvancePlan(Generator& g) {
  g.run.sweepDone = g.run.stepIndex >= g.selection.stepCount;
  if (!g.run.sweepDone && g.run.stepIndex >= 0 &&
      static_cast<std::size_t>(g.run.stepIndex) < g.run.stepPlan.size()) {
    g.run.leftFrequency = g.run.stepPlan[static_cast<std::size_t>(g.run.stepIndex)];
    g.run.rightFrequency = g.run.leftFrequency;
    g.run.currentMarker = MarkerIndex(g.run.leftFrequency);
  }
}

void AdvanceManualNudge(Generator& g) {
  if (g.run.nudgeDirection != 0 && g.run.nudgeDirection != 1) return;
  const SweepSteps sweep{.ratio = g.run.stepRatio,
                         .increment = g.run.stepIncrement,
                         .inverseRatio = g.run.inverseStepRatio};
  const bool linear = g.selection.sweepLinear;
  g.run.leftFrequency = g.run.nudgeDirection == 0 ? sweep.Next(g.run.leftFrequency, linear)
                                                  : sweep.Previous(g.run.leftFrequency, linear);
  g.run.rightFrequency = g.run.leftFrequency;
  // Clears the request, so that one key press moves the tone by one step only.
  g.run.nudgeDirection = 2;
}

void AdvanceNothing(Generator&) {}

}  // namespace tessimar
