// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/Watchdog.h"

#include <chrono>
#include <mutex>

#include "audio/DeviceState.h"
#include "audio/MMErrorMessage.h"
#include "audio/WriterTiming.h"

namespace tessimar::audio {

// Wakes every kWatchdogPoll and reports a failure when the last beat is older than the stall limit
// plus the latency, e.g. 1000 + 50 = 1050 ms.
void RunWatchdog(DeviceState& s) {
  const auto limit = kStallLimit + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(s.latency));
  std::unique_lock lock(s.mutex);
  while (!s.watchdogStop) {
    s.watchdogWake.wait_for(lock, kWatchdogPoll);
    if (s.watchdogStop || s.failureReported) continue;
    if (Clock::now() - s.LastBeat() <= limit) continue;
    s.ReportFailure(kMmError, "the sound device stopped answering");
    // Notify runs unlocked, so the owner's callback is not called under the state's mutex.
    lock.unlock();
    s.Notify();
    lock.lock();
  }
}

}  // namespace tessimar::audio
