// SPDX-License-Identifier: GPL-3.0-or-later
#include "command/SelectionOptions.h"

#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/HarmonicTone.h"
#include "synth/Level.h"
#include "synth/PulseWave.h"
#include "synth/SettingsDefaults.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar::command {
namespace {

// The level in hundredths of a dB below full scale whose gain is exactly gain, among the levels
// the format allows (whole dB to -41 in the default format, hundredths to -120 in others);
// nullopt for none.
std::optional<int32_t> LevelHundredthsOfGain(long double gain, const SignalFormat& format) {
  const int32_t step = AllowsFineValues(format) ? 1 : kLevelHundredthsPerDb;
  for (int32_t hundredths = 0; hundredths <= MaxLevelHundredths(format); hundredths += step) {
    if (LevelHundredthsToGain(hundredths) == gain) return hundredths;
  }
  return std::nullopt;
}

// The tones at F1 as the command line takes them, with the same samples: whole hertz (the
// renderer drops a fraction), a pulse at 20 Hz at least (it plays lower F1 there), only the
// harmonics below half the rate (the renderer leaves the others out). False where the command
// line has no such signal (F1 at or above half the rate).
bool ToneOptions(const Selection& s, CommandOptions& o) {
  if (s.speedMode != kHarmonics && s.speedMode != kPulse) return true;
  o.f1Millis = 0;
  const int64_t rate = s.format.sampleRate;
  if (s.speedMode == kPulse) {
    if (s.f1 < kMinPulseHz) o.f1 = ParsedFrequency::Of(kMinPulseHz);
    o.duty = s.dutyPercent;
    return 2 * int64_t{o.f1->hz} < rate;
  }
  if (2 * int64_t{s.f1} >= rate) return false;
  std::vector<AddedHarmonic> kept;
  for (const AddedHarmonic& h : HarmonicList(s)) {
    if (2 * int64_t{h.order} * s.f1 < rate) kept.push_back(h);
  }
  if (s.harmonics || kept != kDefaultHarmonics) o.harmonics = kept;
  return true;
}

}  // namespace

std::optional<CommandOptions> OptionsForSelection(const Selection& s) {
  const SpeedTraits* speed = FindSpeed(s.speedMode);
  if (speed == nullptr || s.speedMode == kWhiteNoise) return std::nullopt;
  CommandOptions o;
  o.speedText = std::string(speed->shortForm);
  o.speedMode = s.speedMode;
  o.rangeIndex = s.rangeIndex;
  // The command line refuses a frequency below 1 Hz whatever the speed; a field the speed does
  // not play (the window's start leaves it unchecked) is named as 1 Hz, which writes the same
  // samples.
  o.f1 = ParsedFrequency::Of(!speed->usesF1 && s.f1 < 1 ? 1 : s.f1);
  o.f2 = ParsedFrequency::Of(!speed->usesF2 && s.f2 < 1 ? 1 : s.f2);
  o.sweepLinear = s.sweepLinear;
  o.waveform = s.waveform;
  o.channels = s.channelMode;
  o.leftOn = s.leftGain != 0.0L;
  o.rightOn = s.rightGain != 0.0L;
  o.format = s.format;
  o.f1Millis = s.f1Millis;
  o.f2Millis = s.f2Millis;
  o.sweepSeconds = s.sweepSeconds;
  o.leadIn = s.leadInSeconds;
  const std::optional<int32_t> left = o.leftOn ? LevelHundredthsOfGain(s.leftGain, s.format)
                                               : defaults::kLeftLevel * kLevelHundredthsPerDb;
  const std::optional<int32_t> right =
      o.rightOn ? LevelHundredthsOfGain(s.rightGain, s.format)
                : (o.leftOn ? left : defaults::kRightLevel * kLevelHundredthsPerDb);
  if (!left || !right) return std::nullopt;
  o.leftLevelHundredths = *left;
  o.rightLevelHundredths = o.channels == ChannelMode::kIndependent ? *right : *left;
  // Whole dB as the default format's options give them; finer levels only round here.
  o.leftLevel = o.leftLevelHundredths / kLevelHundredthsPerDb;
  o.rightLevel = o.rightLevelHundredths / kLevelHundredthsPerDb;
  o.levelRms = s.levelRms;
  if (o.channels != ChannelMode::kIndependent && o.leftOn && o.rightOn && *left != *right) {
    return std::nullopt;
  }
  o.declick = s.declick;
  o.trigger = s.trigger;
  o.steps = s.stepCount;
  if (IsSlowMode(s.speedMode)) {
    // The first whole-second duration whose plan check gives the selection's plan.
    bool found = false;
    for (int32_t d = defaults::kMinSweepSeconds; d <= defaults::kMaxSweepSeconds && !found; ++d) {
      const SlowPlan plan = CheckSlowPlan(s.stepCount, d, true);
      if (plan.stepCount == s.stepCount && plan.stepMillis == s.stepMillis) {
        o.durationSeconds = d;
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  if (!ToneOptions(s, o)) return std::nullopt;
  // The test signals' and noises' own parameters, as the window's parameter dialog set them.
  o.tones = s.tones;
  o.ratio = s.toneRatio;
  o.bursts = s.burstFrequencies;
  o.multitone = s.multitone;
  o.seed = s.noiseSeed;
  o.noiseFrames = s.noiseFrames;
  o.noiseBand = s.noiseBand;
  o.burstCycles = s.burstCycles;
  o.burstGapSeconds = s.burstGapSeconds;
  o.burstRectangular = s.burstRectangular;
  o.toneList = s.toneList;
  o.toneAmplitudes = s.toneAmplitudes;
  return o;
}

}  // namespace tessimar::command
