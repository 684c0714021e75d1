// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/AWeighting.h"

#include <cmath>

namespace tessimar::analyse {
namespace {

// The pole frequencies of the standard's analogue curve (Hz).
constexpr double kF1 = 20.598997;
constexpr double kF2 = 107.65265;
constexpr double kF3 = 737.86223;
constexpr double kF4 = 12194.217;

double Unnormalised(double f) {
  const double f2 = f * f;
  return (kF4 * kF4 * f2 * f2) /
         ((f2 + kF1 * kF1) * std::sqrt((f2 + kF2 * kF2) * (f2 + kF3 * kF3)) * (f2 + kF4 * kF4));
}

}  // namespace

double AWeightingGain(double hz) {
  static const double kAt1k = Unnormalised(1000.0);
  return Unnormalised(hz) / kAt1k;
}

}  // namespace tessimar::analyse
