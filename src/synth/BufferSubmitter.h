#pragma once
// Where RefillStepBuffer queues a filled step buffer: the sound device in a live run, or the
// offline player that turns a run into a byte stream.
#include "synth/WaveHeader.h"

namespace tessimar {

class BufferSubmitter {
 public:
  virtual ~BufferSubmitter() = default;
  // Queues the header behind those already queued. The header and its data stay untouched by the
  // caller until the submitter reports it done.
  virtual void Submit(WaveHeader& header) = 0;
};

}  // namespace tessimar
