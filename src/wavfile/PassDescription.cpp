/*
 * Works out where the events of one pass begin, as labelled frame positions, and which block
 * repeats, by redoing the signal's frame arithmetic rather than examining samples. Both public
 * functions test the format first: a non-default one is answered from the selection alone, while
 * the default one may run PrepareSignal without a sink and then read g.run. DescribePass takes a
 * looped block's cues from BlockCues and adds the loop, or walks the step plan itself.
 */
#include "wavfile/PassDescription.h"

#include <string>

#include "synth/FormatRender.h"
#include "synth/Generator.h"
#include "synth/Noise.h"
#include "synth/SignalBuilder.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"

namespace tessimar::wavfile {

namespace {

std::vector<Cue> FormatBlockCues(const Selection& s) {
  std::vector<Cue> cues;
  if (s.speedMode == kFastStepped || s.speedMode == kFastSmooth) {
    cues.push_back({0, "block start"});
    for (const FormatMark& step : FormatSweepSteps(s)) {
      cues.push_back({step.frame, FrequencyLabel(step.hz)});
    }
  } else if (s.speedMode == kImpulse) {
    for (int i = 0; i < 2; ++i) {
      cues.push_back({FormatImpulseStart(s, i), "impulse " + std::to_string(i + 1)});
    }
  }
  return cues;
}

SignalDescription DescribeFormatPass(const Selection& s) {
  SignalDescription d;
  if (IsLoopedMode(s.speedMode)) {
    d.cues = FormatBlockCues(s);
    const int64_t frames = FormatPassFrames(s);
    // The end is inclusive, so 1000 frames give 0 to 999; without frames the loop stays unset, as
    // its end would be -1.
    if (frames > 0) d.loop = LoopRange{0, frames - 1};
  } else if (IsSlowMode(s.speedMode) && s.stepCount > 0) {
    const int64_t stepFrames = FormatStepFrames(s);
    int64_t frame = 0;
    for (const long double hz : FormatSlowPlan(s)) {
      d.cues.push_back({frame, FrequencyLabel(hz)});
      frame += stepFrames;
    }
  }
  return d;
}

}  // namespace

std::vector<Cue> BlockCues(Generator& g) {
  if (!IsDefaultFormat(g.selection.format)) return FormatBlockCues(g.selection);
  std::vector<Cue> cues;
  const uint8_t code = g.selection.speedMode;
  if (code == kFastStepped || code == kFastSmooth) {
    cues.push_back({0, "block start"});
    if (code == kFastStepped) {
      PrepareSignal(g, nullptr);  // sets the sweep's ratio and increment
      constexpr int32_t kSteps = kFastSteppedSteps;
      constexpr int32_t kSilentSteps = kSteps / 3;
      // Silent steps are 20 / 3 = 6, so the block splits into 26 equal slots; at 2205 frames each,
      // the first tone starts at 13230.
      const int32_t stepFrames = FastSweepFrames(kSteps) / (kSteps + kSilentSteps);
      long double hz = g.selection.f1;
      for (int32_t i = 0; i < kSteps; ++i) {
        cues.push_back({int64_t{kSilentSteps + i} * stepFrames, FrequencyLabel(hz)});
        // Advanced after the label is made, so the first tone is labelled with f1 itself.
        hz = g.selection.sweepLinear == 1 ? hz + g.run.stepIncrement : hz * g.run.stepRatio;
      }
    }
  } else if (code == kImpulse) {
    int n = 1;
    for (const int32_t frame : kImpulseStartFrames) {
      cues.push_back({frame, "impulse " + std::to_string(n++)});
    }
  }
  return cues;
}

SignalDescription DescribePass(Generator& g) {
  if (!IsDefaultFormat(g.selection.format)) return DescribeFormatPass(g.selection);
  SignalDescription d;
  const SpeedTraits* speed = FindSpeed(g.selection.speedMode);
  if (speed == nullptr) return d;
  if (speed->kind == SpeedKind::kLooped) {
    d.cues = BlockCues(g);
    d.loop = LoopRange{0, int64_t{speed->passFrames} - 1};
  } else if (speed->kind == SpeedKind::kPlanned) {
    PrepareSignal(g, nullptr);  // builds the plan
    // Rounded once per step, then summed: 15 ms gives 661 whole frames, so the cues fall at 0,
    // 661, 1322.
    const int64_t stepFrames = StepBytes(g.selection.stepMillis) / kBytesPerFrame;
    int64_t frame = 0;
    for (const long double hz : g.run.stepPlan) {
      d.cues.push_back({frame, FrequencyLabel(hz)});
      frame += stepFrames;
    }
  }
  return d;
}

}  // namespace tessimar::wavfile
