// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording of a looped block read over whole blocks: the two-tone pairs (one second, so tones
// of whole hertz make whole cycles) and the measurement multitone (2^n frames) repeat their
// block without a join, so the spectrum of any whole number of blocks from the steady part holds
// every tone, and every distortion product of them, on an exact bin: no window is needed and
// none of them leaks into another's bin. Bins that are not a whole multiple of the blocks read
// hold noise alone.
//
// The recording must be at the reference's rate on the same clock (a file played and recorded,
// or a device pair that shares a clock); a recording whose clock drifts spreads each tone over
// its neighbouring bins.
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessimar::analyse {

struct PeriodicSpectrum {
  int64_t firstFrame = 0;  // the stretch read
  int64_t blocks = 0;      // whole blocks in it
  int64_t period = 0;      // frames per block
  double rate = 0.0;
  // Bins 0 .. blocks x period / 2 of the stretch, scaled so that |bins[k]| is the amplitude of
  // a sine on bin k (DC: its value).
  std::vector<std::complex<double>> bins;

  // The amplitude of the sine of `cycles` per block.
  double Amplitude(int64_t cycles) const;
  // Its mean square (the Nyquist bin's is its amplitude squared).
  double PowerAt(std::size_t bin) const;
  double Hz(std::size_t bin) const;
};

// Reads the longest whole number of blocks of `period` frames from recorded's steady part
// (ToneAnalysis.h). Empty on success, else why not: the steady part shorter than one block.
std::string ReadWholeBlocks(std::span<const double> recorded, double rate, int64_t period,
                            PeriodicSpectrum& out);

}  // namespace tessimar::analyse
