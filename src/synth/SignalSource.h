// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The signal of one start, from its first frame on, in the selection's format: what every output
// pulls from (the sound devices through the output run, Save As and `tessimar export`). It holds
// the run's progress: the looped block and its passes, or the steps of a plan or a steady tone
// with their marker gaps and phase steps, and the pause and restart of "Slow - loop".
//
// The looped speeds render their block once, here, and repeat it (a long sweep's pass is made as
// it is pulled instead, with the same samples); the stepped speeds make one step
// at a time, the phases running on from step to step. Render stops where a step, a pause or a
// pass of the block ends, so an owner that fills one device buffer a step (the output run) keeps
// buffers and steps together, and one that writes a file asks again. What begins in the frames
// made goes to an event sink, each event at its frame.
//
// Phase steps. With the source's own clock (the command line), a step of the set degrees falls
// due every period of the steps' frames (pauses not counted); a step's frames are counted just
// before the step two places later is made, as an output run with two buffers in flight counts
// a buffer when the device hands it back, so the phase step lands on the same sample however
// many buffers a device keeps in flight. Without it, whoever owns the generator writes
// g.run.pendingPhaseStep (the window's timer). A pending step is made at the start of the next
// tone step; a marker gap keeps it waiting.
#include <cstdint>
#include <memory>

#include "synth/SignalEvent.h"
#include "synth/SignalFormat.h"

namespace tessimar {

struct Generator;
class ManualTuning;

struct PhaseStepping {
  bool enabled = false;
  int32_t degrees = 6;         // 0..180
  int32_t periodSeconds = 30;  // 5..300
};

struct SourceOptions {
  // One pass, as Save As writes it: the looped block once, every step of a plan (no marker gaps,
  // no phase steps), nothing of a steady tone.
  bool onePass = false;
  // "Slow - loop" pauses a second of silence after its plan and begins it again within the
  // signal (the command line's one stream). Otherwise its signal ends with the plan, as "Slow"'s
  // does, and the owner starts it again (the window, whose device closes in between).
  bool pauseInStream = false;
  PhaseStepping phaseStepping;  // the source's own clock; off: g.run.pendingPhaseStep
};

class SignalSource {
 public:
  // g after the start: the planned selection (StartPlan.h) and the start phases in g.run. Makes
  // the tone tables, the plan or the looped block; the generator (and manual, when given, which
  // sets both frequencies of "Manual" from the bars) outlives the source. Both are read and
  // written while the source renders: the run state holds the phases, the frequencies, the
  // nudge and the pending phase step, which the owner may change between two renders.
  SignalSource(Generator& g, ManualTuning* manual, const SourceOptions& options = {});
  ~SignalSource();
  SignalSource(const SignalSource&) = delete;
  SignalSource& operator=(const SignalSource&) = delete;

  const SignalFormat& format() const;
  int32_t bytesPerFrame() const;

  // A looped speed: its block, rendered once and encoded (the bytes a file or device takes).
  bool looped() const;
  int64_t blockFrames() const;
  // A pass longer than a few million frames of a row that renders parts (a long sweep) is not
  // held: it is made piece by piece as Render pulls it, and blockBytes() is nullptr. Such a
  // pass plays in buffers of stepFrames(), as a stepped speed does.
  bool blockHeld() const;
  const unsigned char* blockBytes() const;
  // A stepped speed: the frames of one step; a pass that is not held: the frames of a buffer.
  int64_t stepFrames() const;

  // Frames until the signal ends by itself: one pass, or a plan that does not loop in the
  // stream; -1 when it goes on until it is stopped.
  int64_t endFrame() const;

  // Up to frames frames into out (room for frames x bytesPerFrame() bytes), stopping early where
  // a step, a pause or a pass of the block ends. Returns the frames made; 0 once the signal has
  // ended. events, when not nullptr, is told what begins in them, in order. Never allocates.
  int64_t Render(int64_t frames, unsigned char* out, SignalEventSink* events);

  int64_t framesRendered() const;
  int32_t restarts() const;  // "Slow - loop" passes begun again within the signal

  struct Engine;

 private:
  void MakeEngine(Generator& g, ManualTuning* manual, const SourceOptions& options);

  std::unique_ptr<Engine> engine_;
};

}  // namespace tessimar
