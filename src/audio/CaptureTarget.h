// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a recording goes while it runs: the ring its capturing thread fills and what that thread
// tells the owner (a failure, the time of the latest piece). SoundInput owns one; its native
// stream fills it on libpulse's thread, a PortAudio input (PortAudioCapture.h, in the PortAudio
// half, which may be a module of its own) in PortAudio's callback. Atomics only between them.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "audio/SampleRing.h"

namespace tessimar::audio {

struct CaptureTarget {
  static int64_t NowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // The capturing thread's: the recording has stopped for good; why must be static storage.
  void Fail(const char* why) {
    if (failed.load(std::memory_order_relaxed)) return;
    failure.store(why, std::memory_order_relaxed);
    failed.store(true, std::memory_order_release);
  }
  // The capturing thread's: a piece has come (into the ring, or as a hole).
  void Delivered() {
    lastDelivery.store(NowNanos(), std::memory_order_relaxed);
    delivered.store(true, std::memory_order_relaxed);
  }

  SampleRing ring;
  std::atomic<bool> failed{false};
  std::atomic<const char*> failure{""};  // static storage only
  std::atomic<int64_t> lastDelivery{0};  // NowNanos() of the latest piece (or of the open)
  std::atomic<bool> delivered{false};    // a first piece has come
  std::atomic<bool> closing{false};      // the owner is closing: a stream's end is no failure
  std::atomic<int64_t> lostExtra{0};     // PortAudio's overflows, which the ring does not see
};

}  // namespace tessimar::audio
