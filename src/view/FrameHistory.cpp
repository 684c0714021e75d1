// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/FrameHistory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tessimar::view {

// A capacity of 1000 becomes 1024 slots with mask 1023. ring_ is sized from mask_, so mask_ has to
// be initialized first.
FrameHistory::FrameHistory(int32_t capacityFrames)
    : mask_(std::bit_ceil(static_cast<uint64_t>(std::max(capacityFrames, 2))) - 1),
      ring_(std::make_unique<float[]>((mask_ + 1) * FrameBlock::kChannels)) {}

int64_t FrameHistory::Drain(FrameQueue& queue) {
  int64_t taken = 0;
  while (const FrameBlock* block = queue.Front()) {
    if (block->kind == FrameBlock::Kind::kOpened) {
      sampleRate_ = block->sampleRate;
      const auto wanted = static_cast<uint64_t>(std::ceil(heldSeconds_ * sampleRate_));
      // The ring only grows, and its old contents can go because frame numbers restart at 0 here.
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
      // The gap is capped at the ring's size, which already clears each slot once; a block
      // starting at or before end_ clears none.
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
      // A mark is added only when the frequency changes. With kMarks stored the oldest drops out,
      // and frames before the first one left then report 0.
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
  // Folds only once the ring's end is exactly the loop's end. With a loop of 500 frames from 1000,
  // frame 1700 maps to 1200.
  if (loopFrames_ > 0 && frame >= loopEnd && end_ == loopEnd) {
    return loopStart_ + (frame - loopStart_) % loopFrames_;
  }
  return frame;
}

void FrameHistory::CopyHeld(int64_t first, int64_t count, float* out) const {
  // [first, first + count): frames not held (before the oldest, from end_ on) read as 0; those
  // held are at most two runs of the ring.
  const int64_t oldest = std::max<int64_t>(0, end_ - static_cast<int64_t>(mask_ + 1));
  // If the ring holds 1976 to 2999, reading 100 frames from 1900 gives 76 silent frames, then 24
  // copied ones.
  const int64_t from = std::clamp(oldest, first, first + count);
  const int64_t to = std::clamp(end_, from, first + count);
  std::fill(out, out + 2 * (from - first), 0.0F);
  std::fill(out + 2 * (to - first), out + 2 * count, 0.0F);
  float* held = out + 2 * (from - first);
  int64_t frame = from;
  while (frame < to) {
    const uint64_t slot = static_cast<uint64_t>(frame) & mask_;
    const auto run = std::min<int64_t>(to - frame, static_cast<int64_t>(mask_ + 1 - slot));
    std::memcpy(held, &ring_[slot * 2], sizeof(float) * 2 * static_cast<std::size_t>(run));
    held += 2 * run;
    frame += run;
  }
}

bool FrameHistory::Read(int64_t end, int32_t count, float* out) const {
  // Nothing received since the last open: out is left untouched.
  if (end_ == 0) return false;
  // Copied run by run: up to the loop's end, then from its start again (Map, frame by frame).
  const int64_t loopEnd = loopStart_ + loopFrames_;
  const bool looping = loopFrames_ > 0 && end_ == loopEnd;
  int64_t frame = end - count;
  int64_t done = 0;
  while (done < count) {
    int64_t from = frame;
    int64_t run = count - done;
    if (looping && frame >= loopEnd) {
      from = Map(frame);
      // Stopping at the loop's end makes the next pass map to loopStart_ again.
      run = std::min(run, loopEnd - from);
    } else if (looping) {
      run = std::min(run, loopEnd - frame);
    }
    CopyHeld(from, run, out + 2 * done);
    done += run;
    frame += run;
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
