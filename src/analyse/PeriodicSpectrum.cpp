// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/PeriodicSpectrum.h"

#include <cstdio>

#include "analyse/RealTransforms.h"
#include "analyse/ToneAnalysis.h"

namespace tessimar::analyse {

// Turns the steady part of a looped recording into amplitude-scaled bins and reads them back by
// cycles, bin or hertz. ReadWholeBlocks must succeed first, since the three readers depend on the
// blocks, period and rate it stores. With several blocks in the stretch, a tone's bin is its
// cycles per block times the blocks: 100 cycles over 3 blocks lies on bin 300. Cycles past the
// last bin read as amplitude 0.
double PeriodicSpectrum::Amplitude(int64_t cycles) const {
  const auto bin = static_cast<std::size_t>(cycles * blocks);
  return bin < bins.size() ? std::abs(bins[bin]) : 0.0;
}

// bin must lie inside bins. A sine of amplitude a has the mean square a² / 2, while DC and Nyquist
// keep a².
double PeriodicSpectrum::PowerAt(std::size_t bin) const {
  const double a = std::norm(bins[bin]);
  const bool dcOrNyquist = bin == 0 || 2 * bin == static_cast<std::size_t>(blocks * period);
  return dcOrNyquist ? a : 0.5 * a;
}

double PeriodicSpectrum::Hz(std::size_t bin) const {
  return static_cast<double>(bin) * rate / static_cast<double>(blocks * period);
}

std::string ReadWholeBlocks(std::span<const double> recorded, double rate, int64_t period,
                            PeriodicSpectrum& out) {
  out = PeriodicSpectrum{};
  const auto [first, count] = SteadyStretch(recorded, rate);
  if (period <= 0 || count < period) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "the recording is too short: its steady part lasts %.3f s, one block of the "
                  "signal (%lld frames, %.3f s) is needed",
                  static_cast<double>(count) / rate, static_cast<long long>(period),
                  static_cast<double>(period) / rate);
    return text;
  }
  out.firstFrame = first;
  out.blocks = count / period;
  out.period = period;
  out.rate = rate;
  const auto n = static_cast<std::size_t>(out.blocks * period);
  out.bins = RealTransforms(n).Forward(recorded.subspan(static_cast<std::size_t>(first), n));
  // Forward leaves a sine of amplitude a as a x n / 2 in its bin, hence 2 / n; DC and Nyquist have
  // no mirror bin, hence 1 / n.
  for (std::size_t k = 0; k < out.bins.size(); ++k) {
    const bool dcOrNyquist = k == 0 || 2 * k == n;
    out.bins[k] *= (dcOrNyquist ? 1.0 : 2.0) / static_cast<double>(n);
  }
  return {};
}

}  // namespace tessimar::analyse
