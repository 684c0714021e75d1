// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a `tessimar export` or `tessimar play` command line says, in the program's own terms: the
// command line (src/cli) fills it from its words, the window (File > Save As) from its
// selection, and both turn it into a selection and the start's inputs (SelectionFromOptions.h)
// or back into the words that make the same samples (ReproducingCommand.h).
//
// Every option defaults to what a freshly opened window shows on a first run (nothing stored):
// speech range, log sweep, "Fast (smooth)", sine, in phase, both channels on at -20 dB, de-click
// on, trigger off, 45 s slow sweeps of 180 steps, no markers, phase stepping off (6 degrees every
// 30 s once switched on).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "synth/AddedHarmonic.h"
#include "synth/FrequencyRange.h"
#include "synth/MultitonePlan.h"
#include "synth/SettingsDefaults.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar::command {

struct CommandOptions {
  std::string speedText = "Fast (smooth)";  // --speed as given (item text or short form)
  SpeedMode speedMode = kFastSmooth;        // its code (or --signal's), once finished
  FrequencyRange rangeIndex = static_cast<FrequencyRange>(defaults::kFrequencyRange);  // --range
  // --f1/--f2 as typed, and their whole hertz once finished (the thousandths of a format that
  // allows them go to f1Millis/f2Millis); nullopt: the range's frequency.
  std::optional<std::string> f1Text;
  std::optional<std::string> f2Text;
  std::optional<ParsedFrequency> f1;
  std::optional<ParsedFrequency> f2;
  int32_t f1Millis = 0;
  int32_t f2Millis = 0;
  bool sweepLinear = false;  // --sweep linear; the default is log
  Waveform waveform = Waveform::kSine;
  ChannelMode channels = ChannelMode::kInPhase;
  std::optional<std::string> leftLevelText;   // --left-level as typed: dB below full scale
  std::optional<std::string> rightLevelText;  // --right-level
  std::optional<int32_t> leftLevelOption;     // --left-level in hundredths of a dB, once checked
  std::optional<int32_t> rightLevelOption;    // --right-level
  int32_t leftLevel = defaults::kLeftLevel;   // resolved levels in whole dB (lock applied)
  int32_t rightLevel = defaults::kRightLevel;
  // Resolved levels in hundredths of a dB: 100 x leftLevel in the default format, finer in
  // others.
  int32_t leftLevelHundredths = defaults::kLeftLevel * 100;
  int32_t rightLevelHundredths = defaults::kRightLevel * 100;
  // Output format (synth/SignalFormat.h): --rate, --format, --oscillator, --dither.
  SignalFormat format;
  bool leftOn = defaults::kLeftOn;                    // cleared by --left-off
  bool rightOn = defaults::kRightOn;                  // cleared by --right-off
  int32_t durationSeconds = defaults::kSweepSeconds;  // --duration, clamped to 5..3600
  int32_t durationGiven = defaults::kSweepSeconds;    // --duration as given, before the clamp
  int32_t steps = 180;                                // --steps: step count before the plan check
  bool declick = defaults::kDeclick;                  // --declick / --no-declick
  bool trigger = defaults::kTrigger;                  // --trigger / --no-trigger
  std::optional<uint64_t> seed;                       // --seed: every noise's seed; else their own
  std::optional<double> seconds;             // --seconds: render playing instead of one pass
  bool markers = defaults::kOctaveMarker;    // --markers (playing only)
  bool phaseStepping = false;                // on when --phase-step or --phase-period is given
  int32_t phaseStep = defaults::kPhaseStep;  // --phase-step, degrees 0..180
  int32_t phasePeriod = defaults::kPhaseStepPeriod;  // --phase-period, seconds 5..300
  bool quiet = false;  // -q/--quiet: no progress, frequency lines or warnings (errors still show)
  bool describe = false;  // --describe: cues, loop and the reproducing command in the file

  // Test signals (synth/TwoToneSignal.h, ToneBursts.h).
  std::optional<std::string> signal;      // --signal: a test signal's short form; replaces --speed
  std::optional<std::string> tonesText;   // --tones F1,F2 as typed (pairs only)
  std::optional<std::string> ratioText;   // --ratio R as typed (pairs only)
  std::optional<std::string> burstsText;  // --bursts LIST as typed (bursts only)
  std::array<int32_t, 2> tones = {0, 0};  // resolved: Hz, 0 = the signal's own
  long double ratio = 0.0L;               // resolved: 0 = the signal's own
  std::vector<double> bursts;             // resolved: Hz; empty = the standard six
  // The measurement multitone's options as typed (measurement-multitone only), and resolved.
  std::optional<std::string> spacingText;    // --spacing
  std::optional<std::string> countText;      // --count
  std::optional<std::string> fromText;       // --from
  std::optional<std::string> toText;         // --to
  std::optional<std::string> lengthText;     // --length FRAMES as typed (2^n-frame blocks)
  std::optional<std::string> levelSetsText;  // --level-sets
  MultitonePlan multitone;

  // Levels as RMS and in the bench's units (synth/RmsLevel.h, synth/LevelUnits.h).
  bool levelRms = false;                       // --level-is rms; the default is peak
  std::optional<std::string> calibrationText;  // --calibration as typed
  std::optional<long double> calibration;      // its volts RMS for a 0 dBFS sine, once checked

  // Periodic noise (synth/PeriodicNoise.h).
  std::optional<std::string> bandText;           // --band LO-HI or a band's name as typed
  int64_t noiseFrames = 0;                       // resolved: 0 = the rate's default
  std::array<double, 2> noiseBand = {0.0, 0.0};  // resolved: Hz; 0 = 20 Hz .. 20 kHz

  // The continuous sweeps (synth/SweepSignal.h).
  std::optional<std::string> sweepSecondsText;  // --sweep-seconds S as typed (sweeps only)
  std::optional<std::string> leadInText;        // --lead-in S as typed (sweeps only)
  double sweepSeconds = 10.0;                   // resolved: 0.1 .. 3600
  double leadIn = 0.0;                          // resolved: 0 .. 3600
  std::optional<std::string> inverseFile;       // export --inverse FILE: the inverse filter

  // Tones (synth/HarmonicTone.h, PulseWave.h).
  std::optional<std::string> harmonicsText;  // --harmonics LIST as typed (harmonics only)
  std::optional<std::string> dutyText;       // --duty PERCENT as typed (pulse only)
  std::optional<std::vector<AddedHarmonic>> harmonics;  // resolved: nullopt = the default set
  double duty = 0.0;                                    // resolved: percent, 0 = 50
  // Tone bursts beyond the preset (synth/ToneBursts.h): --cycles, --gap, --window.
  std::optional<std::string> cyclesText;
  std::optional<std::string> gapText;
  std::optional<std::string> windowText;
  double burstCycles = 0.0;               // resolved: 0 = 6.5
  std::optional<double> burstGapSeconds;  // resolved: nullopt = 1 s
  bool burstRectangular = false;          // resolved: --window rect
  // --signal tones: --tones F1,F2[,F3] and --ratio A1,A2[,A3] (or R for two tones).
  std::vector<int32_t> toneList;       // resolved: Hz; empty = 1000, 1500, 2000
  std::vector<double> toneAmplitudes;  // resolved: one per tone; empty = equal

  // Playing only.
  std::string device;  // --device: id or name from `tessimar devices`; empty: the default output
};

}  // namespace tessimar::command
