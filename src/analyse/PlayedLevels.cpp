// SPDX-License-Identifier: GPL-3.0-or-later
#include "analyse/PlayedLevels.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "synth/SampleRounder.h"
#include "synth/SweepSignal.h"

namespace tessimar::analyse {

// Derives from a selection the levels its channels should show in a recording. PeakAsRead turns
// the gain into a peak in the sample format's own steps, and SweepAsPlayed builds on it, adding
// the channel mode's sign or quarter-cycle lead on the right. MultitoneAmplitudes takes a peak
// from its caller and shares it equally among the tones.
double PeakAsRead(const Selection& s, long double gain) {
  switch (s.format.encoding) {
    case SampleEncoding::kS16: return static_cast<double>(PeakUnits<int16_t>(gain)) / 32768.0;
    case SampleEncoding::kS24: return static_cast<double>(PeakUnits<int32_t>(gain)) / 8388608.0;
    case SampleEncoding::kF32: return static_cast<double>(PeakUnits<float>(gain));
  }
  return 0.0;
}

PlayedSweep SweepAsPlayed(const Selection& s, int32_t rate, long double gain, bool right) {
  PlayedSweep p;
  p.shape = SweepShapeOf(s, rate, true);
  p.peak = PeakAsRead(s, gain);
  if (right && s.channelMode == ChannelMode::k180) p.peak = -p.peak;
  p.quarterAhead = right && s.channelMode == ChannelMode::k90;
  return p;
}

std::vector<double> MultitoneAmplitudes(const Selection& s, const MultitoneDesign& design,
                                        double peak, bool right) {
  double each = peak;
  if (s.multitone.level == MultitoneLevel::kRms) {
    // Keeps the sum's RMS at that of one sine of this peak: 16 tones each get peak / 4.
    each = peak / std::sqrt(static_cast<double>(design.bins.size()));
  } else if (s.multitone.level == MultitoneLevel::kPeak) {
    // Shifted on a copy, so the caller's design keeps its phases.
    MultitoneDesign shifted = design;
    if (right && s.channelMode == ChannelMode::k90) {
      for (double& phase : shifted.phases) phase += std::numbers::pi / 2.0;
    }
    each = peak / MultitonePeak(shifted);
  }
  return std::vector<double>(design.bins.size(), each);
}

}  // namespace tessimar::analyse
