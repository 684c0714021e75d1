// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a scope trace starts so that a steady signal stands still: the latest rising zero
// crossing in a search range, or, with the trigger burst on, the start of the burst (the first
// sample that leaves a stretch of silence). Positions are fractional frames, the crossing
// found by linear interpolation between the two samples around it.
#include <cstdint>
#include <optional>

namespace tessimar::view {

class TriggerFinder {
 public:
  enum class Mode : uint8_t {
    kZeroCrossing,  // rising zero crossing
    kBurst,         // the last quiet frame before a loud one, after at least quietFrames quiet
  };
  // |x| below this is silence for the burst search (-60 dBFS).
  static constexpr float kQuietLevel = 0.001F;

  explicit TriggerFinder(Mode mode = Mode::kZeroCrossing, int32_t quietFrames = 0)
      : mode_(mode), quietFrames_(quietFrames) {}

  // x holds one channel's samples at x[i * stride], i from 0 to to - 1; the latest trigger
  // at or after from (from >= 1) is returned, nullopt when there is none.
  std::optional<double> Find(const float* x, int32_t stride, int32_t from, int32_t to) const;

  Mode mode() const { return mode_; }

 private:
  Mode mode_ = Mode::kZeroCrossing;
  int32_t quietFrames_ = 0;
};

}  // namespace tessimar::view
