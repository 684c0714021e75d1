// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/HarmonicTone.h"

#include <cmath>
#include <numbers>

#include "synth/Generator.h"
#include "synth/HarmonicSum.h"

namespace tessimar {

const std::vector<AddedHarmonic>& HarmonicList(const Selection& s) {
  // Only an unset list falls back to the default; a list that is set but empty is used as it is
  // and leaves the bare fundamental.
  return s.harmonics ? *s.harmonics : kDefaultHarmonics;
}

void RenderHarmonicTone(const BlockJob& job) {
  job.Visit([](auto& r) {
    const Selection& s = r.g.selection;
    // The fundamental has amplitude 1, so a level in dBc converts directly to a relative
    // amplitude: -60 dBc becomes 0.001.
    std::vector<Partial> partials = {{1, 1.0, 0.0}};
    for (const AddedHarmonic& h : HarmonicList(s)) {
      partials.push_back(
          {h.order, std::pow(10.0, h.levelDbc / 20.0), h.phaseDegrees * std::numbers::pi / 180.0});
    }
    RenderHarmonicSum(r, s.f1, partials, PeakRule::kAmplitudeSum, QuarterRule::kFundamental);
  });
}

}  // namespace tessimar
