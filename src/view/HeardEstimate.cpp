// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/HeardEstimate.h"

#include <algorithm>
#include <cmath>

namespace tessimar::view {

// Starts again from the reported frame on any change or a clock that steps back, else adds the
// time since: 0.1 s at 48000 Hz adds 4800 frames, 0.4 s or more 19200.
int64_t HeardEstimate::At(int64_t reported, int64_t open, double nowSeconds, int32_t sampleRate) {
  if (reported != reported_ || open != open_ || nowSeconds < seenAt_) {
    reported_ = reported;
    open_ = open;
    seenAt_ = nowSeconds;
    return reported;
  }
  const double ahead = std::min(nowSeconds - seenAt_, kMaxAheadSeconds) * sampleRate;
  return reported + std::llround(ahead);
}

}  // namespace tessimar::view
