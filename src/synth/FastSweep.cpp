// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/FastSweep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/SampleFormat.h"
#include "synth/SweepSteps.h"

namespace tessimar {
namespace {

// Renders one block of silence followed by tone steps, then works on the finished samples in
// place. The two row renderers differ only in step count and cueing; both go through
// RenderFastSweep, which also leaves its step values and frequencies in the run state. The trigger
// burst is written after the fades, so a long fade-out cannot weaken it.
constexpr int64_t kMinFadeFrames = 147;  // 3.33 ms at 44.1 kHz

// 1.75 cycles of hz (7 x rate / 4 frames a hertz, rounded down), at least kMinFadeFrames of
// 44.1 kHz; below 1 Hz counts as 1 Hz.
int64_t FadeFrames(int32_t rate, long double hz) {
  const long double f = hz < 1.0L ? 1.0L : hz;
  // At 44.1 kHz, 20 Hz gives 3858 frames, while 20 kHz gives only 3 and so takes the minimum.
  const auto frames = static_cast<int64_t>(std::floor(7.0L * rate / (4.0L * f)));
  return std::max(frames, ScaledFrames(rate, kMinFadeFrames));
}

}  // namespace

int64_t FastSweepFrames(int32_t steps, int32_t rate) {
  const int32_t all = steps + steps / 3;
  // One step is scaled and then multiplied, so the total is a whole number of equal steps;
  // RenderFastSweep relies on this when it divides r.frames back into steps.
  return ScaledFrames(rate, kBufferFrames / all) * all;
}

int64_t FastSteppedFrames(const Selection&, int32_t rate) {
  return FastSweepFrames(kFastSteppedSteps, rate);
}
int64_t FastSmoothFrames(const Selection&, int32_t rate) {
  return FastSweepFrames(kFastSmoothSteps, rate);
}

void RenderFastStepped(const BlockJob& job) {
  job.Visit([](auto& r) { RenderFastSweep(r, kFastSteppedSteps, true); });
}
void RenderFastSmooth(const BlockJob& job) {
  job.Visit([](auto& r) { RenderFastSweep(r, kFastSmoothSteps, false); });
}

template <class T>
void RenderFastSweep(BlockRender<T>& r, int32_t steps, bool cueSteps) {
  const Selection& s = r.g.selection;
  RunState& run = r.g.run;
  const SweepSteps sweep = SweepStepsOf(s, steps);
  run.stepIncrement = sweep.increment;
  run.stepRatio = sweep.ratio;
  const int32_t silentSteps = steps / 3;
  const int64_t stepFrames = r.frames / (steps + silentSteps);
  // Both channels start at phase 0 whatever the channel relation.
  uint32_t leftPhase = 0;
  uint32_t rightPhase = 0;
  uint64_t leftPhase64 = 0;
  uint64_t rightPhase64 = 0;
  run.leftFrequency = run.rightFrequency = StartHertz(s);
  const int64_t silentFrames = stepFrames * silentSteps;
  r.Silence(0, silentFrames);
  r.Cue({.kind = SignalEvent::Kind::kSweepStart, .frame = 0});
  for (int32_t i = 0; i < steps; ++i) {
    const int64_t w = silentFrames + i * stepFrames;
    if (cueSteps)
      r.Cue({.kind = SignalEvent::Kind::kSweepStep, .frame = w, .hz = run.leftFrequency});
    r.left.Render(r.out + 2 * w, stepFrames, run.leftFrequency, leftPhase, leftPhase64);
    r.right.Render(r.out + 2 * w + 1, stepFrames, run.rightFrequency, rightPhase, rightPhase64);
    // This also runs after the last tone step, so the run state ends one step beyond the last
    // frequency rendered. The right channel copies the left, which keeps the two equal.
    run.leftFrequency = sweep.Next(run.leftFrequency, s.sweepLinear);
    run.rightFrequency = run.leftFrequency;
  }
  const int64_t frames = silentFrames + steps * stepFrames;
  if (s.declick) DeclickSweep(s, r.rate, r.out, frames, silentFrames);
  if (s.trigger) AddTriggerBurst(r, silentFrames);
}

template <class T>
void DeclickSweep(const Selection& s, int32_t rate, T* buffer, int64_t frames,
                  int64_t silentFrames) {
  const int64_t c = FadeFrames(rate, EndHertz(s));
  // A fade-out as long as the block leaves out both fades: f2 at 1 Hz asks for 77175 frames at
  // 44.1 kHz, more than the 57330 of the stepped block.
  if (frames - c <= 0) return;
  for (int64_t k = 0; k < c; ++k) {
    const double w =
        (std::cos(static_cast<double>(k) * std::numbers::pi / static_cast<double>(c)) + 1.0) * 0.5;
    const int64_t j = frames - c + k;
    buffer[2 * j] = Weighted(buffer[2 * j], w);
    buffer[2 * j + 1] = Weighted(buffer[2 * j + 1], w);
  }
  const int64_t d = FadeFrames(rate, StartHertz(s));
  if (2 * (silentFrames + d) > frames) return;
  // v counts single values, not frames. The last pass weights the left value of frame silentFrames
  // + 1 and the right value of frame silentFrames, so the walk stops short of the silence.
  int64_t v = 2 * (silentFrames + d);
  for (int64_t k = 0; k < d; ++k) {
    const double w =
        (std::cos(static_cast<double>(k) * std::numbers::pi / static_cast<double>(d)) + 1.0) * 0.5;
    buffer[v] = Weighted(buffer[v], w);
    buffer[v - 1] = Weighted(buffer[v - 1], w);
    v -= 2;
  }
}

template <class T>
void AddTriggerBurst(BlockRender<T>& r, int64_t silentFrames) {
  const int64_t burst = ScaledFrames(r.rate, 441);
  const int64_t lead = burst + ScaledFrames(r.rate, 220);  // 661 frames at 44.1 kHz
  if (silentFrames < lead) return;
  uint32_t phase = 0;
  uint64_t phase64 = 0;
  // In the stepped block at 44.1 kHz the silence is 13230 frames, so the burst fills frames 12569
  // to 13009 and 220 silent frames follow it.
  r.trigger.Render(r.out + 2 * (silentFrames - lead) + 1, burst, 2000.0L, phase, phase64);
}

template void RenderFastSweep(BlockRender<int16_t>&, int32_t, bool);
template void RenderFastSweep(BlockRender<int32_t>&, int32_t, bool);
template void RenderFastSweep(BlockRender<float>&, int32_t, bool);
template void DeclickSweep(const Selection&, int32_t, int16_t*, int64_t, int64_t);
template void DeclickSweep(const Selection&, int32_t, int32_t*, int64_t, int64_t);
template void DeclickSweep(const Selection&, int32_t, float*, int64_t, int64_t);

}  // namespace tessimar
