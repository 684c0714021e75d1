#include "synth/StepRefill.h"

#include <cstring>

#include "synth/BufferSubmitter.h"
#include "synth/Generator.h"
#include "synth/Oscillator.h"
#include "synth/SampleFormat.h"
#include "synth/SpeedMode.h"
#include "synth/ToneTable.h"
#include "synth/WaveHeader.h"

namespace tessimar {

RefillResult RefillStepBuffer(Generator& g, WaveHeader& header, BufferSubmitter& submitter) {
  if (g.run.stopping || g.run.sweepDone) return RefillResult::kNothing;

  RefillResult result = RefillResult::kTone;
  if (IsSlowMode(g.selection.speedMode) && g.selection.markersEnabled &&
      g.run.shownMarker != g.run.currentMarker) {
    // A silent step where the sweep enters a new half-octave band. The phases stand still and a
    // pending phase step waits for the next tone buffer.
    std::memset(header.data, 0, header.bufferLength);
    g.run.shownMarker = g.run.currentMarker;
    result = RefillResult::kMarkerGap;
  } else {
    if (g.run.pendingPhaseStep != 0) {
      // Signed 32-bit product (wrapping); both channels move by the same amount.
      const uint32_t d = static_cast<uint32_t>(static_cast<int64_t>(g.run.pendingPhaseStep) *
                                               kPhaseUnitsPerDegree);
      g.run.leftPhase = (g.run.leftPhase + d) & kPhaseMask;
      g.run.rightPhase = (g.run.rightPhase + d) & kPhaseMask;
      g.run.pendingPhaseStep = 0;
    }
    const int32_t frames = static_cast<int32_t>(header.bufferLength / 4);
    RenderPlayedTone(g, Channel::kLeft, header.data, frames, 0, g.run.leftPhase,
                     g.run.leftFrequency);
    RenderPlayedTone(g, Channel::kRight, header.data, frames, 0, g.run.rightPhase,
                     g.run.rightFrequency);
  }

  g.run.lastIssuedFrequency = g.run.leftFrequency;
  submitter.Submit(header);
  ++g.run.stepIndex;

  // The frequency moves on only after the buffer has gone, so a change is heard from the next one.
  const SpeedTraits* speed = FindSpeed(g.selection.speedMode);
  if (speed != nullptr && speed->advance != nullptr) speed->advance(g);
  return result;
}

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
  const bool up = g.run.nudgeDirection == 0;
  if (g.selection.sweepLinear == 1) {
    g.run.leftFrequency =
        up ? g.run.leftFrequency + g.run.stepIncrement : g.run.leftFrequency - g.run.stepIncrement;
  } else {
    g.run.leftFrequency =
        up ? g.run.leftFrequency * g.run.stepRatio : g.run.leftFrequency * g.run.inverseStepRatio;
  }
  g.run.rightFrequency = g.run.leftFrequency;
  g.run.nudgeDirection = 2;
}

void AdvanceNothing(Generator&) {}

}  // namespace tessimar
