// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/StretchFrames.h"

#include <algorithm>
#include <cstring>

namespace tessimar::plot {

const float* StretchFrames::Get(int64_t first, int64_t count, int64_t keepFrom) {
  const int64_t end = first + count;
  const auto c = static_cast<std::size_t>(channels_);
  if (first < heldFirst_) {
    // Asked for frames already forgotten: the walk does not do this, but a fresh start is
    // right whatever asks.
    heldFirst_ = first;
    heldFrames_ = 0;
  }
  if (end > heldFirst_ + heldFrames_) {
    // Forget what lies before both first and keepFrom, then read on to cover end, at least a
    // whole read's worth where the stretch has it.
    const int64_t keep =
        std::clamp<int64_t>(std::min(first, keepFrom), heldFirst_, heldFirst_ + heldFrames_);
    const int64_t drop = keep - heldFirst_;
    if (drop > 0) {
      std::memmove(held_.data(), held_.data() + static_cast<std::size_t>(drop) * c,
                   static_cast<std::size_t>(heldFrames_ - drop) * c * sizeof(float));
      heldFirst_ = keep;
      heldFrames_ -= drop;
    }
    const int64_t from = heldFirst_ + heldFrames_;
    const int64_t to = std::min(frames_, std::max(end, from + kReadFrames));
    if (end > frames_ || from >= to) {
      error_ = "the picture asked for frames outside the stretch";
      return nullptr;
    }
    held_.resize(static_cast<std::size_t>(to - heldFirst_) * c);
    error_ = source_.Read(from, to - from, read_);
    if (error_.empty() && read_.size() != static_cast<std::size_t>(to - from) * c) {
      error_ = "the file gave fewer frames than asked for";
    }
    if (!error_.empty()) return nullptr;
    std::memcpy(held_.data() + static_cast<std::size_t>(heldFrames_) * c, read_.data(),
                read_.size() * sizeof(float));
    heldFrames_ = to - heldFirst_;
  }
  return held_.data() + static_cast<std::size_t>(first - heldFirst_) * c;
}

}  // namespace tessimar::plot
