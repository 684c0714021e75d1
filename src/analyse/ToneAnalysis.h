// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of a steady tone read by a sine fit: the frequency, amplitude and phase that fit
// the recording best in the least-squares sense (three-parameter fit at the frequency, refined by
// Gauss-Newton steps on the frequency), the harmonics as the residual's windowed projections at
// whole multiples of that frequency, and the residual's power in the 20 Hz .. 20 kHz band (to
// half the rate where that is lower), weighted by the A curve when asked, as THD+N.
//
// Only the steady part is read: the longest stretch whose 10 ms blocks stay within 20 dB of the
// loudest block, less 20 ms at each end (a fade, a filter settling, the silence of a delay).
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tessimar::analyse {

inline constexpr double kBandLowHz = 20.0;
inline constexpr double kBandHighHz = 20000.0;
inline constexpr int kHarmonicsRead = 10;  // the 2nd .. 10th, those below half the rate

struct ToneHarmonic {
  int order = 0;     // 2 .. 10
  double hz = 0.0;   // order x the fundamental
  double dbc = 0.0;  // level under the fundamental
};

struct ToneReading {
  double hz = 0.0;         // the fundamental's frequency
  double levelDbfs = 0.0;  // its level, a full-scale sine at 0 dBFS
  double rmsDbfs = 0.0;    // the whole recording's stretch read, same scale
  double thdDb = 0.0;      // the harmonics' power over the fundamental's (dB)
  double thdPercent = 0.0;
  double thdnDb = 0.0;  // everything but the fundamental in the band, over it (dB)
  double thdnPercent = 0.0;
  bool aWeighted = false;  // THD+N's residual A-weighted
  int64_t firstFrame = 0;  // the stretch read
  int64_t frames = 0;
  std::vector<ToneHarmonic> harmonics;
};

// The steady part of a recording: the longest stretch whose 10 ms blocks stay within 20 dB of
// the loudest block, less 20 ms at each end. {first frame, frames}; frames 0 when none.
std::pair<int64_t, int64_t> SteadyStretch(std::span<const double> x, double rate);

// recorded: one channel as read (full scale 1); expectedHz the tone played: the fit starts from
// the largest spectral peak within 2 % of it. Empty on success, else one line why no figure can
// be read (too short, no tone near expectedHz, another signal: a residual louder than a tenth of
// the fundamental's power).
std::string AnalyseTone(std::span<const double> recorded, double rate, double expectedHz,
                        bool aWeighting, ToneReading& out);

}  // namespace tessimar::analyse
