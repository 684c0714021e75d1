// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/TriggerFinder.h"

#include <cmath>

namespace tessimar::view {

std::optional<double> TriggerFinder::Find(const float* x, int32_t stride, int32_t from,
                                          int32_t to) const {
  if (from < 1) from = 1;
  if (mode_ == Mode::kBurst) {
    // The latest onset: a sample at or above kQuietLevel after quietFrames quiet ones. The
    // burst starts at phase 0, so the last quiet sample is where it leaves zero.
    std::optional<double> onset;
    int32_t quiet = 0;
    for (int32_t i = 0; i < to; ++i) {
      if (std::fabs(x[static_cast<int64_t>(i) * stride]) < kQuietLevel) {
        ++quiet;
        continue;
      }
      if (quiet >= quietFrames_ && i >= from) onset = static_cast<double>(i - 1);
      quiet = 0;
    }
    return onset;
  }
  for (int32_t i = to - 1; i >= from; --i) {
    const float before = x[static_cast<int64_t>(i - 1) * stride];
    const float at = x[static_cast<int64_t>(i) * stride];
    if (before < 0.0F && at >= 0.0F) {
      return static_cast<double>(i - 1) + static_cast<double>(before) / (before - at);
    }
  }
  return std::nullopt;
}

}  // namespace tessimar::view
