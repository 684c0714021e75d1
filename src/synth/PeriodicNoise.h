// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Periodic noise: one block of 2^n frames made in the frequency domain, so that it loops without
// a join and an FFT of that length sees exactly the spectrum asked for. Three rows:
//
//   periodic white  every bin 1 .. N/2 - 1 at the same magnitude, phases uniform at random
//   periodic pink   the same bins at magnitude 1 / sqrt(k): power falls as 1/f, -3.010 dB per
//                   octave, every octave band carrying the same power
//   band pink       pink on the bins from the band's low edge to its high edge (both included),
//                   nothing outside; its crest factor brought down by rounds of clipping and
//                   giving back the magnitudes (the phases the clipping left kept), until it is
//                   at most kBandPinkCrestTarget, and never above kBandPinkCrestBoundDb
//
// No DC, no Nyquist bin. The phases come from the seed (--seed; kDefaultNoiseSeed without one),
// drawn for bin 1 upwards, so the same seed makes the same block at any rate and encoding.
//
// Level: the channel's level sets the block's RMS with the AES convention, a full-scale sine
// being 0 dB: at a level of L dB below full scale the RMS is 10^(-L/20) / sqrt(2) of full scale
// (-20 dB gives an RMS of 0.0707). A level whose peak would pass full scale is refused at start
// (NoiseLevelProblem), never clipped.
//
// Channels: in phase both channels carry the block, in "180 degrees" the right one its negation,
// in "90 degrees" the right one the block with every bin a quarter cycle ahead (same magnitudes;
// band pink's rounds bring both channels' crest down together),
// and in "Independent" the right channel has phases of its own (drawn after the left's), so the
// two are uncorrelated.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "synth/BlockRender.h"

namespace tessimar {

struct Selection;

inline constexpr uint64_t kDefaultNoiseSeed = 0;
inline constexpr int64_t kMinNoiseFrames = int64_t{1} << 10;
inline constexpr int64_t kMaxNoiseFrames = int64_t{1} << 20;
inline constexpr double kBandPinkCrestTarget = 3.548;  // 11 dB: the rounds stop below it
inline constexpr double kBandPinkCrestBoundDb = 12.0;  // the crest never passes this

// The named bands of band pink; the first is the default.
struct NoiseBand {
  std::string_view name;
  double lowHz;
  double highHz;
};
inline constexpr std::array<NoiseBand, 3> kNoiseBands = {NoiseBand{"full", 20.0, 20000.0},
                                                         NoiseBand{"speaker", 500.0, 2000.0},
                                                         NoiseBand{"subwoofer", 20.0, 80.0}};

// Frames of the block at the rate when no length is given: 65536 at 44.1 and 48 kHz, doubled
// for each doubling of the rate above (131072 at 88.2 and 96 kHz, 262144 at 192 kHz).
int64_t DefaultNoiseFrames(int32_t rate);
// The selection's length, or the default.
int64_t PeriodicNoiseFrames(const Selection& s, int32_t rate);
// The band pink's edges in Hz: the selection's, or the default band.
std::array<double, 2> NoiseBandOf(const Selection& s);
// Bins of an N-frame block at the rate that lie in the band (lowHz <= k rate / N <= highHz,
// 0 < k < N/2).
int64_t BinsInBand(int32_t rate, int64_t frames, double lowHz, double highHz);

// Both channels' blocks at RMS 1 (of the values, not AES), and each one's largest |value|.
struct PeriodicNoiseBlock {
  std::vector<double> left;
  std::vector<double> right;
  double leftPeak = 0.0;
  double rightPeak = 0.0;
};
// The block of a periodic-noise row at the rate; the last one made is kept and handed out again.
std::shared_ptr<const PeriodicNoiseBlock> PeriodicNoise(const Selection& s, int32_t rate);

bool IsPeriodicNoise(SpeedMode code);
// Empty when the levels fit; else the refusal, starting with kNoiseLevelProblemStart.
std::string NoiseLevelProblem(const Selection& s);
inline constexpr std::string_view kNoiseLevelProblemStart = "The level is too high";

// The window's caption: "65536 frames, seed 0", "500 .. 2000 Hz, 65536 frames, seed 0".
std::string PeriodicNoiseCaption(const Selection& s);

// The rows' renderer (the row's code says which noise); PeriodicNoiseFrames is their pass.
void RenderPeriodicNoise(const BlockJob& job);

}  // namespace tessimar
