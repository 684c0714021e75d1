// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The measurement multitone's design: which tones, on which bins of a 2^n-frame block, in which
// phases. What an analyser needs of it: every tone on an exact bin of a block whose length is a
// power of two at every rate, and no distortion product of two tones on a tone's bin, so that
// the bins between the tones show the device's harmonics and intermodulation alone.
//
// Nominal centres: third-octave 1000 x 10^(k/10) Hz, octave 1000 x 10^(3k/10), decade:N
// 1000 x 10^(k/N) (the base-ten series, nominally 20, 25, 31.5, ... Hz), every centre from
// `from` to `to` (2 % either side, for the series' rounding); linear: count tones evenly from
// `from` to `to`.
//
// Bins: the tones are taken lowest first. Each goes to the odd bin nearest its centre that keeps
// the set free: odd bins make every second-order product (2a, a + b, a - b) even, so none of
// them can land on a tone; each candidate is then checked against every third-order product
// (3a, 2a + b, |2a - b|) of it and the tones already placed, both ways, and skipped when one of
// them is a tone's bin. A tone stays within its own band (half a step of the spacing either
// side of its centre) and above the tone below; when no bin there keeps the set free the plan is
// refused. Products of three different tones (a + b - c) are not avoided.
//
// Phases: from Newman's rule, phi_k = pi (k - 1)^2 / K, the largest |sum| is lowered by 30
// steps of gradient descent on the sum of |x|^p over the block (p rising from 8 to 64, each
// phase moved by at most 0.1 rad per step), keeping the set of the lowest peak met; the sums are
// made with a radix-2 FFT on a grid of at least four samples per cycle of the highest tone (at
// most the block). This is deterministic: the same plan at the same rate gives the same phases.
// The default 31 tones measure a crest factor of 9.71 dB at 44.1 kHz, 9.83 at 48, 10.01 at 96
// and 10.25 at 192 kHz (Newman's phases: 11.65 and 11.75 dB at 44.1 and 48 kHz); the design
// takes about 0.3 s at 44.1 kHz, so the last one made is kept for the next render.
#include <cstdint>
#include <string>
#include <vector>

namespace tessimar {

enum class ToneSpacing : uint8_t { kThirdOctave, kOctave, kPerDecade, kLinear };

// What the channel's level sets.
enum class MultitoneLevel : uint8_t {
  kPeak,  // the block's largest sample (the default: never clips)
  kTone,  // each tone's peak; a tone at 0 dB is a full-scale sine (0 dBFS RMS, AES)
  kRms,   // the sum's RMS, 0 dB the RMS of a full-scale sine (AES: -3.01 dB of full scale)
};

struct MultitonePlan {
  ToneSpacing spacing = ToneSpacing::kThirdOctave;
  int32_t perDecade = 10;  // decade:N
  int32_t count = 31;      // linear: tones from `from` to `to`
  double fromHz = 20.0;
  double toHz = 20000.0;
  int64_t length = 0;  // frames, a power of two; 0: the rate's own (MultitoneDefaultLength)
  MultitoneLevel level = MultitoneLevel::kPeak;

  bool operator==(const MultitonePlan&) const = default;
};

inline constexpr int32_t kMaxMultitoneTones = 200;
inline constexpr int64_t kMinMultitoneLength = 4096;
inline constexpr int64_t kMaxMultitoneLength = 1048576;

// 65536 frames at 44.1 and 48 kHz, 131072 at 88.2 and 96 kHz, 262144 at 176.4 and 192 kHz.
int64_t MultitoneDefaultLength(int32_t rate);
// The plan's block length at the rate.
int64_t MultitoneLength(const MultitonePlan& plan, int32_t rate);
// Nominal centres in Hz, lowest first.
std::vector<double> MultitoneCentres(const MultitonePlan& plan);

struct MultitoneDesign {
  int64_t frames = 0;
  std::vector<int32_t> bins;   // cycles per block, lowest first
  std::vector<double> phases;  // radians: tone k is cos(2 pi bins[k] j / frames + phases[k])
  std::string error;           // why no design was made; empty when made
};

// The bins of the plan at the rate; error says why none were found.
MultitoneDesign PlaceMultitoneBins(const MultitonePlan& plan, int32_t rate);
// Bins and phases.
MultitoneDesign DesignMultitone(const MultitonePlan& plan, int32_t rate);
// True when no 2a, 3a, a + b, |a - b|, 2a + b or |2a - b| of two bins of the set is in the set.
bool ProductFree(const std::vector<int32_t>& bins);
// The largest |sum| over the block's frames of the design's tones at unit amplitude.
double MultitonePeak(const MultitoneDesign& design);

}  // namespace tessimar
