// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The correlation of the left and right channels over a stretch of stereo frames (Pearson's,
// -1 .. 1): +1 for the same signal on both, -1 for one inverted, near 0 for signals 90 degrees
// apart or unrelated. 0 when either channel is constant.
#include <cstdint>

namespace tessimar::view {

double PhaseCorrelation(const float* interleaved, int32_t frames);

}  // namespace tessimar::view
