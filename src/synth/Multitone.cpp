// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/Multitone.h"

#include <cmath>
#include <numbers>

#include "synth/ExactTones.h"
#include "synth/SignalFormat.h"

namespace tessimar {
namespace {

// Places log-spaced tones on whole bins of a block sized from the rate, then renders them with
// fixed phases. MultitoneFramesAt supplies both pass length and bin scale; if they differed, every
// tone would shift.
constexpr int32_t kLowestBand = -17;  // 1000 x 10^(-17/10) = 19.95 Hz

}  // namespace

int64_t MultitoneFramesAt(int32_t rate) { return ScaledFrames(rate, kMultitoneFrames) / 4 * 4; }

std::array<int32_t, kMultitoneTones> MultitoneBins(int32_t rate) {
  const auto frames = static_cast<double>(MultitoneFramesAt(rate));
  std::array<int32_t, kMultitoneTones> bins{};
  for (int32_t k = 0; k < kMultitoneTones; ++k) {
    const double hz = 1000.0 * std::pow(10.0, (kLowestBand + k) / 10.0);
    // At 44.1 kHz the lowest centre falls at 29.65 cycles per block and becomes bin 30.
    bins[static_cast<std::size_t>(k)] = static_cast<int32_t>(std::lround(hz * frames / rate));
  }
  return bins;
}

void RenderMultitone(const BlockJob& job) {
  job.Visit([](auto& r) {
    const std::array<int32_t, kMultitoneTones> bins = MultitoneBins(r.rate);
    std::array<ExactTone, kMultitoneTones> tones{};
    for (int32_t k = 1; k <= kMultitoneTones; ++k) {
      // For k = 9 this is 64 pi / 31, folded below to 2 pi / 31.
      const double phase = std::numbers::pi * (k - 1) * (k - 1) / kMultitoneTones;
      tones[static_cast<std::size_t>(k - 1)] =
          ExactTone{bins[static_cast<std::size_t>(k - 1)], 1.0,
                    std::remainder(phase, 2.0 * std::numbers::pi)};
    }
    // The unit amplitudes only fix the tones' ratio; this rule makes the level the summed block's
    // peak.
    RenderExactTones(r, tones, PeakRule::kBlockPeak);
  });
}

int64_t MultitoneFrames(const Selection&, int32_t rate) { return MultitoneFramesAt(rate); }

}  // namespace tessimar
