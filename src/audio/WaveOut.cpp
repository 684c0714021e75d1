// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/WaveOut.h"

#include <chrono>
#include <memory>
#include <thread>

#include "audio/DeviceState.h"
#include "audio/LibraryNoise.h"
#include "audio/MMErrorMessage.h"
#include "audio/WriterTiming.h"

namespace tessimar::audio {

// The owner's, the writer's and the watchdog's shared state; the writer (StreamWriter) and the
// watchdog (Watchdog) run over it.
struct WaveOut::Shared final : DeviceState {
  using DeviceState::DeviceState;
};

// The state sits behind a shared_ptr because Abandon passes that pointer on, so it can outlive
// this object.
WaveOut::WaveOut(std::function<void()> notify)
    : shared_(std::make_shared<Shared>(std::move(notify))) {}

// Resets first so that queued headers come back, then drains the reports, since taking kClosed is
// what ends the open. After 1.5 s it abandons the writer instead of waiting on.
WaveOut::~WaveOut() {
  if (!shared_->open) return;
  Reset();
  Close();
  const auto deadline = Clock::now() + std::chrono::milliseconds(1500);
  WaveOutReport report;
  while (shared_->open && Clock::now() < deadline) {
    // open is tested again before each take because the report just taken may have been kClosed;
    // the reports themselves are dropped.
    while (shared_->open && TakeReport(report)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (shared_->open) Abandon();
}

uint32_t WaveOut::Open(const std::string& deviceId, const output::OutputFormat& format,
                       double suggestedLatency) {
  DeviceState& s = *shared_;
  if (s.open) return kMmAllocated;
  // Set before the format check, so a refused format leaves 0 here and not the rate of an earlier
  // open.
  s.openServerRate = 0;
  if (!output::IsSupportedFormat(format)) {
    s.openDetail = "only stereo at 44.1, 48, 88.2, 96 or 192 kHz is played";
    return kWaveBadFormat;
  }
  return s.Open(deviceId, format, suggestedLatency);
}

const char* WaveOut::openErrorDetail() const { return shared_->openDetail; }

int32_t WaveOut::openServerRate() const { return shared_->openServerRate; }

void WaveOut::Submit(WaveHeader& header) { shared_->Submit(header); }

int32_t WaveOut::Reset() { return shared_->RequestReset(); }

void WaveOut::Close() { shared_->RequestClose(); }

bool WaveOut::TakeReport(WaveOutReport& report) { return shared_->TakeReport(report); }

// Swaps in a new state and leaves the old one to the stuck writer; does nothing when no device is
// open.
void WaveOut::Abandon() {
  if (!shared_->open) return;
  shared_->Abandon(shared_);
  // The writer is stuck inside the library and will not stop the filter itself.
  PortAudioNoiseFilter().Stop();
  // A fresh state for the next open; the gap counts are the object's, over all opens.
  auto fresh = std::make_shared<Shared>(shared_->notify);
  // Copied one time: what the old writer counts after this stays in the old state.
  fresh->underruns.store(shared_->underruns.load());
  fresh->standStills.store(shared_->standStills.load());
  fresh->standStillMicros.store(shared_->standStillMicros.load());
  // Comes last because the lines above still read notify and the counts from the old state.
  shared_ = std::move(fresh);
}

void WaveOut::SetPlayLimit(int64_t frames) { shared_->SetPlayLimit(frames); }

bool WaveOut::isOpen() const { return shared_->open; }
int64_t WaveOut::underruns() const { return shared_->underruns.load(std::memory_order_relaxed); }
int64_t WaveOut::standStills() const {
  return shared_->standStills.load(std::memory_order_relaxed);
}
int64_t WaveOut::standStillMicros() const {
  return shared_->standStillMicros.load(std::memory_order_relaxed);
}
int64_t WaveOut::framesPlayed() const {
  return shared_->framesPlayed.load(std::memory_order_relaxed);
}
double WaveOut::outputLatencySeconds() const { return shared_->latency; }

}  // namespace tessimar::audio
