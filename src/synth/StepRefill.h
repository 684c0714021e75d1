#pragma once
// Refill of one step buffer in the stepped speeds.
#include <cstdint>

namespace tessimar {

struct Generator;
struct WaveHeader;
class BufferSubmitter;

enum class RefillResult : uint8_t {
  kNothing,  // stopping or sweep done: nothing written, submitted or counted
  kTone,     // a tone step was rendered and submitted
  // A silent marker step was submitted in place of the step at g.run.lastIssuedFrequency;
  // MarkerCaption(g.run.lastIssuedFrequency) is its label (leftFrequency has moved on already).
  kMarkerGap,
};

// Fills header's buffer with the present step (or a marker gap), applies a pending phase step,
// submits it, counts it and moves the frequency on for the next buffer.
// The speed's advance (SpeedTraits::advance) moves the frequency on.
RefillResult RefillStepBuffer(Generator& g, WaveHeader& header, BufferSubmitter& submitter);

// The stepped speeds' advances.
// Planned sweeps: the next plan step (and its marker index); sweepDone once every step is out.
void AdvancePlan(Generator& g);
// "Manual": one step up or down when Page Up/Down asked for it (nudgeDirection 0 or 1), by the
// sweep's ratio or increment; then nothing is pending (2).
void AdvanceManualNudge(Generator& g);
// "No sweep": the tone stays.
void AdvanceNothing(Generator& g);

}  // namespace tessimar
