// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A channel the reference plays nothing on: what is there is the device's noise, and, when the
// other channel plays a steady tone, the tone leaking across (crosstalk).
//
// Noise: the RMS level over the recording less 20 ms at each end, in the 20 Hz .. 20 kHz band
// (to half the rate where that is lower), plain and A-weighted (IEC 61672, 0 dB at 1 kHz), in
// dBFS with a full-scale sine at 0 dBFS; digital silence reads as -inf, printed "silent".
// Crosstalk: the driven channel's tone is fitted (ToneAnalysis.h); the quiet channel is fitted at
// that frequency over the same stretch (least squares: cos, sin, offset), and the crosstalk is
// its amplitude against the driven channel's, with the phase between them. The noise is then
// read from what the fit leaves.
#include <optional>
#include <span>
#include <string>

namespace tessimar::analyse {

struct NoiseReading {
  double bandDbfs = 0.0;      // in the band; -inf for digital silence
  double weightedDbfs = 0.0;  // A-weighted
  double peakDbfs = 0.0;      // the largest sample (a full-scale sample at 0 dBFS)
};

struct CrosstalkReading {
  double hz = 0.0;           // the driven tone's frequency
  double drivenDbfs = 0.0;   // its level on the driven channel
  double crosstalkDb = 0.0;  // the quiet channel's tone under the driven one's (dB)
  double degrees = 0.0;      // the quiet channel's phase against the driven one's
};

// quiet at rate: its noise. Never fails (an empty recording reads as silent).
NoiseReading AnalyseNoise(std::span<const double> quiet, double rate);

// driven and quiet (as long) at rate; expectedHz the tone the driven channel plays. Empty on
// success, else AnalyseTone's problem with the driven channel (named as such). noise gets the
// quiet channel's noise without the tone.
std::string AnalyseCrosstalk(std::span<const double> quiet, std::span<const double> driven,
                             double rate, double expectedHz, CrosstalkReading& out,
                             NoiseReading& noise);

}  // namespace tessimar::analyse
