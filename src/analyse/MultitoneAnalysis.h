// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of the measurement multitone (synth/MultitonePlan.h) read over whole blocks of its
// 2^n frames (PeriodicSpectrum.h): each tone on its own bin, the device's harmonics,
// intermodulation and noise in the bins between them.
//
//   response: each tone's amplitude over the one played, in dB;
//   distortion and noise: the power of every bin that is not a tone's (DC left out) over the
//     power of all the tones together, in 20 Hz .. 20 kHz (to half the rate where that is
//     lower) as the total, and in each tone's band: from the geometric mean of it and the tone
//     below to that of it and the tone above (the lowest and highest bands as wide again on
//     their outer side, the last at most to half the rate), lower edge included. The bands'
//     powers add up to the power between the tones over the whole span.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessimar::analyse {

struct MultitoneTone {
  double hz = 0.0;
  double playedDbfs = 0.0;  // amplitude played, a full-scale sine at 0 dBFS
  double dbfs = 0.0;        // amplitude recorded
  double db = 0.0;          // recorded over played
  double bandLowHz = 0.0;   // its band
  double bandHighHz = 0.0;
  double betweenDb = 0.0;  // the band's power between the tones over all tones' power
};

struct MultitoneReading {
  std::vector<MultitoneTone> tones;
  double betweenDb = 0.0;  // all non-tone bins in 20 Hz .. 20 kHz over all tones' power
  double betweenPercent = 0.0;
  int64_t firstFrame = 0;
  int64_t blocks = 0;
  int64_t blockFrames = 0;
};

// recorded: one channel as read (full scale 1); bins the tones' cycles per block of
// blockFrames, lowest first; played each tone's amplitude as the recording reads full scale.
// Empty on success, else why no figure can be read: shorter than one block, or not the
// reference's multitone (its tones less than 10 dB above the rest of what was recorded).
std::string AnalyseMultitone(std::span<const double> recorded, int32_t rate,
                             std::span<const int32_t> bins, int64_t blockFrames,
                             std::span<const double> played, MultitoneReading& out);

}  // namespace tessimar::analyse
