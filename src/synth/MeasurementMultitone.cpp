// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/MeasurementMultitone.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "synth/ExactTones.h"
#include "synth/Generator.h"
#include "synth/MultitonePlan.h"

namespace tessimar {

void RenderMeasurementMultitone(const BlockJob& job) {
  job.Visit([](auto& r) {
    const MultitonePlan& plan = r.g.selection.multitone;
    const MultitoneDesign d = DesignMultitone(plan, r.rate);
    if (!d.error.empty() || d.frames != r.frames) {
      // The command line refuses such a plan; the window plays only the default.
      r.Silence(0, r.frames);
      return;
    }
    const auto count = static_cast<double>(d.bins.size());
    // Amplitudes relative to the channel's peak: each tone at it, or all of them sharing it so
    // that sqrt(sum a^2 / 2) is the RMS of a sine of that peak.
    const double amplitude = plan.level == MultitoneLevel::kRms ? 1.0 / std::sqrt(count) : 1.0;
    const PeakRule rule =
        plan.level == MultitoneLevel::kPeak ? PeakRule::kBlockPeak : PeakRule::kAsGiven;
    std::vector<ExactTone> tones;
    for (std::size_t k = 0; k < d.bins.size(); ++k) {
      // ExactTone's phase is that of a sine; the design's, of a cosine.
      tones.push_back(
          ExactTone{d.bins[k], amplitude,
                    std::remainder(d.phases[k] + std::numbers::pi / 2.0, 2.0 * std::numbers::pi)});
      r.Cue({.kind = SignalEvent::Kind::kBlockTone,
             .frame = 0,
             .hz = static_cast<long double>(d.bins[k]) * r.rate / d.frames,
             .count = d.bins[k],
             .length = d.frames});
    }
    RenderExactTones(r, tones, rule);
  });
}

int64_t MeasurementMultitoneFrames(const Selection& s, int32_t rate) {
  return MultitoneLength(s.multitone, rate);
}

}  // namespace tessimar
