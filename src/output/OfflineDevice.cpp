#include "output/OfflineDevice.h"

#include <algorithm>

#include "output/MMErrorMessage.h"
#include "synth/SampleFormat.h"
#include "synth/SampleSink.h"

namespace tessimar::output {
namespace {

bool IsLooped(const WaveHeader& h) {
  return (h.flags & (kHeaderBeginLoop | kHeaderEndLoop)) == (kHeaderBeginLoop | kHeaderEndLoop);
}

}  // namespace

uint32_t OfflineDevice::Open(const std::string& deviceId, const OutputFormat& format,
                             double /*latencySeconds*/) {
  if (open_) return kMmAllocated;
  openDetail_ = "";
  if (!deviceId.empty()) {
    openDetail_ = "the offline device has no named outputs";
    return kMmNoDriver;
  }
  if (!IsSupportedFormat(format)) return kWaveBadFormat;
  queue_.clear();
  reports_.clear();
  passes_ = 0;
  played_ = 0;
  closing_ = false;
  stalled_ = false;
  open_ = true;
  Push(DeviceReport::Kind::kOpened);
  return kMmNoError;
}

void OfflineDevice::Push(DeviceReport::Kind kind, WaveHeader* header) {
  DeviceReport r;
  r.kind = kind;
  r.header = header;
  reports_.push_back(r);
}

void OfflineDevice::Submit(WaveHeader& header) {
  if (!open_ || closing_) return;
  if (submitObserver_ != nullptr) {
    int64_t start = played_;
    for (const WaveHeader* h : queue_) start += h->bufferLength / kBytesPerFrame;
    submitObserver_->Submitted(header, start);
  }
  queue_.push_back(&header);
}

int32_t OfflineDevice::Reset() {
  if (!open_) return 0;
  const auto held = static_cast<int32_t>(queue_.size());
  for (WaveHeader* h : queue_) Push(DeviceReport::Kind::kDone, h);
  queue_.clear();
  passes_ = 0;
  return held;
}

void OfflineDevice::Close() {
  if (!open_ || closing_) return;
  Reset();
  closing_ = true;
  Push(DeviceReport::Kind::kClosed);
}

bool OfflineDevice::TakeReport(DeviceReport& report) {
  if (reports_.empty()) return false;
  report = reports_.front();
  reports_.pop_front();
  if (report.kind == DeviceReport::Kind::kClosed) {
    open_ = false;
    closing_ = false;
  }
  return true;
}

void OfflineDevice::Abandon() {
  queue_.clear();
  reports_.clear();
  open_ = false;
  closing_ = false;
}

bool OfflineDevice::PlayNext() {
  if (!open_ || closing_ || stalled_ || queue_.empty() || sink_ == nullptr) return false;
  WaveHeader& h = *queue_.front();
  const int64_t frames = h.bufferLength / kBytesPerFrame;
  int64_t n = frames;
  if (playLimit_ >= 0) n = std::min(n, playLimit_ - played_);
  if (n > 0) {
    if (!sink_->WriteSamples(h.data, static_cast<std::size_t>(n) * kChannels)) {
      stalled_ = true;
      DeviceReport r;
      r.kind = DeviceReport::Kind::kFailed;
      r.code = kMmError;
      r.detail = "the samples could not be written";
      reports_.push_back(r);
      return true;
    }
    played_ += n;
  }
  if (n == frames) {
    // The whole pass has played: a looped header goes round again (an empty one would never
    // end and is handed back), any other is done.
    ++passes_;
    const bool again = IsLooped(h) && frames > 0 && (h.loops == kLoopForever || passes_ < h.loops);
    if (!again) {
      queue_.pop_front();
      passes_ = 0;
      Push(DeviceReport::Kind::kDone, &h);
    }
  }
  if (playLimit_ >= 0 && played_ >= playLimit_) {
    stalled_ = true;
    Push(DeviceReport::Kind::kLimitReached);
  }
  return true;
}

}  // namespace tessimar::output
