// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/ColumnSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "view/FloatRealFft.h"
#include "view/HannWindow.h"

namespace tessimar::plot {

ColumnSpectrum::ColumnSpectrum(int32_t size)
    : size_(size),
      fft_(std::make_unique<view::FloatRealFft>(size)),
      window_(static_cast<std::size_t>(size)),
      power_(static_cast<std::size_t>(size / 2 + 1), 0.0F) {
  const view::HannScales hann = view::FillHannWindow(window_);
  powerScale_ = static_cast<float>(hann.powerScale);
  noiseBandwidth_ = hann.noiseBandwidth;
}

ColumnSpectrum::~ColumnSpectrum() = default;

bool ColumnSpectrum::ok() const { return fft_->plan != nullptr; }

bool ColumnSpectrum::Transform(const float* frames, int32_t stride, int32_t offset, int32_t other,
                               int32_t lead, int32_t count) {
  float* in = fft_->in;
  const float* window = window_.data() + lead;
  std::fill(in, in + lead, 0.0F);
  std::fill(in + lead + count, in + size_, 0.0F);
  float* to = in + lead;
  // Whether the other channel is this one or its inversion, found on the way without a branch
  // (the loop stays a vector loop); a sample that is not finite becomes silence.
  bool same = true;
  bool inverted = true;
  const int32_t check = other < 0 ? offset : other;
  for (int32_t i = 0; i < count; ++i) {
    const float v = frames[static_cast<std::ptrdiff_t>(i) * stride + offset];
    const float r = frames[static_cast<std::ptrdiff_t>(i) * stride + check];
    to[i] = std::isfinite(v) ? v * window[i] : 0.0F;
    same &= r == v;
    inverted &= r == -v;
  }
  fftwf_execute(fft_->plan);
  return same || inverted;
}

void ColumnSpectrum::Analyse(const float* frames, int32_t stride, int32_t left, int32_t right,
                             int32_t lead, int32_t count) {
  if (!ok()) return;
  const auto n = static_cast<std::size_t>(bins());
  const fftwf_complex* out = fft_->out;
  float* power = power_.data();
  // Channels the same or one the other inverted have the same magnitudes: the right is then not
  // transformed.
  const bool mirrored = Transform(frames, stride, left, left == right ? -1 : right, lead, count);
  for (std::size_t k = 0; k < n; ++k) power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
  if (!mirrored) {
    Transform(frames, stride, right, -1, lead, count);
    for (std::size_t k = 0; k < n; ++k) {
      power[k] = std::max(power[k], out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    }
  }
  for (std::size_t k = 0; k < n; ++k) power[k] *= powerScale_;
  // The DC and Nyquist bins have no mirror image: half the factor of 2 in powerScale_.
  power[0] *= 0.25F;
  power[n - 1] *= 0.25F;
}

}  // namespace tessimar::plot
