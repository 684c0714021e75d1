// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/CustomTones.h"

#include "synth/ExactTones.h"
#include "synth/Generator.h"

namespace tessimar {

// Resolves the selection's tones and amplitudes, falling back to the triple tone and to equal
// weights, and renders those below half the rate as one block.
std::vector<int32_t> CustomToneList(const Selection& s) {
  return s.toneList.empty() ? kTripleTone : s.toneList;
}

std::vector<double> CustomToneAmplitudes(const Selection& s) {
  const std::size_t count = CustomToneList(s).size();
  // A list of another length is ignored whole, so the renderer finds an amplitude for every tone
  // index.
  if (s.toneAmplitudes.size() == count) return s.toneAmplitudes;
  return std::vector<double>(count, 1.0);
}

void RenderCustomTones(const BlockJob& job) {
  job.Visit([](auto& r) {
    const Selection& s = r.g.selection;
    const std::vector<int32_t> hz = CustomToneList(s);
    const std::vector<double> amplitudes = CustomToneAmplitudes(s);
    std::vector<ExactTone> tones;
    for (std::size_t i = 0; i < hz.size(); ++i) {
      // Doubling in 64 bits cannot overflow, and a tone at exactly half the rate is left out.
      if (hz[i] >= 1 && 2 * int64_t{hz[i]} < int64_t{r.rate}) {
        tones.push_back(ExactTone{hz[i], amplitudes[i], 0.0});
      }
    }
    RenderExactTones(r, tones, PeakRule::kAmplitudeSum);
  });
}

int64_t CustomTonesFrames(const Selection&, int32_t rate) { return rate; }

}  // namespace tessimar
