// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sweep speeds and test signals as one table of traits. Each row says what a speed plays and
// how: its item text and command-line short form, whether it loops one block or streams step
// buffers, which frequency fields and controls it uses, how long one pass is at a selection and
// rate, and the function that renders it in every format. Everything that depends on the speed
// reads this table, so a new signal is one row and one renderer.
//
// The code is what the generator stores (speedMode); the row order is the radio group's display
// order, and the stored SweepSpeed setting is an index into it. Codes are found from item texts,
// never from display positions.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "synth/ChannelMode.h"
#include "synth/Waveform.h"

namespace tessimar {

struct Generator;
struct Selection;
struct BlockJob;

enum class SpeedMode : uint8_t {
  kFastStepped = 0,  // one looped buffer: 20-step fast sweep
  kFastSmooth = 1,   // one looped buffer: 1000-step fast sweep
  kWhiteNoise = 2,   // one looped block of white noise
  kPinkNoise = 3,    // one looped block of pink noise
  kImpulse = 4,      // one looped block of two pulses
  kSlow = 5,         // one plan step per buffer, once
  kSlowLoop = 6,     // as kSlow, restarted one second after the end
  kManual = 7,       // steady tone per channel at the manual bars
  kNoSweep = 8,      // steady tone at f1
  // The test signals (chosen as "Test signal", not in the sweep-speed group), each one looped
  // block.
  kSmpte = 9,        // 60 Hz + 7 kHz, 4:1 (TwoToneSignal.h)
  kDin = 10,         // 250 Hz + 8 kHz, 4:1
  kCcif = 11,        // 19 kHz + 20 kHz, 1:1
  kMultitone = 12,   // 31 tones at 1/3-octave centres (Multitone.h)
  kToneBursts = 13,  // Hann bursts of 6.5 cycles, 1 s apart (ToneBursts.h)
  // Tones free of products on the bins of 2^n frames (MeasurementMultitone.h).
  kMeasurementMultitone = 30,
  // Periodic noise of 2^n frames (PeriodicNoise.h).
  kPeriodicWhite = 16,  // flat magnitude on every bin
  kPeriodicPink = 17,   // 1/f power on every bin
  kBandPink = 18,       // 1/f power on the bins of a band, crest factor bounded
  // The continuous sweeps, F1 to F2 (SweepSignal.h).
  kSyncSweep = 14,    // synchronized exponential sweep
  kLinearSweep = 15,  // linear sweep
  // Tones for checking analysers and amplifiers.
  kHarmonics = 20,    // sine at F1 with added harmonics (HarmonicTone.h)
  kPulse = 21,        // band-limited pulse at F1 with a duty cycle (PulseWave.h)
  kJitterTest = 22,   // fs/4 tone + 1 LSB square at fs/192 (JitterTest.h)
  kDim = 23,          // 3150 Hz band-limited square + 15 kHz sine (DimSignal.h)
  kCustomTones = 24,  // two or three tones, the triple tone by default (CustomTones.h)
};
// The codes are used by their names throughout the program: kSlow, kManual, ...
using enum SpeedMode;

enum class SpeedKind : uint8_t {
  kLooped,   // one block, submitted once and repeated on the device until stopped
  kPlanned,  // the step plan streamed one step per buffer; the run ends after the last step
  kSteady,   // one frequency per channel streamed in step buffers until stopped
};

// Fills a looped block of any format (BlockRender.h).
using BlockRenderer = void (*)(const BlockJob& job);
// Moves the frequency on after a step has been made (SteppedSignal.h).
using StepAdvance = void (*)(Generator& g);
// Frames of one pass at a selection and rate: a looped block's, or a plan's steps.
using PassLength = int64_t (*)(const Selection& s, int32_t rate);

struct SpeedTraits {
  SpeedMode code = kFastStepped;
  std::string_view item;       // radio-group item text, exact and case-sensitive
  std::string_view shortForm;  // the command line's word for it, typed without quotes
  SpeedKind kind = SpeedKind::kLooped;
  bool usesF1 = false;            // F1 is shown and checked at start
  bool usesF2 = false;            // F2 is shown and checked at start
  bool fastSweep = false;         // de-click fades and the trigger burst apply
  bool manualBars = false;        // the manual bars tune the channels; Page Up/Down nudge
  bool restartsAfterEnd = false;  // the plan starts again one second after its end
  // A test signal: offered as a "Test signal" (the window's menu, --signal) rather than in the
  // sweep-speed group (the window's radio group, --speed, the stored SweepSpeed index).
  bool testSignal = false;
  // Frames of one pass (the block, or every step of the plan); nullptr for a steady tone, which
  // has no pass.
  PassLength passFrames = nullptr;
  BlockRenderer render = nullptr;  // looped speeds
  StepAdvance advance = nullptr;   // stepped speeds
  // The renderer makes any part of its pass on its own (BlockRender::from), so a pass too long
  // to hold (a sweep of minutes) is made piece by piece as it is pulled instead of held whole.
  bool rendersParts = false;
  // Its block may take more than a tenth of a second to make (a design, a transform, millions
  // of frames), so a window makes it off its own thread (output/OutputRun.h).
  bool slowToMake = false;
};

// The rows in display order: the sweep speeds first, then the test signals.
extern const std::span<const SpeedTraits> kSpeedModes;

// The row of a code; nullptr for a code no row has (such a code plays nothing).
const SpeedTraits* FindSpeed(SpeedMode code);

// Exact, case-sensitive match of a whole item text; nullopt when no item matches.
std::optional<SpeedMode> SpeedModeFromItemText(std::string_view text);
// The item text or the short form; nullopt when neither matches.
std::optional<SpeedMode> SpeedModeFromName(std::string_view text);

bool IsLoopedMode(SpeedMode code);
bool IsSteppedMode(SpeedMode code);  // planned or steady
bool IsSlowMode(SpeedMode code);     // planned: a step plan, its check, markers and duration

}  // namespace tessimar
