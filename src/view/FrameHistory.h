// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frames the view has taken from the queue, kept by their frame number in the present
// open, so that the frames being heard (the device's played position) can be read back: the
// view shows what is heard, not what was computed last. A header that loops (a fast sweep, a
// test signal) is kept once and its frames repeat for every later position, as the device
// plays them.
#include <cstdint>
#include <memory>

#include "view/FrameQueue.h"

namespace tessimar::view {

class FrameHistory {
 public:
  // capacityFrames is rounded up to a power of two; it must cover the frames submitted ahead
  // of the played position (two step buffers, 2.6 s at 44100 Hz) and the longest read.
  explicit FrameHistory(int32_t capacityFrames);

  // From the next open on, the ring grows (at that open, on the consumer's side) to hold at
  // least seconds of frames at the open's sample rate; 0, the default, keeps the capacity.
  void SetHeldSeconds(double seconds) { heldSeconds_ = seconds; }

  // Takes every block queued; a kOpened block forgets the frames of the open before.
  // Returns the number of frames taken.
  int64_t Drain(FrameQueue& queue);

  // Frames [end - count, end) of this open into out (count interleaved stereo frames); frames
  // not (or no longer) held read as 0. False when no frame of this open is held.
  bool Read(int64_t end, int32_t count, float* out) const;
  // The run's left frequency for frame (0 when unknown).
  double FrequencyAt(int64_t frame) const;

  int32_t sampleRate() const { return sampleRate_; }  // of the present open; 0 before any
  int64_t opens() const { return opens_; }            // opens seen: a change is a new run
  int64_t framesHeld() const { return end_; }         // frames received of this open
  int32_t capacity() const { return static_cast<int32_t>(mask_ + 1); }

 private:
  // The frame number frame is heard as: inside the loop for positions past its end.
  int64_t Map(int64_t frame) const;
  // Frames [first, first + count) as held, without mapping, into out; 0 where not held.
  void CopyHeld(int64_t first, int64_t count, float* out) const;

  uint64_t mask_ = 0;
  std::unique_ptr<float[]> ring_;  // (mask_ + 1) stereo frames
  double heldSeconds_ = 0.0;
  int32_t sampleRate_ = 0;
  int64_t opens_ = 0;
  int64_t end_ = 0;  // one past the last frame received
  int64_t loopStart_ = 0;
  int64_t loopFrames_ = 0;  // 0: the last header plays once
  // The frequency from a frame on, for the latest headers (a step each).
  struct FrequencyMark {
    int64_t fromFrame = 0;
    double hz = 0.0;
  };
  static constexpr int32_t kMarks = 64;
  FrequencyMark marks_[kMarks];
  int32_t markCount_ = 0;  // marks_ used, oldest first (a sliding window)
};

}  // namespace tessimar::view
