#include "view/FrameHistory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tessimar::view {

FrameHistory::FrameHistory(int32_t capacityFrames)
    : mask_(std::bit_ceil(static_cast<uint64_t>(std::max(capacityFrames, 2))) - 1),
      ring_(std::make_unique<float[]>((mask_ + 1) * FrameBlock::kChannels)) {}

int64_t FrameHistory::Drain(FrameQueue& queue) {
  int64_t taken = 0;
  while (const FrameBlock* block = queue.Front()) {
    if (block->kind == FrameBlock::Kind::kOpened) {
      sampleRate_ = block->sampleRate;
      const auto wanted = static_cast<uint64_t>(std::ceil(heldSeconds_ * sampleRate_));
      if (wanted > mask_ + 1) {
        mask_ = std::bit_ceil(wanted) - 1;
        ring_ = std::make_unique<float[]>((mask_ + 1) * FrameBlock::kChannels);
      }
      ++opens_;
      end_ = 0;
      loopFrames_ = 0;
      markCount_ = 0;
    } else {
      // Blocks the queue dropped leave a gap: it reads as silence, not as what the ring held
      // before.
      const int64_t gap = std::min<int64_t>(block->startFrame - end_, mask_ + 1);
      for (int64_t i = 0; i < gap; ++i) {
        const uint64_t slot = static_cast<uint64_t>(end_ + i) & mask_;
        ring_[slot * 2] = 0.0F;
        ring_[slot * 2 + 1] = 0.0F;
      }
      for (int32_t i = 0; i < block->frames; ++i) {
        const uint64_t slot = static_cast<uint64_t>(block->startFrame + i) & mask_;
        ring_[slot * 2] = block->samples[i * 2];
        ring_[slot * 2 + 1] = block->samples[i * 2 + 1];
      }
      end_ = std::max(end_, block->startFrame + block->frames);
      loopStart_ = block->loopStart;
      loopFrames_ = block->loopFrames;
      if (markCount_ == 0 || marks_[markCount_ - 1].hz != block->frequencyHz) {
        if (markCount_ == kMarks) {
          std::memmove(marks_, marks_ + 1, sizeof(FrequencyMark) * (kMarks - 1));
          --markCount_;
        }
        marks_[markCount_++] = FrequencyMark{block->startFrame, block->frequencyHz};
      }
      taken += block->frames;
    }
    queue.Pop();
  }
  return taken;
}

int64_t FrameHistory::Map(int64_t frame) const {
  const int64_t loopEnd = loopStart_ + loopFrames_;
  if (loopFrames_ > 0 && frame >= loopEnd && end_ == loopEnd) {
    return loopStart_ + (frame - loopStart_) % loopFrames_;
  }
  return frame;
}

bool FrameHistory::Read(int64_t end, int32_t count, float* out) const {
  if (end_ == 0) return false;
  const int64_t oldest = std::max<int64_t>(0, end_ - static_cast<int64_t>(mask_ + 1));
  const int64_t first = end - count;
  if (first >= oldest && end <= end_) {
    // All held, none past a loop's end (end <= end_): at most two runs of the ring, copied.
    const uint64_t slot = static_cast<uint64_t>(first) & mask_;
    const auto run = static_cast<int32_t>(std::min<uint64_t>(count, mask_ + 1 - slot));
    std::memcpy(out, &ring_[slot * 2], sizeof(float) * 2 * static_cast<std::size_t>(run));
    std::memcpy(out + 2 * static_cast<std::size_t>(run), &ring_[0],
                sizeof(float) * 2 * static_cast<std::size_t>(count - run));
    return true;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int64_t frame = Map(end - count + i);
    if (frame < oldest || frame >= end_) {
      out[i * 2] = 0.0F;
      out[i * 2 + 1] = 0.0F;
      continue;
    }
    const uint64_t slot = static_cast<uint64_t>(frame) & mask_;
    out[i * 2] = ring_[slot * 2];
    out[i * 2 + 1] = ring_[slot * 2 + 1];
  }
  return true;
}

double FrameHistory::FrequencyAt(int64_t frame) const {
  const int64_t mapped = Map(frame);
  double hz = 0.0;
  for (int32_t i = 0; i < markCount_ && marks_[i].fromFrame <= mapped; ++i) hz = marks_[i].hz;
  return hz;
}

}  // namespace tessimar::view
