/*
 * Holds the constant table that turns a speed code into behaviour, and the lookups over it. A code
 * goes to FindSpeed, which returns a row; callers then branch on its kind or call through its
 * pointers, as RefillStepBuffer does with advance after a submit. Looped rows fill render and
 * passFrames, while stepped rows fill advance and leave those two at null and 0, so the kind or
 * the pointer must be checked before a call. Texts go the other way, from item or short form to
 * code. The functions keep no state.
 */
#include "synth/SpeedMode.h"

#include "synth/Multitone.h"
#include "synth/Noise.h"
#include "synth/SampleFormat.h"
#include "synth/SignalBuilder.h"
#include "synth/StepRefill.h"
#include "synth/ToneBursts.h"
#include "synth/TwoToneSignal.h"

namespace tessimar {
namespace {

// BlockRenderer has no step-count parameter, so this wrapper binds one for the shared sweep
// renderer. The row's passFrames must use the same constant, or the stated pass length would not
// describe the rendered block.
int32_t RenderFastStepped(Generator& g, int16_t* buffer) {
  return RenderFastSweep(g, buffer, kFastSteppedSteps);
}
int32_t RenderFastSmooth(Generator& g, int16_t* buffer) {
  return RenderFastSweep(g, buffer, kFastSmoothSteps);
}

// Fields a row leaves out keep SpeedTraits' defaults (false, 0, nullptr).
constexpr SpeedTraits kRows[] = {
    {.code = kFastSmooth,
     .item = "Fast (smooth)",
     .shortForm = "fast-smooth",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .usesF2 = true,
     .fastSweep = true,
     .passFrames = FastSweepFrames(kFastSmoothSteps),
     .render = RenderFastSmooth},
    {.code = kFastStepped,
     .item = "Fast (stepped)",
     .shortForm = "fast-stepped",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .usesF2 = true,
     .fastSweep = true,
     .passFrames = FastSweepFrames(kFastSteppedSteps),
     .render = RenderFastStepped},
    {.code = kSlow,
     .item = "Slow",
     .shortForm = "slow",
     .kind = SpeedKind::kPlanned,
     .usesF1 = true,
     .usesF2 = true,
     .advance = AdvancePlan},
    {.code = kSlowLoop,
     .item = "Slow - loop",
     .shortForm = "slow-loop",
     .kind = SpeedKind::kPlanned,
     .usesF1 = true,
     .usesF2 = true,
     .restartsAfterEnd = true,
     .advance = AdvancePlan},
    {.code = kManual,
     .item = "Manual",
     .shortForm = "manual",
     .kind = SpeedKind::kSteady,
     .usesF1 = true,
     .usesF2 = true,
     .manualBars = true,
     .advance = AdvanceManualNudge},
    {.code = kWhiteNoise,
     .item = "White noise",
     .shortForm = "white",
     .kind = SpeedKind::kLooped,
     .passFrames = kBufferFrames,
     .render = RenderWhiteNoise},
    {.code = kPinkNoise,
     .item = "Pink noise",
     .shortForm = "pink",
     .kind = SpeedKind::kLooped,
     .passFrames = kBufferFrames,
     .render = RenderPinkNoise},
    {.code = kImpulse,
     .item = "Impulse",
     .shortForm = "impulse",
     .kind = SpeedKind::kLooped,
     .passFrames = kBufferFrames,
     .render = RenderImpulses},
    {.code = kNoSweep,
     .item = "No sweep",
     .shortForm = "no-sweep",
     .kind = SpeedKind::kSteady,
     .usesF1 = true,
     .advance = AdvanceNothing},
    {.code = kSmpte,
     .item = "SMPTE intermodulation (60 Hz + 7 kHz, 4:1)",
     .shortForm = "smpte",
     .kind = SpeedKind::kLooped,
     .passFrames = kTwoToneFrames,
     .testSignal = true,
     .render = RenderSmpte},
    {.code = kDin,
     .item = "DIN intermodulation (250 Hz + 8 kHz, 4:1)",
     .shortForm = "din",
     .kind = SpeedKind::kLooped,
     .passFrames = kTwoToneFrames,
     .testSignal = true,
     .render = RenderDin},
    {.code = kCcif,
     .item = "CCIF twin tone (19 kHz + 20 kHz)",
     .shortForm = "ccif",
     .kind = SpeedKind::kLooped,
     .passFrames = kTwoToneFrames,
     .testSignal = true,
     .render = RenderCcif},
    {.code = kMultitone,
     .item = "Multitone (31 tones, 1/3 octave)",
     .shortForm = "multitone",
     .kind = SpeedKind::kLooped,
     .passFrames = kMultitoneFrames,
     .testSignal = true,
     .render = RenderMultitone},
    {.code = kToneBursts,
     .item = "Tone bursts (20 .. 63 Hz)",
     .shortForm = "bursts",
     .kind = SpeedKind::kLooped,
     .passFrames = 316948,  // the standard six: BurstSequenceFrames of a default selection
     .passLength = BurstSequenceFrames,
     .testSignal = true,
     .render = RenderToneBursts},
};

}  // namespace

// A view of static storage, so row pointers handed out by FindSpeed stay valid for the whole run.
const std::span<const SpeedTraits> kSpeedModes = kRows;

// Searches by code because position and code differ: kFastSmooth is code 1 but sits at index 0, so
// indexing the table with a code would pick the wrong row. Codes must be unique, since the first
// match wins.
const SpeedTraits* FindSpeed(uint8_t code) {
  for (const SpeedTraits& t : kSpeedModes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

// Test signals match too; a caller that wants sweep speeds alone has to look at the row's
// testSignal.
std::optional<uint8_t> SpeedModeFromItemText(std::string_view text) {
  for (const SpeedTraits& t : kSpeedModes) {
    if (t.item == text) return t.code;
  }
  return std::nullopt;
}

// Both spellings are compared whole, so "slow" and "Slow" give code 5 while "slow-loop" gives 6.
std::optional<uint8_t> SpeedModeFromName(std::string_view text) {
  for (const SpeedTraits& t : kSpeedModes) {
    if (t.item == text || t.shortForm == text) return t.code;
  }
  return std::nullopt;
}

// passLength takes precedence because a burst list changes the length: a single 50 Hz burst takes
// 5733 + 44100 = 49833 frames, not the row's 316948. A stepped row yields 0.
int32_t LoopedPassFrames(const SpeedTraits& speed, const Selection& s) {
  return speed.passLength != nullptr ? speed.passLength(s) : speed.passFrames;
}

bool IsLoopedMode(uint8_t code) {
  const SpeedTraits* t = FindSpeed(code);
  return t != nullptr && t->kind == SpeedKind::kLooped;
}

// Not the negation of IsLoopedMode: a code without a row is false in both.
bool IsSteppedMode(uint8_t code) {
  const SpeedTraits* t = FindSpeed(code);
  return t != nullptr && t->kind != SpeedKind::kLooped;
}

bool IsSlowMode(uint8_t code) {
  const SpeedTraits* t = FindSpeed(code);
  return t != nullptr && t->kind == SpeedKind::kPlanned;
}

}  // namespace tessimar
