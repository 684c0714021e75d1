/*
 * Renders a two-tone test block: a standard pair is merged with the selection's overrides, and
 * both tones go to RenderExactTones, whose result is returned. The three public renderers differ
 * only in the pair they pass.
 */
#include "synth/TwoToneSignal.h"

#include <array>

#include "synth/ExactTones.h"
#include "synth/Generator.h"

namespace tessimar {
namespace {

int32_t RenderPair(Generator& g, int16_t* buffer, const TwoTonePair& standard) {
  const TwoTonePair pair = EffectivePair(g.selection, standard);
  // Amplitudes ratio : 1 adding up to the channel's peak, both tones in sine phase at the
  // block's start.
  const std::array<ExactTone, 2> tones = {
      ExactTone{pair.lowHz, static_cast<double>(pair.ratio), 0.0},
      ExactTone{pair.highHz, 1.0, 0.0},
  };
  return RenderExactTones(g, buffer, kTwoToneFrames, tones, PeakRule::kAmplitudeSum);
}

}  // namespace

TwoTonePair EffectivePair(const Selection& s, const TwoTonePair& standard) {
  TwoTonePair pair = standard;
  // Each value is replaced on its own: tones of 0 and 6000 over the 60/7000 pair give 60 and 6000,
  // still at 4:1.
  if (s.tones[0] > 0) pair.lowHz = s.tones[0];
  if (s.tones[1] > 0) pair.highHz = s.tones[1];
  if (s.toneRatio > 0.0L) pair.ratio = s.toneRatio;
  return pair;
}

int32_t RenderSmpte(Generator& g, int16_t* buffer) { return RenderPair(g, buffer, kSmptePair); }
int32_t RenderDin(Generator& g, int16_t* buffer) { return RenderPair(g, buffer, kDinPair); }
int32_t RenderCcif(Generator& g, int16_t* buffer) { return RenderPair(g, buffer, kCcifPair); }

}  // namespace tessimar
