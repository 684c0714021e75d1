/*
 * Prepares a signal from the generator state. PrepareSignal is the entry: it rebuilds stale tone
 * tables, drops the old plan, then either renders a whole looped block or sets the ratios,
 * frequencies, plan and header lengths of a stepped run. RenderFastSweep builds a sweep block as
 * silence followed by tone steps, then applies the fades and the trigger burst to the finished
 * samples. Results are left in g.run, the buffers and the headers.
 */
#include "synth/SignalBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/Noise.h"
#include "synth/Oscillator.h"
#include "synth/SampleSink.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/ToneTable.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMinFadeFrames = 147;  // 3.33 ms

// Ratios, fade lengths and marker indices need a positive frequency; below 1 Hz counts as 1 Hz.
int32_t AtLeastOneHz(int32_t hz) { return hz < 1 ? 1 : hz; }

// The factor that takes f1 to f2 in steps - 1 multiplications: 100 to 1600 Hz in 5 steps gives
// 16^(1/4) = 2, so 100, 200, 400, 800, 1600. A falling sweep gives a factor below 1. steps must be
// at least 2, or the division is by zero.
long double StepRatio(int32_t f1, int32_t f2, int32_t steps) {
  const long double quotient =
      static_cast<long double>(AtLeastOneHz(f2)) / static_cast<long double>(AtLeastOneHz(f1));
  return std::exp(std::log(quotient) / static_cast<long double>(steps - 1));
}

// The linear counterpart, also for at least 2 steps. The last step lands 0.01 Hz above f2: 100 to
// 500 Hz in 5 steps adds 100.0025 each time and ends at 500.01.
long double StepIncrement(int32_t f1, int32_t f2, int32_t steps) {
  return (static_cast<long double>(f2) + 0.01L - static_cast<long double>(f1)) /
         static_cast<long double>(steps - 1);
}

// 1.75 cycles of the frequency (7 x 44100 / 4 frames per hertz), at least kMinFadeFrames.
int32_t FadeFrames(int32_t hz) {
  // 20 Hz gives 308700 / 80 = 3858 frames; from 525 Hz upwards the result is the minimum of 147.
  const int64_t frames = 308700 / (4 * static_cast<int64_t>(AtLeastOneHz(hz)));
  return static_cast<int32_t>(std::max<int64_t>(frames, kMinFadeFrames));
}

int16_t Weighted(int16_t value, double weight) {
  return static_cast<int16_t>(std::nearbyint(value * weight));
}

// Swapping with an empty vector gives the memory back, which clear() would not do.
void ReleasePlan(Generator& g) { std::vector<long double>().swap(g.run.stepPlan); }

}  // namespace

int32_t StepBytes(int32_t stepMillis) {
  // Divides before multiplying by 4, so the length is always whole frames: 15 ms is 661.5, cut to
  // 661 frames or 2644 bytes.
  return static_cast<int32_t>(static_cast<int64_t>(stepMillis) * 44100 / 1000) * 4;
}

int32_t RenderFastSweep(Generator& g, int16_t* buffer, int32_t steps) {
  g.run.stepIncrement = StepIncrement(g.selection.f1, g.selection.f2, steps);
  g.run.stepRatio = StepRatio(g.selection.f1, g.selection.f2, steps);
  const int32_t silentSteps = steps / 3;
  // Rounded down so that all steps fit. With 114660 values, 20 tone steps and 6 silent ones get
  // 114660 / 52 = 2205 frames each; 1000 and 333 get 43, leaving the buffer's tail unused.
  const int32_t stepFrames = g.bufferValues / (2 * (steps + silentSteps));
  uint32_t leftPhase = 0;  // both channels start at phase 0 whatever the channel mode
  uint32_t rightPhase = 0;
  g.run.leftFrequency = g.selection.f1;
  g.run.rightFrequency = g.selection.f1;
  int32_t w = 0;
  int32_t silentFrames = 0;
  for (int32_t i = 1; i <= steps + silentSteps; ++i) {
    if (i <= silentSteps) {
      std::fill_n(buffer + w, 2 * stepFrames, int16_t{0});
      w += 2 * stepFrames;
      silentFrames = w / 2;
      continue;
    }
    RenderPlayedTone(g, Channel::kLeft, buffer, stepFrames, w, leftPhase, g.run.leftFrequency);
    RenderPlayedTone(g, Channel::kRight, buffer, stepFrames, w, rightPhase, g.run.rightFrequency);
    w += 2 * stepFrames;
    if (g.selection.sweepLinear == 1) {
      g.run.leftFrequency = g.run.leftFrequency + g.run.stepIncrement;
    } else {
      g.run.leftFrequency = g.run.leftFrequency * g.run.stepRatio;
    }
    // The right channel copies the left, so both sweep alike. The advance also follows the last
    // step, so on return both frequencies are one step past the end of the sweep.
    g.run.rightFrequency = g.run.leftFrequency;
  }
  if (g.selection.declick) DeclickSweep(g, buffer, w / 2, silentFrames);
  if (g.selection.trigger) AddTriggerBurst(g, buffer, silentFrames);
  return w / 2;
}

void DeclickSweep(const Generator& g, int16_t* buffer, int32_t frames, int32_t silentFrames) {
  const int32_t c = FadeFrames(g.selection.f2);
  // A fade-out as long as the block would index before its start; in that case the fade-in is left
  // out too.
  if (frames - c <= 0) return;
  for (int32_t k = 0; k < c; ++k) {
    const double w = (std::cos(k * kPi / c) + 1.0) * 0.5;
    const int32_t j = frames - c + k;
    buffer[2 * j] = Weighted(buffer[2 * j], w);
    buffer[2 * j + 1] = Weighted(buffer[2 * j + 1], w);
  }
  // The fade-in walks backwards from the left value of frame silentFrames + d; each weight also
  // takes the right value of the frame before, so the right channel rises one frame earlier.
  const int32_t d = FadeFrames(g.selection.f1);
  // The fade-in must end within the first half of the block. With 57330 frames, 13230 of them
  // silent, it may take 15435 frames, so an f1 below 5 Hz gets none.
  if (2 * (static_cast<int64_t>(silentFrames) + d) > frames) return;
  int32_t v = 2 * (silentFrames + d);
  for (int32_t k = 0; k < d; ++k) {
    const double w = (std::cos(k * kPi / d) + 1.0) * 0.5;
    buffer[v] = Weighted(buffer[v], w);
    buffer[v - 1] = Weighted(buffer[v - 1], w);
    v -= 2;
  }
}

void AddTriggerBurst(const Generator& g, int16_t* buffer, int32_t silentFrames) {
  constexpr int32_t kLead = 661;  // burst start, frames before the tone (441 burst + 220 gap)
  if (silentFrames < kLead) return;
  uint32_t phase = 0;
  // The odd start index puts the burst in the right channel although kLeft is passed. With 14319
  // silent frames it covers frames 13658 to 14098; 441 frames at 2000 Hz are exactly 20 cycles.
  RenderTone(g.triggerTable.get(), Channel::kLeft, buffer, 441, 2 * (silentFrames - kLead) + 1,
             phase, 2000.0L);
}

int32_t PrepareSignal(Generator& g, SampleSink* sink, ManualTuning* manual) {
  if (!g.leftTableValid) BuildLeftTable(g);
  if (!g.rightTableValid) BuildRightTable(g);
  // Done before the speed is looked up, so no mode, not even an unknown one, keeps an earlier
  // run's plan.
  ReleasePlan(g);

  const SpeedTraits* speed = FindSpeed(g.selection.speedMode);
  if (speed == nullptr) return 0;
  int16_t* buffer = g.buffer1.get();
  if (speed->kind == SpeedKind::kLooped) {
    const int32_t frames = speed->render(g, buffer);
    if (sink != nullptr) sink->WriteSamples(buffer, static_cast<std::size_t>(frames) * 2);
    return frames;
  }

  // The ratio and increment divide by n - 1, hence at least 2 here; the plan below may still have
  // a single entry, f1.
  const int32_t n = g.selection.stepCount < 2 ? 2 : g.selection.stepCount;
  // One step must fit one buffer; start limits slow sweeps to 1300 ms, this guards the rest.
  const int32_t bytes = StepBytes(std::clamp(g.selection.stepMillis, 0, kMaxStepMillis));
  const int32_t stepFrames = bytes / 4;
  g.run.stepRatio = StepRatio(g.selection.f1, g.selection.f2, n);
  g.run.inverseStepRatio = 1.0L / g.run.stepRatio;
  g.run.stepIncrement = StepIncrement(g.selection.f1, g.selection.f2, n);
  g.run.leftFrequency = g.selection.f1;
  g.run.rightFrequency = g.selection.f1;

  // Runs after the start frequencies are set, so it can replace them, and before the markers are
  // taken from the left frequency.
  if (speed->manualBars && manual != nullptr) manual->ApplyManualFrequencies(g);

  if (speed->kind == SpeedKind::kPlanned) {
    const int32_t entries = g.selection.stepCount < 1 ? 1 : g.selection.stepCount;
    g.run.stepPlan.resize(static_cast<std::size_t>(entries));
    g.run.stepPlan[0] = g.selection.f1;
    for (std::size_t i = 1; i < g.run.stepPlan.size(); ++i) {
      g.run.stepPlan[i] = g.selection.sweepLinear == 1 ? g.run.stepPlan[i - 1] + g.run.stepIncrement
                                                       : g.run.stepPlan[i - 1] * g.run.stepRatio;
    }
    g.run.leftFrequency = g.run.stepPlan[0];
    g.run.rightFrequency = g.run.stepPlan[0];
    if (sink != nullptr) {
      const auto values = static_cast<std::size_t>(stepFrames) * 2;
      for (const long double hz : g.run.stepPlan) {
        g.run.leftFrequency = hz;
        g.run.rightFrequency = hz;
        // Straight into the sink's memory where it offers some: no copy of the step.
        int16_t* out = sink->Reserve(values);
        // Falls back to buffer1, overwriting it with every step.
        if (out == nullptr) out = buffer;
        RenderPlayedTone(g, Channel::kLeft, out, stepFrames, 0, g.run.leftPhase,
                         g.run.leftFrequency);
        RenderPlayedTone(g, Channel::kRight, out, stepFrames, 0, g.run.rightPhase,
                         g.run.rightFrequency);
        // A refusal only leaves the loop, so the plan is still released and the markers and header
        // lengths are still set.
        if (!sink->WriteSamples(out, values)) break;
      }
      ReleasePlan(g);
    }
  }

  // After an export this is the last step rendered; without a sink it is the start frequency or
  // the manual one.
  g.run.shownMarker = MarkerIndex(g.run.leftFrequency);
  g.run.currentMarker = g.run.shownMarker;
  g.header1.bufferLength = static_cast<uint32_t>(bytes);
  g.header2.bufferLength = static_cast<uint32_t>(bytes);
  return 0;
}

}  // namespace tessimar
