// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/SpeedMode.h"

#include "synth/CustomTones.h"
#include "synth/DimSignal.h"
#include "synth/FastSweep.h"
#include "synth/Generator.h"
#include "synth/HarmonicSum.h"
#include "synth/HarmonicTone.h"
#include "synth/JitterTest.h"
#include "synth/MeasurementMultitone.h"
#include "synth/Multitone.h"
#include "synth/Noise.h"
#include "synth/PeriodicNoise.h"
#include "synth/PulseWave.h"
#include "synth/SteppedSignal.h"
#include "synth/SweepSignal.h"
#include "synth/ToneBursts.h"
#include "synth/TwoToneSignal.h"

namespace tessimar {
namespace {

// Fields a row leaves out keep SpeedTraits' defaults (false, nullptr).
constexpr SpeedTraits kRows[] = {
    {.code = kFastSmooth,
     .item = "Fast (smooth)",
     .shortForm = "fast-smooth",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .usesF2 = true,
     .fastSweep = true,
     .passFrames = FastSmoothFrames,
     .render = RenderFastSmooth},
    {.code = kFastStepped,
     .item = "Fast (stepped)",
     .shortForm = "fast-stepped",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .usesF2 = true,
     .fastSweep = true,
     .passFrames = FastSteppedFrames,
     .render = RenderFastStepped},
    {.code = kSlow,
     .item = "Slow",
     .shortForm = "slow",
     .kind = SpeedKind::kPlanned,
     .usesF1 = true,
     .usesF2 = true,
     .passFrames = PlanFrames,
     .advance = AdvancePlan},
    {.code = kSlowLoop,
     .item = "Slow - loop",
     .shortForm = "slow-loop",
     .kind = SpeedKind::kPlanned,
     .usesF1 = true,
     .usesF2 = true,
     .restartsAfterEnd = true,
     .passFrames = PlanFrames,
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
     .passFrames = NoiseBlockFrames,
     .render = RenderWhiteNoise},
    {.code = kPinkNoise,
     .item = "Pink noise",
     .shortForm = "pink",
     .kind = SpeedKind::kLooped,
     .passFrames = NoiseBlockFrames,
     .render = RenderPinkNoise,
     .slowToMake = true},
    {.code = kImpulse,
     .item = "Impulse",
     .shortForm = "impulse",
     .kind = SpeedKind::kLooped,
     .passFrames = NoiseBlockFrames,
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
     .testSignal = true,
     .passFrames = TwoToneFrames,
     .render = RenderSmpte},
    {.code = kDin,
     .item = "DIN intermodulation (250 Hz + 8 kHz, 4:1)",
     .shortForm = "din",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = TwoToneFrames,
     .render = RenderDin},
    {.code = kCcif,
     .item = "CCIF twin tone (19 kHz + 20 kHz)",
     .shortForm = "ccif",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = TwoToneFrames,
     .render = RenderCcif},
    {.code = kMultitone,
     .item = "Multitone (31 tones, 1/3 octave)",
     .shortForm = "multitone",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = MultitoneFrames,
     .render = RenderMultitone},
    {.code = kToneBursts,
     .item = "Tone bursts (20 .. 63 Hz)",
     .shortForm = "bursts",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = BurstSequenceFrames,
     .render = RenderToneBursts},
    {.code = kMeasurementMultitone,
     .item = "Measurement multitone (31 tones, product-free)",
     .shortForm = "measurement-multitone",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = MeasurementMultitoneFrames,
     .render = RenderMeasurementMultitone,
     .slowToMake = true},
    {.code = kPeriodicWhite,
     .item = "Periodic white noise (2^n frames)",
     .shortForm = "periodic-white",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = PeriodicNoiseFrames,
     .render = RenderPeriodicNoise,
     .slowToMake = true},
    {.code = kPeriodicPink,
     .item = "Periodic pink noise (2^n frames)",
     .shortForm = "periodic-pink",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = PeriodicNoiseFrames,
     .render = RenderPeriodicNoise,
     .slowToMake = true},
    {.code = kBandPink,
     .item = "Band-limited pink noise (20 Hz .. 20 kHz)",
     .shortForm = "band-pink",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = PeriodicNoiseFrames,
     .render = RenderPeriodicNoise,
     .slowToMake = true},
    {.code = kSyncSweep,
     .item = "Synchronized exponential sweep (F1 .. F2)",
     .shortForm = "sync-sweep",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .usesF2 = true,
     .testSignal = true,
     .passFrames = SyncSweepFrames,
     .render = RenderSyncSweep,
     .rendersParts = true,
     .slowToMake = true},
    {.code = kLinearSweep,
     .item = "Linear sweep (F1 .. F2)",
     .shortForm = "linear-sweep",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .usesF2 = true,
     .testSignal = true,
     .passFrames = LinearSweepFrames,
     .render = RenderLinearSweep,
     .rendersParts = true,
     .slowToMake = true},
    // Tones: harmonics and pulse play at F1, the jitter test and DIM at their own frequencies.
    {.code = kHarmonics,
     .item = "Sine with harmonics (F1, 2nd .. 10th)",
     .shortForm = "harmonics",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .testSignal = true,
     .passFrames = HarmonicSumFrames,
     .render = RenderHarmonicTone},
    {.code = kPulse,
     .item = "Pulse (F1, duty cycle)",
     .shortForm = "pulse",
     .kind = SpeedKind::kLooped,
     .usesF1 = true,
     .testSignal = true,
     .passFrames = HarmonicSumFrames,
     .render = RenderPulseWave,
     .slowToMake = true},
    {.code = kJitterTest,
     .item = "Jitter test (fs/4 + LSB square at fs/192)",
     .shortForm = "jitter",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = JitterTestFrames,
     .render = RenderJitterTest},
    {.code = kDim,
     .item = "DIM intermodulation (3.15 kHz square + 15 kHz, 4:1)",
     .shortForm = "dim",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = HarmonicSumFrames,
     .render = RenderDim},
    {.code = kCustomTones,
     .item = "Two or three tones (1 + 1.5 + 2 kHz)",
     .shortForm = "tones",
     .kind = SpeedKind::kLooped,
     .testSignal = true,
     .passFrames = CustomTonesFrames,
     .render = RenderCustomTones},
};

}  // namespace

// The span is a view of kRows, not a copy: it takes the row count from the array, so a row added
// to the table reaches every lookup below with no count to update. kRows has static storage, so a
// pointer to a row stays good for the whole run.
const std::span<const SpeedTraits> kSpeedModes = kRows;

// Searches the rows in table order and returns the row itself, not a copy. If two rows had the
// same code the first would win and the second could never be reached by code, so codes must stay
// unique. The engine in SignalSource.cpp keeps the pointer for its whole life and calls the row's
// render, passFrames and advance through it.
const SpeedTraits* FindSpeed(SpeedMode code) {
  for (const SpeedTraits& t : kSpeedModes) {
    // The loop variable has to be a reference: the address taken here is that of the table's row,
    // where a copy's address would dangle after the return.
    if (t.code == code) return &t;
  }
  // Callers must expect nullptr for a code without a row. The signal engine then prepares neither
  // block nor steps, and its Render returns 0 frames.
  return nullptr;
}

// Accepts only the full item text, case and spaces included: "Slow - loop" gives kSlowLoop, while
// its short form "slow-loop" gives nothing.
std::optional<SpeedMode> SpeedModeFromItemText(std::string_view text) {
  for (const SpeedTraits& t : kSpeedModes) {
    // The whole text is compared, not a prefix, so "Slow" finds kSlow and cannot stop at "Slow -
    // loop".
    if (t.item == text) return t.code;
  }
  // No default speed is chosen for unknown text; an empty text ends here too, as no row has an
  // empty item.
  return std::nullopt;
}

// Takes either spelling of a row, so "Pink noise" and "pink" both give kPinkNoise. Case still
// counts: "PINK" gives nothing.
std::optional<SpeedMode> SpeedModeFromName(std::string_view text) {
  for (const SpeedTraits& t : kSpeedModes) {
    // Both spellings of a row are tried before the next row. No spelling occurs in two rows, so
    // the order of the table does not affect the result; a new row that reused one would be hidden
    // behind the earlier row.
    if (t.item == text || t.shortForm == text) return t.code;
  }
  return std::nullopt;
}

// A code without a row gives false here and in the two tests below, so a false answer does not by
// itself mean that the speed is stepped.
bool IsLoopedMode(SpeedMode code) {
  const SpeedTraits* t = FindSpeed(code);
  // The null test must come first, since && then skips reading kind through a null pointer.
  return t != nullptr && t->kind == SpeedKind::kLooped;
}

// Covers the planned and the steady rows together: kSlow, kSlowLoop, kManual and kNoSweep.
bool IsSteppedMode(SpeedMode code) {
  const SpeedTraits* t = FindSpeed(code);
  // Tested as "not looped", the same split the engine makes between PrepareBlock and PrepareSteps,
  // so a further kind would count as stepped in both places.
  return t != nullptr && t->kind != SpeedKind::kLooped;
}

// Narrower than IsSteppedMode: true for kSlow and kSlowLoop, whose frequencies come from a plan
// with an end, and false for kManual and kNoSweep, which are steady.
bool IsSlowMode(SpeedMode code) {
  const SpeedTraits* t = FindSpeed(code);
  // Asks for the kind rather than the two codes, so a new planned row is included without a change
  // here.
  return t != nullptr && t->kind == SpeedKind::kPlanned;
}

}  // namespace tessimar
