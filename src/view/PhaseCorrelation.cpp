// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/PhaseCorrelation.h"

#include <cmath>

namespace tessimar::view {

// Takes the channel means in a first pass and the products of the deviations in a second, so a DC
// offset does not count as correlation. Fewer than two frames, or a channel without deviation,
// return 0 before the division.
double PhaseCorrelation(const float* interleaved, int32_t frames) {
  if (frames <= 1) return 0.0;
  double sumL = 0.0;
  double sumR = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    sumL += interleaved[i * 2];
    sumR += interleaved[i * 2 + 1];
  }
  const double meanL = sumL / frames;
  const double meanR = sumR / frames;
  double lr = 0.0;
  double ll = 0.0;
  double rr = 0.0;
  for (int32_t i = 0; i < frames; ++i) {
    const double l = interleaved[i * 2] - meanL;
    const double r = interleaved[i * 2 + 1] - meanR;
    lr += l * r;
    ll += l * l;
    rr += r * r;
  }
  if (ll <= 0.0 || rr <= 0.0) return 0.0;
  return lr / std::sqrt(ll * rr);
}

}  // namespace tessimar::view
