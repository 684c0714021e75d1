#pragma once
// Offline playing: renders what the output run would send to the sound device, frame for frame,
// into a SampleSink. `tessimar export --seconds` writes it to a file; a live run of the same
// settings into a byte-exact device gives the same bytes, because both follow this rule.
//
// Before Render, the caller does what Start does: F1/F2 parsed into f1/f2, the slow-sweep plan
// check applied (stepCount, stepMillis), markersEnabled set, the start phases set.
//
// Looped modes (codes 0..4): PrepareSignal fills buffer1 once (F frames: 57330, or 57319 for
// "Fast (smooth)") and the block is repeated without a gap; no phase steps, no markers.
//
// Stepped modes (codes 5..8), the device's two-header queue played in order:
//   PrepareSignal (no sink); stepIndex = buffersDone = 0, sweepDone = stopping = false;
//   RefillStepBuffer(header1), RefillStepBuffer(header2)   -- each submit appends to the queue
//   then for each header taken off the front of the queue ("done"):
//     buffersDone += 1;
//     clock.Played(that header's frames)                    -- may set pendingPhaseStep
//     its bufferLength bytes go to the sink                 -- what the device played
//     if buffersDone < stepIndex: RefillStepBuffer(that header)
//     else the run has ended (the queue is empty):
//       "Slow": rendering ends (the file is min(plan, requested) long);
//       "Slow - loop": 44100 frames of silence (the device is closed for one second, and this
//         pause does not count as played for the phase-step clock), then a restart as Start
//         does: the plan check again without warnings, the start phases again (0; right a
//         quarter cycle ahead in "90 degrees"), PrepareSignal again, counters reset, two
//         refills. Marker indices restart with the plan; the phase-step clock runs on.
//   "Manual" and "No sweep" never end by themselves.
// Rendering stops after the requested number of frames, in the middle of a buffer if need be.
#include <cstdint>

#include "synth/PhaseStepClock.h"

namespace tessimar {

struct Generator;
class SampleSink;
class ManualTuning;

struct PlaybackSettings {
  int32_t durationSeconds = 45;  // the slow-sweep duration the restart's plan check uses
  bool phaseStepping = false;    // "Phase stepped": a step every period of played audio
  int32_t phaseStepDegrees = 6;  // 0..180
  int32_t phaseStepPeriodSeconds = 30;  // 5..300
};

class PlaybackRenderer {
 public:
  // manual is consulted by PrepareSignal in "Manual" (nullptr leaves both channels at f1).
  PlaybackRenderer(Generator& g, const PlaybackSettings& settings, ManualTuning* manual = nullptr);

  // Frames a Render(maxFrames) writes: maxFrames, or fewer in "Slow" when its plan is shorter.
  // Valid after the start checks, before Render.
  int64_t FramesFor(int64_t maxFrames) const;

  // Renders up to maxFrames frames into sink. Returns false when the sink refused a write
  // (failed or cancelled); framesWritten() then tells how far it got.
  bool Render(int64_t maxFrames, SampleSink& sink);

  int64_t framesWritten() const { return written_; }
  int32_t restarts() const { return restarts_; }  // "Slow - loop" restarts made so far
  const PhaseStepClock& clock() const { return clock_; }

 private:
  bool RenderLooped(int64_t maxFrames, SampleSink& sink);
  bool RenderStepped(int64_t maxFrames, SampleSink& sink);
  bool Put(const int16_t* values, int64_t frames, int64_t maxFrames, SampleSink& sink);
  void StartRun();

  Generator& g_;
  PlaybackSettings settings_;
  ManualTuning* manual_ = nullptr;
  PhaseStepClock clock_;
  int64_t written_ = 0;  // frames
  int32_t restarts_ = 0;
};

}  // namespace tessimar
