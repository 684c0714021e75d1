// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The power spectrum of one analysis of a plot: a Hann-windowed FFT (FFTW, single precision) of
// up to two channels of interleaved frames, the louder channel's power per bin, where a
// full-scale sine's bin reads 1. Samples that are not finite count as silence (one would spread
// over every bin). Powers stay powers: the picture reduces them to its pixels first and takes
// one logarithm per pixel.
#include <cstdint>
#include <memory>
#include <vector>

namespace tessimar::view {
struct FloatRealFft;
}

namespace tessimar::plot {

class ColumnSpectrum {
 public:
  // size: frames per analysis, a power of two of at least 64.
  explicit ColumnSpectrum(int32_t size);
  ~ColumnSpectrum();
  ColumnSpectrum(const ColumnSpectrum&) = delete;
  ColumnSpectrum& operator=(const ColumnSpectrum&) = delete;

  // False when FFTW gave no plan or buffers (too little memory).
  bool ok() const;
  int32_t size() const { return size_; }
  int32_t bins() const { return size_ / 2 + 1; }  // 0 .. Nyquist
  // The window's equivalent noise bandwidth in bins (1.5 for Hann): a band's summed power
  // divided by it reads a sine inside the band at its own level.
  double noiseBandwidth() const { return noiseBandwidth_; }

  // Analyses one window of size() frames of which `count` are given, starting at window
  // position `lead` (the rest is silence: a window reaching past the stretch). frames points at
  // the first given frame; each frame is `stride` floats, the two channels analysed at offsets
  // left and right (the same offset for one channel).
  void Analyse(const float* frames, int32_t stride, int32_t left, int32_t right, int32_t lead,
               int32_t count);
  // The last analysis: power per bin, the louder channel's.
  const std::vector<float>& power() const { return power_; }

 private:
  // The windowed channel at offset into the FFT input, transformed. With other >= 0, also
  // whether every sample at offset other equals the channel's or its negation.
  bool Transform(const float* frames, int32_t stride, int32_t offset, int32_t other, int32_t lead,
                 int32_t count);
  int32_t size_ = 0;
  std::unique_ptr<view::FloatRealFft> fft_;
  std::vector<float> window_;
  float powerScale_ = 0.0F;  // (2 / sum of the window)^2: a sine's amplitude squared
  double noiseBandwidth_ = 1.5;
  std::vector<float> power_;
};

}  // namespace tessimar::plot
