#pragma once
// Turns the generator state into something to play or save: one whole looped buffer (fast
// sweeps, noise, impulses) or the start of a stepped run (ratios, plan, step length).
#include <cstdint>

#include "synth/SampleFormat.h"

namespace tessimar {

struct Generator;
class SampleSink;
class ManualTuning;

// Fast sweeps: tone steps of one sweep, after steps div 3 silent steps of the same length.
inline constexpr int32_t kFastSteppedSteps = 20;
inline constexpr int32_t kFastSmoothSteps = 1000;

// Frames of one fast sweep of steps tone steps: the buffer divided into whole steps (57330 for
// 20 steps, 57319 for 1000).
constexpr int32_t FastSweepFrames(int32_t steps) {
  const int32_t all = steps + steps / 3;
  return all * (kBufferValues / (2 * all));
}

// Looped speeds: fills buffer1 and returns its frame count; with a sink, also writes those frames.
// Stepped speeds: sets ratios, start frequencies, the plan (5, 6), marker indices and both header
// lengths, returns 0; with a sink, codes 5 and 6 write every plan step (phases running on from
// leftPhase/rightPhase) and release the plan. An unknown code plays nothing (returns 0).
// manual is consulted in "Manual" only; nullptr leaves
// both frequencies at f1. Frequencies below 1 Hz are treated as 1 Hz inside the builder so that
// no ratio, fade length or marker index is ever NaN or infinite (start refuses them earlier).
int32_t PrepareSignal(Generator& g, SampleSink* sink, ManualTuning* manual = nullptr);

// Step length of a stepped run in bytes: (stepMillis x 44100 div 1000) x 4.
int32_t StepBytes(int32_t stepMillis);

// One fast sweep of steps tone steps (20 or 1000) after steps div 3 silent steps; returns frames.
int32_t RenderFastSweep(Generator& g, int16_t* buffer, int32_t steps);
// Raised-cosine fade-out (length from f2) and fade-in (length from f1) of a fast sweep.
void DeclickSweep(const Generator& g, int16_t* buffer, int32_t frames, int32_t silentFrames);
// 441 frames of 2000 Hz from the trigger table into the right channel, ending 220 frames before
// the tone.
void AddTriggerBurst(const Generator& g, int16_t* buffer, int32_t silentFrames);

}  // namespace tessimar
