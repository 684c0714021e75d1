// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One reading of a recording, whole: what was read (the signal, the recording's channel and
// rate, the files' names as shown) and the figures of that signal's analysis. `tessimar
// analyse` fills it after reading; the report picture (plot/AnalysisReport.h) draws it, in the
// command line's plot module and in the window's Measure view alike. Plain values only: no Qt.
#include <cstdint>
#include <string>

#include "analyse/MultitoneAnalysis.h"
#include "analyse/QuietChannel.h"
#include "analyse/SweepAnalysis.h"
#include "analyse/ToneAnalysis.h"
#include "analyse/TwoToneAnalysis.h"

namespace tessimar::analyse {

// Which of the readings below holds the figures.
enum class AnalysedSignal : uint8_t {
  kSweep,      // sweep and sweepReading
  kTone,       // expectedHz and tone
  kTwoTone,    // twoTone (pairName: "smpte", "din" or "ccif")
  kMultitone,  // multitone
  kNoise,      // noise: nothing played on either channel
  kCrosstalk,  // crosstalk and noise: a steady tone on drivenChannel, nothing on channel
};

struct AnalysisResult {
  AnalysedSignal signal = AnalysedSignal::kTone;
  std::string file;       // the recording, as messages show its name
  std::string reference;  // the described file read against (the recording itself when it is)
  int channel = 1;        // of the recording, from 1
  double rate = 0.0;      // Hz, the recording's and the reference's

  PlayedSweep sweep;
  SweepReading sweepReading;

  double expectedHz = 0.0;  // the tone played
  ToneReading tone;

  std::string pairName;
  TwoToneReading twoTone;

  MultitoneReading multitone;

  NoiseReading noise;
  CrosstalkReading crosstalk;
  int drivenChannel = 0;
  // The RMS voltage the input reads as a full-scale sine (--calibration); 0: none, the noise is
  // given in dBFS only.
  double calibrationVolts = 0.0;
};

}  // namespace tessimar::analyse
