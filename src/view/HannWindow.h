// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Hann window of the spectrum analysers (the signal view's, the plot's columns), with the
// two figures each reads its powers by.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace tessimar::view {

struct HannScales {
  double powerScale = 1.0;      // makes a full-scale sine's bin 1: (2 / sum of the window)^2
  double noiseBandwidth = 1.0;  // in bins: N * sum(w^2) / (sum w)^2, 1.5 for Hann
};

// Fills window (its size is the transform's, at least 1) with the periodic Hann window.
inline HannScales FillHannWindow(std::vector<float>& window) {
  const std::size_t n = window.size();
  double sum = 0.0;
  double sumSquares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(n));
    window[i] = static_cast<float>(w);
    sum += w;
    sumSquares += w * w;
  }
  return {(2.0 / sum) * (2.0 / sum), static_cast<double>(n) * sumSquares / (sum * sum)};
}

}  // namespace tessimar::view
