// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/Deconvolution.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "analyse/RealTransforms.h"

namespace tessimar::analyse {
namespace {

// A raised cosine in log frequency from 0 at lo to 1 at hi.
double Rise(double hz, double lo, double hi) {
  if (hz <= lo) return 0.0;
  if (hz >= hi) return 1.0;
  return 0.5 * (1.0 - std::cos(std::numbers::pi * std::log(hz / lo) / std::log(hi / lo)));
}

// Of the pass-band gain: bins of the pass's deconvolution below it carry no excitation.
constexpr double kLeastExcitation = 1e-3;

}  // namespace

double SmoothBand(const SweepShape& shape, double hz) {
  const double nyquist = 0.5 * shape.rate;
  const double lowA = shape.f1 / std::numbers::sqrt2;
  const double lowB = shape.f1 * std::numbers::sqrt2;
  const double highB = std::min(shape.f2 * std::pow(2.0, 0.25), nyquist);
  const double highA = std::min(shape.f2 / std::pow(2.0, 0.25), highB * 0.999);
  return Rise(hz, lowA, lowB) * (1.0 - Rise(hz, highA, highB));
}

SweepDeconvolution DeconvolveSweep(std::span<const double> recorded, std::span<const double> pass,
                                   std::span<const double> inverse, const SweepShape& shape,
                                   double peak) {
  SweepDeconvolution out;
  out.centre = shape.leadFrames + shape.sweepFrames - 1;
  const std::size_t count = std::max(recorded.size(), pass.size()) + inverse.size() - 1;
  RealTransforms t(PowerOfTwoAtLeast(count));
  const std::size_t n = t.length();
  std::vector<std::complex<double>> rec = t.Forward(recorded);
  const std::vector<std::complex<double>> played = t.Forward(pass);
  const std::vector<std::complex<double>> inv = t.Forward(inverse);
  const double least = kLeastExcitation * std::fabs(peak) * InverseGain(shape);
  std::vector<std::complex<double>> band(rec.size());
  for (std::size_t k = 0; k < rec.size(); ++k) {
    const double hz = static_cast<double>(k) * shape.rate / static_cast<double>(n);
    // The band centred on the pass's impulse: a delay of centre frames, its phase taken from
    // k x centre modulo n in whole numbers so that it stays exact at any length.
    const auto turns =
        static_cast<double>((static_cast<uint64_t>(k) * static_cast<uint64_t>(out.centre)) % n);
    band[k] =
        std::polar(SmoothBand(shape, hz), -2.0 * std::numbers::pi * turns / static_cast<double>(n));
    const std::complex<double> r = played[k] * inv[k];
    const std::complex<double> d = rec[k] * inv[k];
    rec[k] = (std::abs(r) < least || band[k] == 0.0) ? 0.0 : d / r * band[k];
  }
  out.recording = t.Backward(rec, count);
  out.kernel = t.Backward(band, count);
  return out;
}

}  // namespace tessimar::analyse
