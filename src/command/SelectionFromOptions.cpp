// SPDX-License-Identifier: GPL-3.0-or-later
#include "command/SelectionFromOptions.h"

#include <algorithm>

#include "synth/FineValue.h"
#include "synth/ManualFrequency.h"
#include "synth/NoiseSource.h"

namespace tessimar::command {
namespace {

// Translates finished options into the engine's structures: the selection, the start's inputs, the
// source options and a ready generator. SelectionFor holds the range's own frequencies, while
// StartInputsFor puts --f1 and --f2 over them, so both views start from RangeFrequencies.
// SetUpGenerator ties selection and manual bars together and must store the selection before it
// reads f1 from it.
void RangeFrequencies(FrequencyRange range, int32_t& f1, int32_t& f2) {
  if (range == FrequencyRange::kCustom) {
    f1 = defaults::kUserF1;
    f2 = defaults::kUserF2;
  } else if (range == FrequencyRange::kNone) {
    f1 = kNoRangeF1;
    f2 = kNoRangeF2;
  } else {
    // Custom and kNone are dealt with above because only the remaining ranges may index this
    // table.
    const FrequencyRangeItem& item = kFrequencyRanges[static_cast<std::size_t>(range)];
    f1 = item.f1;
    f2 = item.f2;
  }
}

}  // namespace

Selection SelectionFor(const CommandOptions& o) {
  Selection s;
  s.userF1 = defaults::kUserF1;
  s.userF2 = defaults::kUserF2;
  s.rangeIndex = o.rangeIndex;
  // The whole hertz of --f1 and --f2 are not applied here; only their thousandths reach the
  // selection, further down.
  RangeFrequencies(o.rangeIndex, s.f1, s.f2);
  s.sweepLinear = o.sweepLinear;
  s.channelMode = o.channels;
  s.waveform = o.waveform;
  // A channel switched off is a gain of exactly zero, whatever its level says.
  s.leftGain = o.leftOn ? LevelHundredthsToGain(o.leftLevelHundredths) : 0.0L;
  s.rightGain = o.rightOn ? LevelHundredthsToGain(o.rightLevelHundredths) : 0.0L;
  s.format = o.format;
  s.declick = o.declick;
  s.trigger = o.trigger;
  // Off here even with --markers, which travels in StartInputs instead.
  s.markersEnabled = false;
  s.speedMode = o.speedMode;
  s.stepCount = o.steps;
  s.f1Millis = o.f1Millis;
  s.f2Millis = o.f2Millis;
  s.levelRms = o.levelRms;
  CopySignalParameters(o, s);
  return s;
}

// Each new signal parameter needs a line here, or it reaches neither SelectionFor's result nor a
// selection filled by this call alone.
void CopySignalParameters(const CommandOptions& o, Selection& s) {
  s.tones = o.tones;
  s.toneRatio = o.ratio;
  s.burstFrequencies = o.bursts;
  s.multitone = o.multitone;
  s.noiseSeed = o.seed;
  s.noiseFrames = o.noiseFrames;
  s.noiseBand = o.noiseBand;
  s.sweepSeconds = o.sweepSeconds;
  s.leadInSeconds = o.leadIn;
  s.harmonics = o.harmonics;
  s.dutyPercent = o.duty;
  s.burstCycles = o.burstCycles;
  s.burstGapSeconds = o.burstGapSeconds;
  s.burstRectangular = o.burstRectangular;
  s.toneList = o.toneList;
  s.toneAmplitudes = o.toneAmplitudes;
}

StartInputs StartInputsFor(const CommandOptions& o) {
  int32_t f1 = 0;
  int32_t f2 = 0;
  RangeFrequencies(o.rangeIndex, f1, f2);
  StartInputs in;
  // The range's frequency is only the fallback, and each of the two is replaced independently.
  in.f1 = o.f1.value_or(ParsedFrequency::Of(f1));
  in.f2 = o.f2.value_or(ParsedFrequency::Of(f2));
  in.durationSeconds = o.durationSeconds;
  in.markers = o.markers;
  in.stepWarningShown = false;
  return in;
}

PhaseStepping PhaseSteppingFor(const CommandOptions& o) {
  return PhaseStepping{
      .enabled = o.phaseStepping, .degrees = o.phaseStep, .periodSeconds = o.phasePeriod};
}

SourceOptions FileSourceOptionsFor(const CommandOptions& options) {
  SourceOptions sourceOptions;
  // Tests whether --seconds was given, not its value.
  sourceOptions.onePass = !options.seconds;
  sourceOptions.pauseInStream = true;
  sourceOptions.phaseStepping = PhaseSteppingFor(options);
  return sourceOptions;
}

int64_t FileFramesFor(const CommandOptions& options, int32_t sampleRate,
                      const SignalSource& source) {
  int64_t frames = options.seconds ? FramesAtRate(sampleRate, *options.seconds) : source.endFrame();
  // A negative endFrame sets no limit. With 480000 frames asked for and a source ending at 300000,
  // the result is 300000; without --seconds the source's end is returned as it is.
  if (source.endFrame() >= 0) frames = std::min(frames, source.endFrame());
  return frames;
}

void SetUpManualBars(const CommandOptions& o, ManualBars& bars) {
  // Choosing a sweep speed puts both manual bars at Max, which stands for f1; "Manual" first
  // gives them the range 1..stepCount.
  if (o.speedMode == kManual) {
    bars.SetUp(o.steps);
  } else {
    bars.left.position = bars.left.max;
    bars.right.position = bars.right.max;
  }
}

void SetUpGenerator(const CommandOptions& o, Generator& g, ManualBars& bars) {
  g.selection = SelectionFor(o);
  // The selection was just replaced, so tables built for the previous one must not be reused.
  g.leftTableValid = false;
  g.rightTableValid = false;
  SetUpManualBars(o, bars);
  // This is the range's f1; an --f1 from the command line comes only with the start's inputs.
  g.run.leftFrequency = g.run.rightFrequency = g.selection.f1;
  g.run.nudgeDirection = 2;
  // Seeds state outside g, so it affects more than this generator; without --seed that state is
  // left alone.
  if (o.seed) SeedProgramNoise(*o.seed);
}

}  // namespace tessimar::command
