// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one wave-out device shares between its owner's thread, its writer thread and its
// watchdog thread: the owner's requests, the header queue, the reports, the counters and the
// open stream; and the owner's side of the device (open, submit, reset, close, take a report,
// abandon). The writer is StreamWriter, the watchdog Watchdog.
#include <portaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/HeaderQueue.h"
#include "audio/PortAudioSession.h"
#include "audio/ReportRing.h"
#include "audio/WaveOut.h"
#include "audio/WriterTiming.h"

namespace tessimar::audio {

struct DeviceState {
  explicit DeviceState(std::function<void()> n) : notify(std::move(n)) {}
  DeviceState(const DeviceState&) = delete;
  DeviceState& operator=(const DeviceState&) = delete;

  // Owner's side; the meaning of each is WaveOut's member of the same name.
  uint32_t Open(const std::string& deviceName, const output::OutputFormat& format,
                double suggestedLatency);
  void Submit(WaveHeader& header);
  int32_t RequestReset();  // WaveOut::Reset
  void RequestClose();     // WaveOut::Close
  bool TakeReport(WaveOutReport& report);
  void SetPlayLimit(int64_t frames);
  // Gives up on this open's writer and watchdog: the writer ends by itself, unheard, and
  // keepAlive (which owns *this) stays alive until it has. The owner then uses a new state.
  void Abandon(const std::shared_ptr<DeviceState>& keepAlive);

  // Any thread.
  void Notify() {
    if (notify) notify();
  }
  void StopWatchdog();
  // The writer's proof of life, at the top of every turn of its loop.
  void Beat() {
    heartbeat.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }
  Clock::time_point LastBeat() const {
    return Clock::time_point{Clock::duration(heartbeat.load(std::memory_order_relaxed))};
  }

  // Caller holds mutex. Queues kFailed unless this open already reported a failure (the writer
  // and the watchdog may both see one).
  void ReportFailure(uint32_t code, const char* detail) {
    if (failureReported) return;
    failureReported = true;
    reports.Failed(code, detail);
  }
  // Caller holds mutex. Reports a held header done; it no longer counts as held.
  void HandBack(WaveHeader* header) {
    reports.Done(header);
    headers.HandedBack();
  }

  const std::function<void()> notify;

  std::mutex mutex;
  std::condition_variable wake;  // the writer waits on it for work or a request
  HeaderQueue headers;
  ReportRing reports;
  bool resetRequested = false;
  bool closeRequested = false;
  bool abandoned = false;
  int64_t playLimit = -1;

  bool failureReported = false;  // a kFailed report of this open has been queued
  bool watchdogStop = false;
  std::condition_variable watchdogWake;

  std::atomic<int64_t> underruns{0};
  std::atomic<int64_t> standStills{0};       // over the object's life, as underruns
  std::atomic<int64_t> standStillMicros{0};  // their total length
  std::atomic<int64_t> framesPlayed{0};
  // steady_clock ticks of the writer's latest turn of its loop: the watchdog's evidence that
  // the writer is not stuck inside the sound system.
  std::atomic<Clock::rep> heartbeat{0};
  double latency = 0.0;         // seconds, PortAudio's output latency of the open stream
  output::OutputFormat format;  // of the open stream; set before the writer starts

  // Present open (owner's thread, or the writer while it runs)
  std::optional<PortAudioSession> session;
  PaStream* stream = nullptr;
  std::thread writer;
  std::thread watchdog;
  bool open = false;  // Open succeeded, kClosed not yet taken
  const char* openDetail = "";
  std::string openProblem;  // what openDetail points at when the words are made at the open
  // Hz of the JACK server whose device refused the latest open's rate; 0 for any other outcome.
  int32_t openServerRate = 0;

 private:
  uint32_t StartSession();
  uint32_t OpenStream(const std::string& deviceName, double suggestedLatency);  // in format
  void BeginOpen();
};

}  // namespace tessimar::audio
