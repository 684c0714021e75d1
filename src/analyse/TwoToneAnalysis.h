// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of a two-tone pair (synth/TwoToneSignal.h) read over whole seconds
// (PeriodicSpectrum.h), each tone and product on its exact bin, with the figures each pair's
// standard defines:
//
//   sidebands (SMPTE, DIN): the products of the high tone fh with the low one fl at
//     fh +- n fl, n = 1 .. 4; IMD is their RMS sum (the square root of the sum of their
//     squared amplitudes) over the high tone's amplitude;
//   difference tones (CCIF): the second-order product f2 - f1 and the third-order ones
//     2 f1 - f2 and 2 f2 - f1, over the sum of the two tones' amplitudes: d2 = A(f2 - f1) /
//     (A1 + A2), d3 = (A(2 f1 - f2) + A(2 f2 - f1)) / (A1 + A2), IMD the RMS sum of the three
//     over A1 + A2.
//
// Products at or below 0 Hz or at or above half the rate are left out.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessimar::analyse {

enum class ImdMethod : uint8_t { kSidebands, kDifferenceTones };

struct ImdProduct {
  int order = 0;     // 2: fh +- fl, f2 - f1; 3: fh +- 2 fl, 2 f1 - f2, 2 f2 - f1; ...
  int64_t hz = 0;    // where it lies
  std::string name;  // "fh-2fl", "f2-f1", ...
  double db = 0.0;   // its amplitude over the method's reference (the high tone; A1 + A2)
};

struct TwoToneReading {
  ImdMethod method = ImdMethod::kSidebands;
  int64_t lowHz = 0;
  int64_t highHz = 0;
  double lowDbfs = 0.0;  // each tone's level, a full-scale sine at 0 dBFS
  double highDbfs = 0.0;
  double imdDb = 0.0;  // the method's IMD
  double imdPercent = 0.0;
  double d2Db = 0.0;  // difference tones only: d2 and d3
  double d2Percent = 0.0;
  double d3Db = 0.0;
  double d3Percent = 0.0;
  std::vector<ImdProduct> products;
  int64_t firstFrame = 0;  // the stretch read: whole seconds
  int64_t frames = 0;
};

// recorded: one channel as read (full scale 1); the pair played, in whole hertz, lowHz <
// highHz < rate / 2. Empty on success, else why no figure can be read: too short for one
// second, or not the pair (the two tones less than 10 dB above everything else recorded).
std::string AnalyseTwoTone(std::span<const double> recorded, int32_t rate, int64_t lowHz,
                           int64_t highHz, ImdMethod method, TwoToneReading& out);

}  // namespace tessimar::analyse
