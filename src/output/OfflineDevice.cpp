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
  if (!IsSupportedFormat(format)) {
    openDetail_ = "the offline device plays stereo at 44.1, 48, 88.2, 96 or 192 kHz only";
    return kWaveBadFormat;
  }
  Unlend();
  format_ = format;
  queue_.clear();
  reports_.clear();
  passes_ = 0;
  played_ = 0;
  ahead_ = 0;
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

void OfflineDevice::Fail() {
  stalled_ = true;
  DeviceReport r;
  r.kind = DeviceReport::Kind::kFailed;
  r.code = kMmError;
  r.detail = "the samples could not be written";
  reports_.push_back(r);
}

int64_t OfflineDevice::WithinLimit(int64_t from, int64_t count) const {
  if (playLimit_ < 0) return count;
  return std::clamp<int64_t>(playLimit_ - from, 0, count);
}

int64_t OfflineDevice::FramesOf(const WaveHeader& header) const {
  return header.bufferLength / static_cast<uint32_t>(format_.bytesPerFrame());
}

bool OfflineDevice::Write(const WaveHeader& header, int64_t frames) {
  if (format_.encoding == SampleEncoding::kS16) {
    return sink_->WriteSamples(header.data, static_cast<std::size_t>(frames) * kChannels);
  }
  return sink_->WriteEncoded(reinterpret_cast<const unsigned char*>(header.data),
                             static_cast<std::size_t>(frames * format_.bytesPerFrame()));
}

void OfflineDevice::Lend(WaveHeader& header) {
  // The sink's own room holds 16-bit values; other encodings are copied at the submit.
  if (format_.encoding != SampleEncoding::kS16) return;
  const auto values = static_cast<std::size_t>(FramesOf(header)) * kChannels;
  int16_t* room = values > 0 ? sink_->Reserve(values) : nullptr;
  if (room == nullptr) return;  // the refill fills the header's own buffer, the submit copies it
  lent_ = &header;
  lentOwn_ = header.data;
  lentRoom_ = room;
  header.data = room;
}

void OfflineDevice::Unlend() {
  if (lent_ == nullptr) return;
  if (lent_->data == lentRoom_) lent_->data = lentOwn_;
  lent_ = nullptr;
  lentRoom_ = nullptr;
  lentOwn_ = nullptr;
}

void OfflineDevice::Submit(WaveHeader& header) {
  if (!open_ || closing_) return;
  // The lent room is handed to the sink below, or given up; either way the header gets its own
  // buffer back once its samples are where they belong.
  const bool lent = lent_ == &header && header.data == lentRoom_;
  int16_t* own = lent ? lentOwn_ : header.data;
  if (!lent) Unlend();
  if (submitObserver_ != nullptr) {
    int64_t start = played_;
    for (const Queued& q : queue_) start += FramesOf(*q.header);
    submitObserver_->Submitted(header, start);
  }
  Queued entry{.header = &header, .written = false};
  const bool behindWritten =
      std::all_of(queue_.begin(), queue_.end(), [](const Queued& q) { return q.written; });
  if (writeAhead_ && !stalled_ && sink_ != nullptr && !IsLooped(header) && behindWritten) {
    const int64_t n = WithinLimit(played_ + ahead_, FramesOf(header));
    if (n > 0 && !Write(header, n)) {
      Fail();
    } else {
      ahead_ += n;
      entry.written = true;
    }
  }
  if (lent) {
    header.data = own;
    lent_ = nullptr;
    lentRoom_ = nullptr;
    lentOwn_ = nullptr;
  }
  queue_.push_back(entry);
}

int32_t OfflineDevice::Reset() {
  if (!open_) return 0;
  Unlend();
  const auto held = static_cast<int32_t>(queue_.size());
  for (const Queued& q : queue_) Push(DeviceReport::Kind::kDone, q.header);
  queue_.clear();
  passes_ = 0;
  played_ += ahead_;  // in the sink: played as far as the output is concerned
  ahead_ = 0;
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
  Unlend();
  queue_.clear();
  ahead_ = 0;
  reports_.clear();
  open_ = false;
  closing_ = false;
}

bool OfflineDevice::PlayNext() {
  Unlend();  // lent to a header that was not submitted again
  if (!open_ || closing_ || stalled_ || queue_.empty() || sink_ == nullptr) return false;
  const Queued front = queue_.front();
  WaveHeader& h = *front.header;
  const int64_t frames = FramesOf(h);
  const int64_t n = WithinLimit(played_, frames);
  if (front.written) {
    ahead_ -= n;  // went to the sink at its submit
  } else if (n > 0 && !Write(h, n)) {
    Fail();
    return true;
  }
  played_ += n;
  if (n == frames) {
    // The whole pass has played: a looped header goes round again (an empty one would never
    // end and is handed back), any other is done.
    ++passes_;
    const bool again = IsLooped(h) && frames > 0 && (h.loops == kLoopForever || passes_ < h.loops);
    if (!again) {
      queue_.pop_front();
      passes_ = 0;
      // Its next fill is the next in the stream when everything queued has gone already.
      if (writeAhead_ && front.written && !IsLooped(h) && WithinLimit(played_, 1) > 0 &&
          std::all_of(queue_.begin(), queue_.end(), [](const Queued& q) { return q.written; })) {
        Lend(h);
      }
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
