#include "synth/StepRefill.h"

#include <cstring>

#include "synth/BufferSubmitter.h"
#include "synth/Generator.h"
#include "synth/Oscillator.h"
#include "synth/SampleFormat.h"
#include "synth/SpeedMode.h"
#include "synth/WaveHeader.h"

namespace tessimar {

RefillResult RefillStepBuffer(Generator& g, WaveHeader& header, BufferSubmitter& submitter) {
  if (g.stopping || g.sweepDone) return RefillResult::kNothing;

  RefillResult result = RefillResult::kTone;
  if (IsSlowMode(g.speedMode) && g.markersEnabled && g.shownMarker != g.currentMarker) {
    // A silent step where the sweep enters a new half-octave band. The phases stand still and a
    // pending phase step waits for the next tone buffer.
    std::memset(header.data, 0, header.bufferLength);
    g.shownMarker = g.currentMarker;
    result = RefillResult::kMarkerGap;
  } else {
    if (g.pendingPhaseStep != 0) {
      // Signed 32-bit product (wrapping); both channels move by the same amount.
      const uint32_t d = static_cast<uint32_t>(static_cast<int64_t>(g.pendingPhaseStep) *
                                               kPhaseUnitsPerDegree);
      g.leftPhase = (g.leftPhase + d) & kPhaseMask;
      g.rightPhase = (g.rightPhase + d) & kPhaseMask;
      g.pendingPhaseStep = 0;
    }
    const int32_t frames = static_cast<int32_t>(header.bufferLength / 4);
    RenderTone(g.leftTable.get(), Channel::kLeft, header.data, frames, 0, g.leftPhase,
               g.leftFrequency);
    RenderTone(g.rightTable.get(), Channel::kRight, header.data, frames, 0, g.rightPhase,
               g.rightFrequency);
  }

  g.lastIssuedFrequency = g.leftFrequency;
  submitter.Submit(header);
  ++g.stepIndex;

  // The frequency moves on only after the buffer has gone, so a change is heard from the next one.
  const SpeedTraits* speed = FindSpeed(g.speedMode);
  if (speed != nullptr && speed->advance != nullptr) speed->advance(g);
  return result;
}

void AdvancePlan(Generator& g) {
  g.sweepDone = g.stepIndex >= g.stepCount;
  if (!g.sweepDone && g.stepIndex >= 0 &&
      static_cast<std::size_t>(g.stepIndex) < g.stepPlan.size()) {
    g.leftFrequency = g.stepPlan[static_cast<std::size_t>(g.stepIndex)];
    g.rightFrequency = g.leftFrequency;
    g.currentMarker = MarkerIndex(g.leftFrequency);
  }
}

void AdvanceManualNudge(Generator& g) {
  if (g.nudgeDirection != 0 && g.nudgeDirection != 1) return;
  const bool up = g.nudgeDirection == 0;
  if (g.sweepLinear == 1) {
    g.leftFrequency = up ? g.leftFrequency + g.stepIncrement : g.leftFrequency - g.stepIncrement;
  } else {
    g.leftFrequency = up ? g.leftFrequency * g.stepRatio : g.leftFrequency * g.inverseStepRatio;
  }
  g.rightFrequency = g.leftFrequency;
  g.nudgeDirection = 2;
}

void AdvanceNothing(Generator&) {}

}  // namespace tessimar
