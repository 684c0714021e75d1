// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SignalReadAs.h"

#include "synth/SpeedMode.h"

namespace tessimar::cli {

SignalReadAs SignalReadAsOf(const Selection& s, int channel) {
  SignalReadAs r;
  const SpeedTraits* speed = FindSpeed(s.speedMode);
  r.speedName = speed != nullptr ? std::string(speed->shortForm) : "?";
  r.sweep = s.speedMode == kSyncSweep;
  r.tone = s.speedMode == kNoSweep || s.speedMode == kHarmonics;
  r.twoTone = s.speedMode == kSmpte || s.speedMode == kDin || s.speedMode == kCcif;
  r.multitone = s.speedMode == kMeasurementMultitone;
  // Any channel number other than 2 reads as the left.
  const bool right = channel == 2;
  r.gain = right ? s.rightGain : s.leftGain;
  r.otherGain = right ? s.leftGain : s.rightGain;
  // Silence beside a sounding channel is quiet only under a steady tone: with gains left 0.5 and
  // right 0, channel 2 gives true for kNoSweep but false for kSyncSweep, where crosstalkUnread()
  // then holds.
  r.quiet = r.gain == 0.0L && (r.otherGain == 0.0L || r.tone);
  return r;
}

}  // namespace tessimar::cli
