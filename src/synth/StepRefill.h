#pragma once
// Refill of one step buffer in the stepped modes (5..8).
#include <cstdint>

namespace tessimar {

struct Generator;
struct WaveHeader;
class BufferSubmitter;

enum class RefillResult : uint8_t {
  kNothing,    // stopping or sweep done: nothing written, submitted or counted
  kTone,       // a tone step was rendered and submitted
  // A silent marker step was submitted in place of the step at g.lastIssuedFrequency;
  // MarkerCaption(g.lastIssuedFrequency) is its label (leftFrequency has moved on already).
  kMarkerGap,
};

// Fills header's buffer with the present step (or a marker gap), applies a pending phase step,
// submits it, counts it and moves the frequency on for the next buffer.
RefillResult RefillStepBuffer(Generator& g, WaveHeader& header, BufferSubmitter& submitter);

}  // namespace tessimar
