// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrum of stereo frames: a Hann-windowed FFT (FFTW, single precision) of each channel,
// the louder channel's power per bin, in dBFS where a full-scale sine reads 0 dB. Keeps an
// average over the last analyses (exponential, for noise), a peak hold of that average, and
// offers the average in 1/3-octave bands (for pink noise, which reads flat there).
#include <cstdint>
#include <memory>
#include <vector>

namespace tessimar::view {

struct FloatRealFft;

class SpectrumAnalyser {
 public:
  // size: frames per analysis, rounded up to a power of two (at least 64). sampleRate in Hz.
  SpectrumAnalyser(int32_t size, int32_t sampleRate);
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  // The size for a sample rate: the power of two at or below 0.2 s of frames (8192 at
  // 44100 Hz, 5.4 Hz a bin; 32768 at 192000 Hz).
  static int32_t SizeFor(int32_t sampleRate);

  // Analyses size() interleaved stereo frames and folds them into the average and peak hold.
  void Analyse(const float* interleaved);

  // Analyses averaged: 1 shows each analysis alone, n > 1 weighs the newest by 1/n
  // (exponential), 0 is the plain mean of every analysis since Reset (the plot's average).
  void SetAveraging(int32_t analyses) { averaging_ = analyses < 0 ? 0 : analyses; }
  void Reset();          // forgets the average, the peak hold and the count
  void ResetPeakHold();  // the peak hold starts again from the present average

  int32_t size() const { return size_; }
  int32_t sampleRate() const { return sampleRate_; }
  int32_t bins() const { return size_ / 2 + 1; }  // 0 .. Nyquist
  double binHz() const { return static_cast<double>(sampleRate_) / size_; }
  int64_t analyses() const { return count_; }

  // dBFS per bin (-200 for silence): the averaged level and its peak hold, converted when
  // first asked for after an analysis.
  const std::vector<float>& levelDb() const;
  const std::vector<float>& peakDb() const;
  // The same as power (a full-scale sine's bin reads 1): what a caller that shows fewer points
  // than bins reduces before converting the few it keeps (ToDb).
  const std::vector<double>& power() const { return power_; }
  const std::vector<double>& peakPower() const { return peakPower_; }
  static float ToDb(double power);
  // The loudest bin of the average above 0 Hz; 0 before any analysis.
  int32_t PeakBin() const;

  struct Band {
    double centreHz = 0.0;    // 1000 * 2^(k/3)
    double lowHz = 0.0;       // centre / 2^(1/6)
    double highHz = 0.0;      // centre * 2^(1/6)
    float levelDb = -200.0F;  // power of the bins inside, a full-scale sine alone reads 0
  };
  // The 1/3-octave bands whose centres lie from 20 Hz to Nyquist, of the average.
  std::vector<Band> ThirdOctaveBands() const;

 private:
  // The windowed frames of channel (0 left, 1 right) into the FFT, transformed.
  void Transform(const float* interleaved, int32_t channel);
  // The same for the left channel; true when every right frame is the left one or its
  // inversion, as found on the way.
  bool TransformLeft(const float* interleaved);
  int32_t size_ = 0;
  int32_t sampleRate_ = 0;
  int32_t averaging_ = 1;
  int64_t count_ = 0;
  std::unique_ptr<FloatRealFft> fft_;
  std::vector<float> window_;
  double powerScale_ = 0.0;         // (2 / sum of the window)^2: a sine's amplitude squared
  double noiseBandwidth_ = 1.5;     // of the window, in bins
  std::vector<double> power_;       // averaged power per bin
  std::vector<double> peakPower_;   // its highest since Reset or ResetPeakHold
  std::vector<float> leftSquares_;  // this analysis: the left channel's squared magnitudes
  mutable std::vector<float> levelDb_;
  mutable std::vector<float> peakDb_;
  mutable bool dbStale_ = false;  // the dB vectors lag power_ and peakPower_
};

}  // namespace tessimar::view
