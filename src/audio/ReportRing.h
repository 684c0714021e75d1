// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reports of one wave-out open, queued in order by the writer and the watchdog and taken
// by the owner. Never allocates. Not synchronised: the user holds the device's lock.
#include <cstddef>
#include <cstdint>

#include "audio/FixedRing.h"
#include "audio/HeaderQueue.h"
#include "audio/WaveOut.h"

namespace tessimar::audio {

// One kDone per held header, plus kOpened, kFailed, kLimitReached and kClosed: the ring never
// fills, so the queueing functions need no answer.
inline constexpr std::size_t kMaxReports = kMaxHeaders + 8;

class ReportRing {
 public:
  void Opened() { Push(Of(WaveOutReport::Kind::kOpened)); }
  void Done(WaveHeader* header) {
    WaveOutReport r = Of(WaveOutReport::Kind::kDone);
    r.header = header;
    Push(r);
  }
  // detail: static storage
  void Failed(uint32_t code, const char* detail) {
    WaveOutReport r = Of(WaveOutReport::Kind::kFailed);
    r.code = code;
    r.detail = detail;
    Push(r);
  }
  void LimitReached() { Push(Of(WaveOutReport::Kind::kLimitReached)); }
  void Closed() { Push(Of(WaveOutReport::Kind::kClosed)); }

  // Takes the oldest report; false when none is waiting.
  bool Take(WaveOutReport& report) {
    if (ring_.empty()) return false;
    report = ring_.front();
    ring_.pop();
    return true;
  }
  void Clear() { ring_.clear(); }

 private:
  static WaveOutReport Of(WaveOutReport::Kind kind) {
    WaveOutReport r;
    r.kind = kind;
    return r;
  }
  void Push(const WaveOutReport& report) { ring_.push(report); }
  FixedRing<WaveOutReport, kMaxReports> ring_;
};

}  // namespace tessimar::audio
