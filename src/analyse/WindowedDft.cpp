// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/WindowedDft.h"

#include <cmath>
#include <numbers>

namespace tessimar::analyse {

std::complex<double> DftAt(std::span<const double> x, std::span<const double> w,
                           double cyclesPerFrame) {
  const double step = -2.0 * std::numbers::pi * cyclesPerFrame;
  const std::complex<double> turn = std::polar(1.0, step);
  std::complex<double> sum = 0.0;
  std::complex<double> rot = 1.0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    // Each product with turn adds a little rounding error in size and angle; restarting from the
    // exact angle at frames 0, 1024, 2048 and so on stops it from building up.
    if ((n & 1023U) == 0) rot = std::polar(1.0, step * static_cast<double>(n));
    sum += (w[n] * x[n]) * rot;
    rot *= turn;
  }
  return sum;
}

std::pair<std::complex<double>, std::complex<double>> DftPairAt(std::span<const double> x,
                                                                std::span<const double> y,
                                                                std::span<const double> w,
                                                                double cyclesPerFrame) {
  const double step = -2.0 * std::numbers::pi * cyclesPerFrame;
  const std::complex<double> turn = std::polar(1.0, step);
  std::complex<double> sx = 0.0;
  std::complex<double> sy = 0.0;
  std::complex<double> rot = 1.0;
  // The length of x alone bounds the loop, so y and w must hold at least as many frames.
  for (std::size_t n = 0; n < x.size(); ++n) {
    if ((n & 1023U) == 0) rot = std::polar(1.0, step * static_cast<double>(n));
    sx += (w[n] * x[n]) * rot;
    sy += (w[n] * y[n]) * rot;
    rot *= turn;
  }
  return {sx, sy};
}

void TaperedWindow(int64_t length, int64_t rise, int64_t fall, std::span<double> out) {
  for (int64_t n = 0; n < length; ++n) {
    double v = 1.0;
    // The half-frame offset keeps the taper off exact 0 and 1: a rise of 4 gives about 0.04, 0.31,
    // 0.69, 0.96. With a rise of 0 this branch is not entered, so nothing is divided by 0.
    if (n < rise) {
      v = 0.5 * (1.0 - std::cos(std::numbers::pi * (static_cast<double>(n) + 0.5) /
                                static_cast<double>(rise)));
    } else if (n >= length - fall) {
      // j counts back from the end, 0.5 at the last frame, so equal rise and fall lengths give
      // mirrored tapers.
      const double j = static_cast<double>(length - n) - 0.5;
      v = 0.5 * (1.0 - std::cos(std::numbers::pi * j / static_cast<double>(fall)));
    }
    out[static_cast<std::size_t>(n)] = v;
  }
}

}  // namespace tessimar::analyse
