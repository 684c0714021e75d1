// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame being heard between two readings of the device's played position. The sound
// server is asked where it has played only a few times a second while the signal window reads
// it (each answer is a round trip to the server); the window draws 30 pictures a second, so
// between answers the position is carried on by the clock at the open's sample rate.
#include <cstdint>

namespace tessimar::view {

class HeardEstimate {
 public:
  // The furthest the clock carries a position the device has not confirmed: past it the
  // estimate waits (a stalled device, the end of a run) rather than run into frames not heard.
  static constexpr double kMaxAheadSeconds = 0.4;

  // The frame heard at nowSeconds (any steady clock), given the device's latest reported
  // position and the number of the open it belongs to. A new report, or a new open, is taken
  // as it stands; an unchanged one is carried on from the time it was first seen.
  int64_t At(int64_t reported, int64_t open, double nowSeconds, int32_t sampleRate);

 private:
  int64_t reported_ = -1;
  int64_t open_ = -1;
  double seenAt_ = 0.0;  // when reported_ was first seen
};

}  // namespace tessimar::view
