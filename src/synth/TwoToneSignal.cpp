// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/TwoToneSignal.h"

#include <array>

#include "synth/ExactTones.h"
#include "synth/Generator.h"

namespace tessimar {
namespace {

// The three renderers differ only in the standard pair they hand to RenderPair, which merges in
// the selection's overrides and leaves summing and scaling to RenderExactTones.
void RenderPair(const BlockJob& job, const TwoTonePair& standard) {
  job.Visit([&standard](auto& r) {
    const TwoTonePair pair = EffectivePair(r.g.selection, standard);
    // Amplitudes ratio : 1 adding up to the channel's peak, both tones in sine phase at the
    // block's start.
    const std::array<ExactTone, 2> tones = {
        ExactTone{pair.lowHz, static_cast<double>(pair.ratio), 0.0},
        ExactTone{pair.highHz, 1.0, 0.0},
    };
    RenderExactTones(r, tones, PeakRule::kAmplitudeSum);
  });
}

}  // namespace

TwoTonePair EffectivePair(const Selection& s, const TwoTonePair& standard) {
  TwoTonePair pair = standard;
  // Each value is replaced on its own: tones of 0 and 6000 over the SMPTE pair play 60 Hz with 6
  // kHz, still at 4:1. Negative values count as unset too.
  if (s.tones[0] > 0) pair.lowHz = s.tones[0];
  if (s.tones[1] > 0) pair.highHz = s.tones[1];
  if (s.toneRatio > 0.0L) pair.ratio = s.toneRatio;
  return pair;
}

void RenderSmpte(const BlockJob& job) { RenderPair(job, kSmptePair); }
void RenderDin(const BlockJob& job) { RenderPair(job, kDinPair); }
void RenderCcif(const BlockJob& job) { RenderPair(job, kCcifPair); }

int64_t TwoToneFrames(const Selection&, int32_t rate) { return rate; }

}  // namespace tessimar
