// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The step between an axis's labelled ticks, shared by the file picture and the analysis picture.
#include <cmath>

namespace tessimar::plot {

// A tick step of 1, 2 or 5 times a power of ten that leaves at least minSpan (> 0, in the
// axis's own unit) between ticks.
inline double NiceStep(double minSpan) {
  const double power = std::pow(10.0, std::floor(std::log10(minSpan)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= minSpan) return m * power;
  }
  return 10.0 * power;
}

}  // namespace tessimar::plot
