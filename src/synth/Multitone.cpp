/*
 * Works out each tone's bin and starting phase, then passes the equal-amplitude set to
 * RenderExactTones to fill one block.
 */
#include "synth/Multitone.h"

#include <cmath>

#include "synth/ExactTones.h"
#include "synth/SampleFormat.h"

namespace tessimar {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kLowestBand = -17;  // 1000 x 10^(-17/10) = 19.95 Hz

}  // namespace

std::array<int32_t, kMultitoneTones> MultitoneBins() {
  std::array<int32_t, kMultitoneTones> bins{};
  for (int32_t k = 0; k < kMultitoneTones; ++k) {
    const double hz = 1000.0 * std::pow(10.0, (kLowestBand + k) / 10.0);
    // Rounding to a whole bin makes each tone complete whole cycles: 19.95 Hz falls at 29.65, so
    // bin 30, 20.19 Hz.
    bins[static_cast<std::size_t>(k)] =
        static_cast<int32_t>(std::lround(hz * kMultitoneFrames / kSampleRate));
  }
  return bins;
}

int32_t RenderMultitone(Generator& g, int16_t* buffer) {
  const std::array<int32_t, kMultitoneTones> bins = MultitoneBins();
  std::array<ExactTone, kMultitoneTones> tones{};
  for (int32_t k = 1; k <= kMultitoneTones; ++k) {
    // k counts from 1 here, so the first phase is 0; tone 31 gets 29.03 pi, wrapped to -0.97 pi.
    const double phase = kPi * (k - 1) * (k - 1) / kMultitoneTones;
    tones[static_cast<std::size_t>(k - 1)] =
        ExactTone{bins[static_cast<std::size_t>(k - 1)], 1.0, std::remainder(phase, 2.0 * kPi)};
  }
  return RenderExactTones(g, buffer, kMultitoneFrames, tones, PeakRule::kBlockPeak);
}

}  // namespace tessimar
