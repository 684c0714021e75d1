// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PulseWave.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "synth/Generator.h"
#include "synth/HarmonicSum.h"

namespace tessimar {

double PulseDutyPercent(const Selection& s) {
  return s.dutyPercent > 0.0 ? s.dutyPercent : kDefaultDutyPercent;
}

void RenderPulseWave(const BlockJob& job) {
  job.Visit([](auto& r) {
    const Selection& s = r.g.selection;
    const int32_t hz = std::max(s.f1, kMinPulseHz);
    const double d = PulseDutyPercent(s) / 100.0;
    std::vector<Partial> partials;
    for (int32_t k = 1; 2 * int64_t{k} * hz < int64_t{r.rate}; ++k) {
      // cos(x - k pi d) = sin(x - k pi d + pi / 2); the scale 4 / pi goes with the peak rule.
      const double a = std::sin(k * std::numbers::pi * d) / k;
      if (std::fabs(a) < 1e-12) continue;  // the zeros of the series (even k at 50 %)
      partials.push_back({k, a, std::numbers::pi / 2.0 - k * std::numbers::pi * d});
    }
    RenderHarmonicSum(r, hz, partials, PeakRule::kBlockPeak, QuarterRule::kFundamental);
  });
}

}  // namespace tessimar
