// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/SpectrumAnalyser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "view/FloatRealFft.h"
#include "view/HannWindow.h"

namespace tessimar::view {
namespace {

constexpr float kSilenceDb = -200.0F;

}  // namespace

SpectrumAnalyser::SpectrumAnalyser(int32_t size, int32_t sampleRate)
    : size_(static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(std::max(size, 64))))),
      sampleRate_(sampleRate),
      fft_(std::make_unique<FloatRealFft>(size_)),
      window_(static_cast<std::size_t>(size_)),
      power_(static_cast<std::size_t>(bins()), 0.0),
      peakPower_(static_cast<std::size_t>(bins()), 0.0),
      leftSquares_(static_cast<std::size_t>(bins()), 0.0F),
      levelDb_(static_cast<std::size_t>(bins()), kSilenceDb),
      peakDb_(static_cast<std::size_t>(bins()), kSilenceDb) {
  const HannScales hann = FillHannWindow(window_);
  powerScale_ = hann.powerScale;
  noiseBandwidth_ = hann.noiseBandwidth;
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

float SpectrumAnalyser::ToDb(double power) {
  // 1e-20 is exactly -200 dB, so the floor joins the curve without a step and log10 never gets 0.
  return power > 1e-20 ? static_cast<float>(10.0 * std::log10(power)) : kSilenceDb;
}

const std::vector<float>& SpectrumAnalyser::levelDb() const {
  if (dbStale_) {
    for (std::size_t k = 0; k < power_.size(); ++k) {
      levelDb_[k] = ToDb(power_[k]);
      peakDb_[k] = ToDb(peakPower_[k]);
    }
    dbStale_ = false;
  }
  return levelDb_;
}

const std::vector<float>& SpectrumAnalyser::peakDb() const {
  // Called for its side effect: it refreshes both vectors when they are stale.
  levelDb();
  return peakDb_;
}

int32_t SpectrumAnalyser::SizeFor(int32_t sampleRate) {
  return static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(std::max(sampleRate / 5, 64))));
}

void SpectrumAnalyser::Reset() {
  std::fill(power_.begin(), power_.end(), 0.0);
  std::fill(peakPower_.begin(), peakPower_.end(), 0.0);
  dbStale_ = false;
  std::fill(levelDb_.begin(), levelDb_.end(), kSilenceDb);
  std::fill(peakDb_.begin(), peakDb_.end(), kSilenceDb);
  count_ = 0;
}

void SpectrumAnalyser::ResetPeakHold() {
  peakPower_ = power_;
  dbStale_ = true;
}

void SpectrumAnalyser::Transform(const float* interleaved, int32_t channel) {
  float* in = fft_->in;
  const float* window = window_.data();
  for (int32_t i = 0; i < size_; ++i) in[i] = interleaved[i * 2 + channel] * window[i];
  fftwf_execute(fft_->plan);
}

bool SpectrumAnalyser::TransformLeft(const float* interleaved) {
  float* in = fft_->in;
  const float* window = window_.data();
  // Whether every right sample is its left one, or every one its left one negated, found on
  // the way through the frames (without a branch, so the loop stays a vector loop).
  bool same = true;
  bool inverted = true;
  for (int32_t i = 0; i < size_; ++i) {
    const float l = interleaved[i * 2];
    const float r = interleaved[i * 2 + 1];
    in[i] = l * window[i];
    same &= r == l;
    inverted &= r == -l;
  }
  fftwf_execute(fft_->plan);
  return same || inverted;
}

void SpectrumAnalyser::Analyse(const float* interleaved) {
  if (fft_->plan == nullptr) return;
  const auto n = static_cast<std::size_t>(bins());
  ++count_;
  const double weight = averaging_ == 0 ? 1.0 / static_cast<double>(count_)
                        : count_ == 1   ? 1.0
                                        : 1.0 / averaging_;
  // The louder channel per bin: a tone on one channel, or on both, reads at its own level.
  // Channels the same or one the other inverted (the in-phase and 180 degree relations) have the
  // same magnitudes: the right is then not transformed, and the left's are folded into the
  // average and the peak hold straight from the transform. Otherwise the left channel's squared
  // magnitudes wait in leftSquares_ while the right is transformed, and the right's are folded
  // in with them in one pass.
  const bool mirrored = TransformLeft(interleaved);
  const fftwf_complex* out = fft_->out;
  float* left = leftSquares_.data();
  if (!mirrored) {
    for (std::size_t k = 0; k < n; ++k) left[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    Transform(interleaved, 1);
  }
  double* power = power_.data();
  double* peak = peakPower_.data();
  const auto fold = [&](std::size_t k, double scale) {
    const float square = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    const double p = static_cast<double>(mirrored ? square : std::max(left[k], square)) * scale;
    power[k] += (p - power[k]) * weight;
    peak[k] = std::max(peak[k], power[k]);
  };
  // The DC and Nyquist bins have no mirror image: half the factor of 2 in powerScale_.
  fold(0, powerScale_ * 0.25);
  for (std::size_t k = 1; k + 1 < n; ++k) fold(k, powerScale_);
  fold(n - 1, powerScale_ * 0.25);
  dbStale_ = true;
}

int32_t SpectrumAnalyser::PeakBin() const {
  if (count_ == 0) return 0;
  // Starts past the DC bin. Among equal bins the first wins, so analysed silence gives bin 1.
  const auto it = std::max_element(power_.begin() + 1, power_.end());
  return static_cast<int32_t>(it - power_.begin());
}

std::vector<SpectrumAnalyser::Band> SpectrumAnalyser::ThirdOctaveBands() const {
  std::vector<Band> bands;
  const double nyquist = sampleRate_ / 2.0;
  // Half of a third octave: one band's upper edge is the next one's lower edge.
  const double edge = std::pow(2.0, 1.0 / 6.0);
  // Band numbers k around 1 kHz: centre 1000 * 2^(k/3); k = -17 is 19.7 Hz (the 20 Hz band).
  for (int32_t k = -17;; ++k) {
    const double centre = 1000.0 * std::pow(2.0, k / 3.0);
    if (centre > nyquist) break;
    Band b;
    b.centreHz = centre;
    b.lowHz = centre / edge;
    b.highHz = std::min(centre * edge, nyquist);
    // At 44100 Hz and size 8192 a bin is 5.38 Hz, so the lowest band, 17.5 to 22.1 Hz, holds bin 4
    // alone. With coarser bins first can exceed last; the sum is then 0 and the band reads -200.
    const auto first = static_cast<std::size_t>(std::ceil(b.lowHz / binHz()));
    const auto last =
        std::min(static_cast<std::size_t>(std::floor(b.highHz / binHz())), power_.size() - 1);
    double sum = 0.0;
    for (std::size_t i = first; i <= last; ++i) sum += power_[i];
    // The window spreads a bin-centred sine over three bins of power 1/4, 1 and 1/4. Their sum of
    // 1.5 divided by the bandwidth gives 1 again.
    b.levelDb = ToDb(sum / noiseBandwidth_);
    bands.push_back(b);
  }
  return bands;
}

}  // namespace tessimar::view
