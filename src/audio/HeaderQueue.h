// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The headers submitted to a wave-out device and not yet taken by its writer, and the count of
// every header the device holds (queued, being written, or played out and waiting for its done
// report). Never allocates. Not synchronised: the user holds the device's lock.
#include <cstddef>

#include "audio/FixedRing.h"
#include "output/WaveHeader.h"

namespace tessimar::audio {

// Headers a device holds at most; a submit beyond it is ignored.
inline constexpr std::size_t kMaxHeaders = 64;

class HeaderQueue {
 public:
  // Queues header behind the others; false (and nothing queued) when kMaxHeaders are held.
  bool Add(WaveHeader* header) {
    if (held_ >= kMaxHeaders || !queue_.push(header)) return false;
    ++held_;
    return true;
  }
  // The oldest queued header, taken off the queue but still held; nullptr when none is queued.
  WaveHeader* TakeNext() {
    if (queue_.empty()) return nullptr;
    WaveHeader* next = queue_.front();
    queue_.pop();
    return next;
  }
  // A held header has been reported done.
  void HandedBack() { --held_; }
  void Clear() {
    queue_.clear();
    held_ = 0;
  }

  bool empty() const { return queue_.empty(); }  // nothing queued
  std::size_t held() const { return held_; }

 private:
  FixedRing<WaveHeader*, kMaxHeaders> queue_;
  std::size_t held_ = 0;
};

}  // namespace tessimar::audio
