// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/DisplayGain.h"

#include <algorithm>
#include <cmath>

namespace tessimar::view {

int32_t DisplayGain(float peak) {
  // A peak of 0 ends at 1024; one above 0.5 stays at 1.
  int32_t gain = 1;
  while (gain < 1024 && peak * static_cast<float>(gain * 2) <= 1.0F) gain *= 2;
  return gain;
}

int32_t HeldGain::Next(float peak) {
  const int32_t allowed = DisplayGain(peak);
  if (gain_ == 0 || allowed <= gain_) {
    gain_ = gain_ == 0 ? allowed : std::min(gain_, allowed);
    higher_ = 0;
    return gain_;
  }
  lowestAllowed_ = higher_ == 0 ? allowed : std::min(lowestAllowed_, allowed);
  if (++higher_ >= kRisePictures) {
    gain_ = lowestAllowed_;  // what every one of those pictures allowed
    higher_ = 0;
  }
  return gain_;
}

float PeakOf(const float* interleaved, int32_t frames) {
  float peak = 0.0F;
  for (int32_t i = 0; i < frames * 2; ++i) peak = std::max(peak, std::fabs(interleaved[i]));
  return peak;
}

}  // namespace tessimar::view
