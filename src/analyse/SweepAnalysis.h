// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of the synchronized sweep (synth/SweepSignal.h) read by deconvolution: the
// recording convolved with the sweep's inverse filter is the device's impulse response, the
// linear one at the sweep's delay and the k-th harmonic's L ln k earlier (L the sweep's seconds
// per e-fold of frequency), each cut out with its own window.
//
// The deconvolution is equalised to a smooth band (Deconvolution.h); every reading is the ratio
// of the recording's windowed spectrum to the band kernel's, windowed alike around the pass's
// impulse, so the integer delay drops out of the phase. The delay is where the recording's
// impulse stands, found in the recording itself: the largest magnitude of the deconvolution, to
// a fraction of a frame by a parabola through the three frames around it.
//
// The linear window reaches 0.45 L ln 2 ahead of the impulse (at most 0.5 s; the 2nd harmonic's
// impulse lies L ln 2 ahead) and 0.5 s behind it. Its length sets the resolution at the lowest
// frequencies: a 5 s sweep over 20 Hz .. 20 kHz reads a 100 Hz highpass within 0.01 dB down to
// 20 Hz, a 3 s one within 0.03 to 0.07 dB there. Harmonics are read from 2 F1 on, each up to
// where it passes F2 or 0.45 x the rate.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "synth/SweepSignal.h"

namespace tessimar::analyse {

// What was played on the channel analysed.
struct PlayedSweep {
  SweepShape shape;           // an exponential sweep with L > 0, f1 < f2
  double peak = 1.0;          // the sweep's peak as the recording reads full scale (< 0: inverted)
  bool quarterAhead = false;  // a quarter cycle ahead ("90 degrees" on the right)
};

struct ResponsePoint {
  double hz = 0.0;
  double db = 0.0;       // gain of the device, output over input
  double degrees = 0.0;  // phase, the whole frames of the delay taken out (-180 .. 180)
};

struct HarmonicPoint {
  double hz = 0.0;   // the frequency played (the harmonic lies at k times it)
  double dbc = 0.0;  // the harmonic's level under the fundamental's at the output
};

// The impulse stands out of the rest of the deconvolution by at least this much (dB); noise or
// another signal deconvolved gives 10 to 25 dB, a sweep recording 60 dB and more.
inline constexpr double kMinImpulseProminenceDb = 40.0;

struct SweepReading {
  int64_t delayFrames = 0;    // whole frames from the pass's first frame to the recording's
  double delayFine = 0.0;     // the same with the fraction
  double prominenceDb = 0.0;  // impulse peak over the RMS of the deconvolution outside it
  double gainAt1kDb = 0.0;    // the response at 1 kHz (at F1 when 1 kHz lies outside)
  std::vector<ResponsePoint> response;                  // 1/24 octave from F1 to F2
  std::array<std::vector<HarmonicPoint>, 4> harmonics;  // the 2nd .. 5th, 1/12 octave
  std::vector<double> impulse;  // the linear impulse response (1: a wire), from impulseFirst
  int64_t impulseFirst = 0;     // frame of impulse[0] relative to the peak (negative)
};

// The 2nd .. 5th harmonic read.
inline constexpr int kFirstHarmonic = 2;
inline constexpr int kLastHarmonic = 5;

// recorded: the channel as read (full scale 1), at the sweep's rate. Empty on success, else one
// line saying why no figure can be read (the recording too short for the pass, no impulse
// standing out: another signal or another sweep, the sweep's start or end not recorded).
std::string AnalyseSweep(std::span<const double> recorded, const PlayedSweep& played,
                         SweepReading& out);

}  // namespace tessimar::analyse
