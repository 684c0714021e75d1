#pragma once
// Phase stepping on the audio clock. The window's phase-step timer requests a step every period
// of wall time; a scripted run counts the period in played audio instead, so that a live run and
// an offline render of the same settings give the same samples.
//
// Rule: every time the frames reported played reach the next multiple of periodSeconds x the
// sample rate (44100 Hz, or the output format's),
// pendingPhaseStep is set to the step (replacing one still pending). The output run calls
// Played() for each buffer the device hands back, before that buffer is refilled, over the
// sound device and the offline device alike.
#include <cstdint>

namespace tessimar {

struct Generator;

class PhaseStepClock {
 public:
  // stepDegrees 0..180; periodSeconds 5..300; enabled false makes Played() a no-op;
  // sampleRate: frames a second of what is played.
  PhaseStepClock(bool enabled, int32_t stepDegrees, int32_t periodSeconds,
                 int32_t sampleRate = 44100);
  void Played(int64_t frames, Generator& g);
  int64_t playedFrames() const { return played_; }

 private:
  bool enabled_ = false;
  int32_t step_ = 0;
  int64_t period_ = 0;  // frames
  int64_t played_ = 0;  // frames reported played so far
  int64_t next_ = 0;    // frame count of the next tick
};

}  // namespace tessimar
