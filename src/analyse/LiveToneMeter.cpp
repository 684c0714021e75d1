// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/LiveToneMeter.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "analyse/FftwPlanning.h"
#include "analyse/ToneAnalysis.h"

namespace tessimar::analyse {
namespace {

constexpr double kSecondsRead = 0.5;
// The 7-term Blackman-Harris window's cosine coefficients (side lobes near -180 dB, main lobe
// +-7 bins wide).
constexpr std::array<double, 7> kWindowTerms = {
    0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
    0.01081174209837, 0.00077658482522, 0.00001388721735};
// Bins either side of the peak that belong to the tone: the main lobe and one bin more, for a
// peak that falls between two bins.
constexpr int64_t kToneBins = 8;
constexpr double kSilentDbfs = -110.0;
// A bin outside the band this far under the tone or louder holds a component, not noise
// (-100 dB: noise that loud in every bin would read near -60 dB THD+N).
constexpr double kStrongOutsideRatio = 1e-10;
// A residual within 10 dB of the tone (32 % THD+N) is another signal than a steady tone.
constexpr double kMaxResidualRatio = 0.1;

double Db(double powerRatio) { return 10.0 * std::log10(std::max(powerRatio, 1e-300)); }

}  // namespace

// FFTW's buffers and the forward plan over them, for the meter's length.
struct LiveToneMeter::Transform {
  double* real = nullptr;
  fftw_complex* bins = nullptr;
  fftw_plan plan = nullptr;

  explicit Transform(int64_t n)
      : real(static_cast<double*>(fftw_malloc(sizeof(double) * static_cast<std::size_t>(n)))),
        bins(static_cast<fftw_complex*>(
            fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n / 2 + 1)))) {
    const FftwPlanning planning;
    plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), real, bins, FFTW_ESTIMATE);
  }
  ~Transform() {
    if (plan != nullptr) {
      const FftwPlanning planning;
      fftw_destroy_plan(plan);
    }
    fftw_free(real);
    fftw_free(bins);
  }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
};

LiveToneMeter::LiveToneMeter(double rate)
    : rate_(rate),
      n_(2 * std::max<int64_t>(2 * kToneBins + 8, std::llround(rate * kSecondsRead / 2))) {
  ring_.assign(static_cast<std::size_t>(n_), 0.0F);
  window_.resize(static_cast<std::size_t>(n_));
  for (int64_t i = 0; i < n_; ++i) {
    // Periodic: the transform sees the window as one period, so its lobes fall on whole bins.
    const double x = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n_);
    double w = 0.0;
    for (std::size_t k = 0; k < kWindowTerms.size(); ++k) {
      w += (k % 2 == 0 ? 1.0 : -1.0) * kWindowTerms[k] * std::cos(static_cast<double>(k) * x);
    }
    window_[static_cast<std::size_t>(i)] = w;
    windowSquares_ += w * w;
  }
  power_.assign(static_cast<std::size_t>(n_ / 2 + 1), 0.0);
  transform_ = std::make_unique<Transform>(n_);
}

LiveToneMeter::~LiveToneMeter() = default;

void LiveToneMeter::Push(const float* interleaved, int64_t frames, int channels, int channel) {
  if (frames <= 0 || channels <= 0 || channel < 0 || channel >= channels) return;
  // Only the latest n_ frames can be read: skip what a long push would overwrite anyway.
  const int64_t skip = std::max<int64_t>(0, frames - n_);
  const float* in = interleaved + static_cast<std::size_t>(skip * channels + channel);
  for (int64_t i = skip; i < frames; ++i) {
    ring_[static_cast<std::size_t>(write_)] = *in;
    in += channels;
    if (++write_ == n_) write_ = 0;
  }
  filled_ = std::min(n_, filled_ + frames - skip);
}

void LiveToneMeter::Clear() {
  write_ = 0;
  filled_ = 0;
}

LiveToneReading LiveToneMeter::Read() {
  LiveToneReading out;
  if (filled_ < n_) return out;

  // Oldest frame first, windowed.
  double* real = transform_->real;
  double sumSquares = 0.0;
  for (int64_t i = 0; i < n_; ++i) {
    const double v = ring_[static_cast<std::size_t>((write_ + i) % n_)];
    sumSquares += v * v;
    real[i] = v * window_[static_cast<std::size_t>(i)];
  }
  out.rmsDbfs = Db(2.0 * sumSquares / static_cast<double>(n_));
  fftw_execute(transform_->plan);
  const int64_t half = n_ / 2;
  for (int64_t k = 0; k <= half; ++k) {
    const fftw_complex& b = transform_->bins[k];
    power_[static_cast<std::size_t>(k)] = b[0] * b[0] + b[1] * b[1];
  }

  // The loudest peak clear of the lobe of a DC offset and of the top bin.
  int64_t peak = kToneBins;
  for (int64_t k = kToneBins; k <= half - kToneBins; ++k) {
    if (power_[static_cast<std::size_t>(k)] > power_[static_cast<std::size_t>(peak)]) peak = k;
  }
  double tone = 0.0;
  double moment = 0.0;
  for (int64_t k = peak - kToneBins; k <= peak + kToneBins; ++k) {
    tone += power_[static_cast<std::size_t>(k)];
    moment += static_cast<double>(k) * power_[static_cast<std::size_t>(k)];
  }
  // A cosine of amplitude A leaves N sum(w^2) A^2 / 4 in its positive-frequency lobe.
  const double amplitudeSquared = 4.0 * tone / (static_cast<double>(n_) * windowSquares_);
  out.levelDbfs = Db(amplitudeSquared);
  if (tone <= 0.0 || out.levelDbfs < kSilentDbfs) {
    out.state = LiveToneReading::State::kSilent;
    return out;
  }
  const double binHz = rate_ / static_cast<double>(n_);
  out.hz = moment / tone * binHz;

  const auto low = static_cast<int64_t>(std::ceil(kBandLowHz / binHz));
  const int64_t high =
      std::min(half, static_cast<int64_t>(std::floor(std::min(kBandHighHz, 0.5 * rate_) / binHz)));
  // A strong component just outside the band (a rumble at 10 Hz, a product at 20.01 kHz) would
  // spill its lobe into the band's edge: those bins are left out like the tone's.
  int64_t lowest = low;
  int64_t highest = high;
  const double strong = kStrongOutsideRatio * tone;
  int64_t below = 0;
  for (int64_t k = 1; k < low; ++k) {
    if (power_[static_cast<std::size_t>(k)] > power_[static_cast<std::size_t>(below)]) below = k;
  }
  if (power_[static_cast<std::size_t>(below)] > strong) {
    lowest = std::max(low, below + kToneBins + 1);
  }
  int64_t above = half;
  for (int64_t k = high + 1; k < half; ++k) {
    if (power_[static_cast<std::size_t>(k)] > power_[static_cast<std::size_t>(above)]) above = k;
  }
  if (high < half && power_[static_cast<std::size_t>(above)] > strong) {
    highest = std::min(high, above - kToneBins - 1);
  }
  double residual = 0.0;
  int64_t hidden = 0;
  for (int64_t k = low; k <= high; ++k) {
    if ((k >= peak - kToneBins && k <= peak + kToneBins) || k < lowest || k > highest) {
      ++hidden;
      continue;
    }
    residual += power_[static_cast<std::size_t>(k)];
  }
  // The noise under the bins left out, taken as dense as in the rest of the band.
  const int64_t bandBins = high - low + 1;
  if (bandBins > hidden) {
    residual *= static_cast<double>(bandBins) / static_cast<double>(bandBins - hidden);
  }
  const double ratio = residual / tone;
  out.thdnDb = Db(ratio);
  out.thdnPercent = 100.0 * std::sqrt(ratio);
  out.state =
      ratio > kMaxResidualRatio ? LiveToneReading::State::kNoTone : LiveToneReading::State::kTone;
  return out;
}

}  // namespace tessimar::analyse
