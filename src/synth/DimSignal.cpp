// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/DimSignal.h"

#include <numbers>
#include <numeric>
#include <vector>

#include "synth/HarmonicSum.h"

namespace tessimar {

// Builds a list of partials, the square's odd harmonics followed by the sine, and leaves scaling
// and rendering to RenderHarmonicSum.
void RenderDim(const BlockJob& job) {
  job.Visit([](auto& r) {
    constexpr int32_t kBase = std::gcd(kDimSquareHz, kDimSineHz);  // 150 Hz
    std::vector<Partial> partials;
    for (int32_t k = 1; k * kDimSquareHz <= kDimBandHz; k += 2) {
      // 3150 / 150 is 21, so k = 3 gives partial 63 with amplitude 0.424.
      partials.push_back({k * kDimSquareHz / kBase, 4.0 / (k * std::numbers::pi), 0.0});
    }
    partials.push_back({kDimSineHz / kBase, kDimSineShare, 0.0});
    RenderHarmonicSum(r, kBase, partials, PeakRule::kBlockPeak, QuarterRule::kEachPartial);
  });
}

}  // namespace tessimar
