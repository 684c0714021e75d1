#include "synth/SpeedMode.h"

#include "synth/Noise.h"
#include "synth/SampleFormat.h"
#include "synth/SignalBuilder.h"
#include "synth/StepRefill.h"

namespace tessimar {
namespace {

int32_t RenderFastStepped(Generator& g, int16_t* buffer) {
  return RenderFastSweep(g, buffer, kFastSteppedSteps);
}
int32_t RenderFastSmooth(Generator& g, int16_t* buffer) {
  return RenderFastSweep(g, buffer, kFastSmoothSteps);
}

constexpr SpeedTraits Looped(uint8_t code, std::string_view item, std::string_view shortForm,
                             bool frequencies, int32_t frames, BlockRenderer render) {
  SpeedTraits t;
  t.code = code;
  t.item = item;
  t.shortForm = shortForm;
  t.kind = SpeedKind::kLooped;
  t.usesF1 = t.usesF2 = t.fastSweep = frequencies;
  t.passFrames = frames;
  t.render = render;
  return t;
}

constexpr SpeedTraits Stepped(uint8_t code, std::string_view item, std::string_view shortForm,
                              SpeedKind kind, bool usesF2, StepAdvance advance) {
  SpeedTraits t;
  t.code = code;
  t.item = item;
  t.shortForm = shortForm;
  t.kind = kind;
  t.usesF1 = true;
  t.usesF2 = usesF2;
  t.advance = advance;
  return t;
}

constexpr SpeedTraits Restarting(SpeedTraits t) {
  t.restartsAfterEnd = true;
  return t;
}

constexpr SpeedTraits WithManualBars(SpeedTraits t) {
  t.manualBars = true;
  return t;
}

constexpr SpeedTraits kRows[] = {
    Looped(kFastSmooth, "Fast (smooth)", "fast-smooth", true, FastSweepFrames(kFastSmoothSteps),
           RenderFastSmooth),
    Looped(kFastStepped, "Fast (stepped)", "fast-stepped", true,
           FastSweepFrames(kFastSteppedSteps), RenderFastStepped),
    Stepped(kSlow, "Slow", "slow", SpeedKind::kPlanned, true, AdvancePlan),
    Restarting(Stepped(kSlowLoop, "Slow - loop", "slow-loop", SpeedKind::kPlanned, true,
                       AdvancePlan)),
    WithManualBars(
        Stepped(kManual, "Manual", "manual", SpeedKind::kSteady, true, AdvanceManualNudge)),
    Looped(kWhiteNoise, "White noise", "white", false, kBufferFrames, RenderWhiteNoise),
    Looped(kPinkNoise, "Pink noise", "pink", false, kBufferFrames, RenderPinkNoise),
    Looped(kImpulse, "Impulse", "impulse", false, kBufferFrames, RenderImpulses),
    Stepped(kNoSweep, "No sweep", "no-sweep", SpeedKind::kSteady, false, AdvanceNothing),
};

}  // namespace

const std::span<const SpeedTraits> kSpeedModes = kRows;

const SpeedTraits* FindSpeed(uint8_t code) {
  for (const SpeedTraits& t : kSpeedModes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

std::optional<uint8_t> SpeedModeFromItemText(std::string_view text) {
  for (const SpeedTraits& t : kSpeedModes) {
    if (t.item == text) return t.code;
  }
  return std::nullopt;
}

std::optional<uint8_t> SpeedModeFromName(std::string_view text) {
  for (const SpeedTraits& t : kSpeedModes) {
    if (t.item == text || t.shortForm == text) return t.code;
  }
  return std::nullopt;
}

bool IsLoopedMode(uint8_t code) {
  const SpeedTraits* t = FindSpeed(code);
  return t != nullptr && t->kind == SpeedKind::kLooped;
}

bool IsSteppedMode(uint8_t code) {
  const SpeedTraits* t = FindSpeed(code);
  return t != nullptr && t->kind != SpeedKind::kLooped;
}

bool IsSlowMode(uint8_t code) {
  const SpeedTraits* t = FindSpeed(code);
  return t != nullptr && t->kind == SpeedKind::kPlanned;
}

}  // namespace tessimar
