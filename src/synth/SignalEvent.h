// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a signal passes as it is rendered, each at the frame where it begins (counted from the
// signal's first frame at its rate, pauses included). The output run's labels, the signal
// view's frequencies and a described file's cues all read these.
#include <cstdint>

namespace tessimar {

struct SignalEvent {
  enum class Kind : uint8_t {
    kBlock,       // a pass of the looped block begins (count: the pass, from 1)
    kSweepStart,  // a fast sweep's block begins (its silence, then the tone steps)
    kSweepStep,   // a fast sweep's tone step at hz begins ("Fast (stepped)" only)
    kImpulse,     // impulse number count of the "Impulse" block begins
    kStep,        // a slow plan's step at hz begins
    kMarkerGap,   // a silent marker step in place of the plan's step at hz
    kTone,        // a step buffer of a steady tone begins, the left channel at hz
    kPhaseStep,   // both phases have just jumped by degrees
    kRestart,     // "Slow - loop" begins its plan again after its pause (count: restarts so far)
    kBlockTone,   // a tone of the looped block at hz, bin count of a block of length frames
    kSweepBegin,  // a continuous sweep's first frame, at hz (its F1); length: its frames
    kSweepEnd,    // a continuous sweep's last frame, at hz (its F2)
  };
  Kind kind = Kind::kBlock;
  int64_t frame = 0;
  long double hz = 0.0L;
  int32_t degrees = 0;
  int32_t count = 0;
  int64_t length = 0;  // kBlock: the block's frames
};

// Where a render puts its events. Note may be called while samples are made: it must not block.
class SignalEventSink {
 public:
  virtual ~SignalEventSink() = default;
  virtual void Note(const SignalEvent& event) = 0;
};

}  // namespace tessimar
