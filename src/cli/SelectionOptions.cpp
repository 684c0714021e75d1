/*
 * Turns a selection back into command options, or into nullopt where the options cannot express
 * it. Gains and slow-sweep plans are not inverted by formula: candidate levels or durations go
 * through the forward function until one result equals the selection's. The other fields are
 * copied or mapped directly.
 */
#include "cli/SelectionOptions.h"

#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SettingsDefaults.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar::cli {
namespace {

// The level (dB below full scale) whose gain is exactly gain; nullopt for none.
std::optional<int32_t> LevelOfGain(long double gain) {
  for (int32_t level = 0; level <= defaults::kLevelSteps; ++level) {
    // The comparison is exact, so a gain lying between two whole levels is refused, not rounded to
    // the nearer one.
    if (LevelToGain(level) == gain) return level;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CommandOptions> OptionsForSelection(const Selection& s) {
  const SpeedTraits* speed = FindSpeed(s.speedMode);
  if (speed == nullptr || s.speedMode == kWhiteNoise) return std::nullopt;
  CommandOptions o;
  o.speedText = std::string(speed->shortForm);
  o.speedMode = s.speedMode;
  o.rangeIndex = s.rangeIndex;
  o.f1Text = std::to_string(s.f1);
  o.f2Text = std::to_string(s.f2);
  o.sweepMode = s.sweepLinear == 1 ? 0 : 1;
  o.waveform = s.waveform;
  o.channels = s.channelMode;
  o.leftOn = s.leftGain != 0.0L;
  o.rightOn = s.rightGain != 0.0L;
  const std::optional<int32_t> left = o.leftOn ? LevelOfGain(s.leftGain) : defaults::kLeftLevel;
  // A silent channel has no level to search for: the right one borrows the left's, or takes its
  // default when both are silent.
  const std::optional<int32_t> right =
      o.rightOn ? LevelOfGain(s.rightGain) : (o.leftOn ? left : defaults::kRightLevel);
  if (!left || !right) return std::nullopt;
  o.leftLevel = *left;
  o.rightLevel = o.channels == kChannelsIndependent ? *right : *left;
  if (o.channels != kChannelsIndependent && o.leftOn && o.rightOn && *left != *right) {
    return std::nullopt;
  }
  o.declick = s.declick;
  o.trigger = s.trigger;
  o.steps = s.stepCount;
  // Other speeds keep the durationSeconds that CommandOptions starts with.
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
  return o;
}

}  // namespace tessimar::cli
