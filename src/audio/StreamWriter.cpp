// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/StreamWriter.h"

#include <portaudio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "audio/DeviceState.h"
#include "audio/FixedRing.h"
#include "audio/HeaderQueue.h"
#include "audio/LibraryNoise.h"
#include "audio/MMErrorMessage.h"
#include "audio/WriterTiming.h"
#include "output/OutputDevice.h"
#include "synth/SampleFormat.h"

namespace tessimar::audio {
namespace {

constexpr auto kStandStillGap = std::chrono::microseconds(output::kStandStillGapMicros);

// Silence for kMaxWriteFrames frames of any encoding: all-zero bytes are 0 in integers and 0.0
// in float, and 8 bytes a frame is the widest (float stereo).
constexpr std::array<int32_t, 2 * kMaxWriteFrames> kSilence{};

bool IsLooped(const WaveHeader& h) {
  return (h.flags & (kHeaderBeginLoop | kHeaderEndLoop)) == (kHeaderBeginLoop | kHeaderEndLoop);
}

// The owner's requests as the writer took them at the top of a turn.
struct Requests {
  bool reset = false;    // a reset (or a close with headers left) handed everything back
  bool closing = false;  // Close: play out what is buffered, then end
  int64_t limit = -1;    // frames this open may play; negative: no limit
};

// The stream's fill as its write space tells it; measured once a turn while it plays.
struct Level {
  long avail = 0;        // frames the stream has room for now
  int64_t buffered = 0;  // frames written and not yet played
  int64_t played = 0;    // frames of this open that have gone out of the device
};

class StreamWriter {
 public:
  explicit StreamWriter(DeviceState& state)
      : s_(state),
        latencyTime_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(state.latency))) {}

  void Run();

 private:
  // A header fully written to the stream whose last frame has not yet played.
  struct Unplayed {
    WaveHeader* header;
    int64_t endFrame;  // value of written_ after its last frame
  };

  Requests TakeRequests();
  void TakeNextHeader();
  void HandBackAll();
  void DropBuffered();
  bool Measure(Level& level, int64_t limit);
  Clock::duration StallLimit() const;
  bool Stalled(const Level& level);
  bool HandBackPlayed(const Level& level, int64_t limit);
  bool ReportLimit(const Level& level, int64_t limit);
  bool NudgeStart(const Level& level, bool nothingQueued);
  bool PlayedOut(const Level& level) const;
  bool WriteChunk(const Level& level, int64_t limit);
  bool RanDry(const Level& level) const;
  long ChunkFrames(int64_t limit) const;
  void CountUnderflow();
  void Advance(long frames);
  void WaitForWork(bool closing);
  std::chrono::milliseconds NapLength(bool closing) const;
  bool StartStream();
  void Fail(const char* detail);
  void FailAndStop(const char* detail);
  void CloseAndReport();

  DeviceState& s_;
  const Clock::duration latencyTime_;
  FixedRing<Unplayed, kMaxHeaders> unplayed_;
  WaveHeader* current_ = nullptr;  // the header being written
  uint32_t currentFrames_ = 0;
  uint32_t offset_ = 0;  // frames of current_ already written in this pass
  uint32_t loopsLeft_ = 0;
  int64_t written_ = 0;     // frames written to the stream in this open
  int64_t playedBase_ = 0;  // frames counted as played when the stream (re)started
  long startAvail_ = 0;     // free space of an empty stream buffer
  bool active_ = false;     // stream started
  bool failed_ = false;     // this open has failed; nothing more is written
  bool limitReported_ = false;
  bool moved_ = false;  // the write space has moved since the stream started
  long lastAvail_ = -1;
  int64_t bufferedAtWrite_ = 0;  // frames the stream held right after the latest write
  Clock::time_point lastMove_ = Clock::now();    // the write space last changed
  Clock::time_point lastPlayed_ = Clock::now();  // it last grew (the device played), or was empty
  Clock::time_point lastWrite_ = Clock::now();   // the latest write call returned
};

// One turn: take the owner's requests; while the stream plays, see how far it has got, hand
// back what has played and get a short start going; end once a close has played out; else
// write one chunk, or nap until there is something to do. Every nap is bounded, so the
// heartbeat moves unless PortAudio holds the writer.
void StreamWriter::Run() {
  static_cast<void>(PortAudioNoiseFilter().Start());  // off the terminal while the stream runs
  if (!StartStream()) Fail("the sound device did not start");
  for (;;) {
    s_.Beat();
    const Requests requests = TakeRequests();
    if (requests.reset) DropBuffered();
    Level level;
    if (active_ && !failed_) {
      if (!Measure(level, requests.limit) || Stalled(level))
        continue;  // failed; the stream is stopped
      const bool nothingQueued = HandBackPlayed(level, requests.limit);
      if (NudgeStart(level, nothingQueued)) continue;
    }
    if (requests.closing && current_ == nullptr && PlayedOut(level)) break;
    if (WriteChunk(level, requests.limit)) continue;
    WaitForWork(requests.closing);
  }
  CloseAndReport();
}

// Under the lock: a reset hands back every header in submission order (a close with headers
// still to play, a loop say, counts as a reset); then the next queued header becomes current
// unless one is or the open has failed.
Requests StreamWriter::TakeRequests() {
  Requests requests;
  std::lock_guard lock(s_.mutex);
  if (s_.closeRequested && (current_ != nullptr || !s_.headers.empty())) {
    s_.resetRequested = true;
  }
  if (s_.resetRequested) {
    s_.resetRequested = false;
    HandBackAll();
    requests.reset = true;
  }
  if (current_ == nullptr && !failed_) TakeNextHeader();
  requests.closing = s_.closeRequested;
  requests.limit = s_.playLimit;
  return requests;
}

// Caller holds the lock. Makes the oldest queued header current, from its first frame and
// with its loop count; nothing when none is queued.
void StreamWriter::TakeNextHeader() {
  WaveHeader* next = s_.headers.TakeNext();
  if (next == nullptr) return;
  current_ = next;
  currentFrames_ = next->bufferLength / static_cast<uint32_t>(s_.format.bytesPerFrame());
  offset_ = 0;
  loopsLeft_ = IsLooped(*next) ? next->loops : 1;
}

// Caller holds the lock. Reports every held header done, in the order they were submitted:
// played out, playing, queued.
void StreamWriter::HandBackAll() {
  while (!unplayed_.empty()) {
    s_.HandBack(unplayed_.front().header);
    unplayed_.pop();
  }
  if (current_ != nullptr) s_.HandBack(current_);
  current_ = nullptr;
  while (WaveHeader* queued = s_.headers.TakeNext()) s_.HandBack(queued);
}

// After a reset: the stream drops what it buffered (the reset's "at once"), everything written
// counts as played, and the owner hears of the done reports.
void StreamWriter::DropBuffered() {
  if (active_) {
    Pa_AbortStream(s_.stream);
    active_ = false;
    s_.framesPlayed.store(written_, std::memory_order_relaxed);
  }
  s_.Notify();
}

// Reads the write space and from it what is buffered and what has played (published as
// framesPlayed). False when the stream failed; it is then stopped and kFailed queued.
bool StreamWriter::Measure(Level& level, int64_t limit) {
  level.avail = Pa_GetStreamWriteAvailable(s_.stream);
  if (level.avail < 0) {
    FailAndStop(Pa_GetErrorText(static_cast<PaError>(level.avail)));
    return false;
  }
  level.buffered = startAvail_ > level.avail ? startAvail_ - level.avail : 0;
  const bool nothingToWrite = current_ == nullptr || (limit >= 0 && written_ >= limit);
  if (moved_ && nothingToWrite && level.avail == lastAvail_ &&
      Clock::now() - lastMove_ > latencyTime_ + kPlayOutGrace) {
    level.buffered = 0;  // what the plugin still counts has played (see kPlayOutGrace)
  }
  level.played = std::max(written_ - level.buffered, playedBase_);
  s_.framesPlayed.store(level.played, std::memory_order_relaxed);
  return true;
}

// A write space that moves restarts the stall clock. One that has not moved for the stall
// limit while audio is buffered is a device that stopped playing: true, with the stream stopped
// and kFailed queued. Room that grows after the device played nothing for kStandStillGap or
// more, with audio buffered, ends a stand-still: a gap, counted with its length.
bool StreamWriter::Stalled(const Level& level) {
  const Clock::time_point now = Clock::now();
  if (level.buffered == 0) lastPlayed_ = now;  // nothing to play: nothing to wait for
  if (level.avail != lastAvail_) {
    // More room than at the last look: the device has played (our writes only take room).
    if (level.avail > lastAvail_) {
      const auto still = now - lastPlayed_;
      if (moved_ && still >= kStandStillGap) {
        s_.standStills.fetch_add(1, std::memory_order_relaxed);
        s_.standStillMicros.fetch_add(
            std::chrono::duration_cast<std::chrono::microseconds>(still).count(),
            std::memory_order_relaxed);
      }
      moved_ = true;
      lastPlayed_ = now;
    }
    lastAvail_ = level.avail;
    lastMove_ = now;
    return false;
  }
  if (level.buffered == 0 || now - lastMove_ <= StallLimit()) return false;
  FailAndStop("the sound device stopped playing");
  return true;
}

// kStallLimit; before the first move, the sound server's start hold (kStartHoldLimit).
Clock::duration StreamWriter::StallLimit() const {
  return moved_ ? Clock::duration(kStallLimit) : Clock::duration(kStartHoldLimit);
}

// Reports done every written header whose last frame has played, and the play limit once
// reached; notifies the owner if anything was queued. Returns whether nothing is left to write
// (no current header, none queued), read under the same lock.
bool StreamWriter::HandBackPlayed(const Level& level, int64_t limit) {
  bool reported = false;
  bool nothingQueued = false;
  {
    std::lock_guard lock(s_.mutex);
    while (!unplayed_.empty() && unplayed_.front().endFrame <= level.played) {
      s_.HandBack(unplayed_.front().header);
      unplayed_.pop();
      reported = true;
    }
    if (ReportLimit(level, limit)) reported = true;
    nothingQueued = current_ == nullptr && s_.headers.empty();
  }
  if (reported) s_.Notify();
  return nothingQueued;
}

// Caller holds the lock. Queues kLimitReached once, when the limit's last frame has been
// written and has played.
bool StreamWriter::ReportLimit(const Level& level, int64_t limit) {
  if (limit < 0 || limitReported_ || written_ < limit || level.played < limit) return false;
  limitReported_ = true;
  s_.reports.LimitReached();
  return true;
}

// The device starts consuming only once its buffer holds a start amount; audio shorter than
// that with nothing behind it (steps of a millisecond or two) would wait for ever. After
// kStartNudge without a write, silence behind it starts the device. True when silence was
// written (the turn is over).
bool StreamWriter::NudgeStart(const Level& level, bool nothingQueued) {
  if (level.played != playedBase_ || level.buffered <= 0 || !nothingQueued || level.avail <= 0 ||
      Clock::now() - lastWrite_ <= kStartNudge) {
    return false;
  }
  const long frames = std::min(level.avail, kMaxWriteFrames);
  const PaError err =
      Pa_WriteStream(s_.stream, kSilence.data(), static_cast<unsigned long>(frames));
  if (err == paNoError || err == paOutputUnderflowed) written_ += frames;
  lastWrite_ = Clock::now();
  return true;
}

// Whether a close may stop the stream: nothing buffered and every written header handed back,
// or the buffer stopped moving for the latency plus kPlayOutGrace (the end of a slow sweep has
// had its time), or there is no playing stream.
bool StreamWriter::PlayedOut(const Level& level) const {
  if (!active_ || failed_) return true;
  if (level.buffered == 0 && unplayed_.empty()) return true;
  return Clock::now() - lastMove_ > latencyTime_ + kPlayOutGrace;
}

// Writes the next chunk of the current header (ChunkFrames), no more than the stream has room
// for, so the write never waits; small free space is left to grow unless the whole buffer is
// that small. A stream stopped by a reset is started first (its first chunk follows in a later
// turn). True when the turn is over (written or failed); false when there is nothing to write
// now.
bool StreamWriter::WriteChunk(const Level& level, int64_t limit) {
  const long avail = level.avail;
  const bool limitHit = limit >= 0 && written_ >= limit;
  if (current_ == nullptr || failed_ || limitHit) return false;
  if (!active_ && !StartStream()) {
    Fail("the sound device did not start");
    return true;
  }
  long frames = ChunkFrames(limit);
  const long worthWriting = std::min(kMinWriteFrames, std::max(1L, startAvail_ / 2));
  if (avail < frames && avail < worthWriting) return false;
  frames = std::min(frames, avail);
  const PaError err =
      frames > 0 ? Pa_WriteStream(s_.stream,
                                  current_->data +
                                      static_cast<std::size_t>(s_.format.bytesPerFrame()) * offset_,
                                  static_cast<unsigned long>(frames))
                 : paNoError;
  const bool dry = RanDry(level);
  lastWrite_ = Clock::now();
  bufferedAtWrite_ = level.buffered + frames;
  if (err == paOutputUnderflowed || dry) {
    CountUnderflow();
    // A stream that ran dry starts again as at the start: through the pulse plugin on an idle
    // PulseAudio sink its write space then stands still for up to 2 s (kStartHoldLimit).
    moved_ = false;
    lastMove_ = lastWrite_;
  } else if (err != paNoError) {
    FailAndStop(Pa_GetErrorText(err));
    return true;
  }
  Advance(frames);
  return true;
}

// Whether the device ran out of audio since the last write: its buffer is back at empty, and
// longer has passed than what it held would play for. Plugins (pulse, pipewire) do not always
// make PortAudio report the underflow; an unpaced device (the file device) empties at once and
// is never dry by this rule.
bool StreamWriter::RanDry(const Level& level) const {
  if (!active_ || !moved_ || written_ <= playedBase_ || level.avail < startAvail_) return false;
  const auto held = std::chrono::duration<double>(static_cast<double>(bufferedAtWrite_) /
                                                  static_cast<double>(s_.format.sampleRate));
  return Clock::now() - lastWrite_ > held + kStartNudge;
}

// The rest of the current header's pass, at most kMaxWriteFrames, and not past the play limit.
long StreamWriter::ChunkFrames(int64_t limit) const {
  long frames = static_cast<long>(currentFrames_ - offset_);
  if (frames > kMaxWriteFrames) frames = kMaxWriteFrames;
  if (limit >= 0 && written_ + frames > limit) frames = static_cast<long>(limit - written_);
  return frames;
}

// The stream ran dry before this write: one underrun more on the device's count.
void StreamWriter::CountUnderflow() { s_.underruns.fetch_add(1, std::memory_order_relaxed); }

// Moves past frames written frames. At the end of a pass a looped header with passes left
// starts again; any other goes to the unplayed list, to be handed back once it has played.
void StreamWriter::Advance(long frames) {
  written_ += frames;
  offset_ += static_cast<uint32_t>(frames);
  if (offset_ < currentFrames_) return;
  offset_ = 0;
  const bool again = IsLooped(*current_) && currentFrames_ > 0 &&
                     (current_->loops == kLoopForever || --loopsLeft_ > 0);
  if (again) return;
  unplayed_.push({current_, written_});
  current_ = nullptr;
}

// Nothing to write now: naps until a request or a submit wakes it, or NapLength has passed.
// Returns at once when a request or a header is already waiting.
void StreamWriter::WaitForWork(bool closing) {
  std::unique_lock lock(s_.mutex);
  if (s_.resetRequested || (s_.closeRequested && !closing) ||
      (current_ == nullptr && !s_.headers.empty() && !failed_)) {
    return;
  }
  s_.wake.wait_for(lock, NapLength(closing));
}

// Pending done reports or a close want a quick look; a full buffer can wait until about half of
// it has played (a few wake-ups a second in a loop); an idle device waits for a submit.
std::chrono::milliseconds StreamWriter::NapLength(bool closing) const {
  if (!unplayed_.empty() || closing) return kShortNap;
  if (current_ == nullptr) return kIdleNap;
  const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(latencyTime_ / 2);
  return std::clamp(half, kShortNap, kLongestNap);
}

// Starts the stream and takes its empty-buffer write space as the mark for buffered audio;
// what was written before counts as played. False when it did not start or cannot tell its
// write space.
bool StreamWriter::StartStream() {
  const PaError err = Pa_StartStream(s_.stream);
  if (err != paNoError) return false;
  active_ = true;
  startAvail_ = Pa_GetStreamWriteAvailable(s_.stream);
  playedBase_ = written_;
  moved_ = false;
  lastAvail_ = startAvail_;
  lastMove_ = Clock::now();
  lastPlayed_ = lastMove_;
  return startAvail_ >= 0;
}

// The open has failed: nothing more is written, and kFailed is queued unless this open already
// reported a failure. The owner is told either way.
void StreamWriter::Fail(const char* detail) {
  {
    std::lock_guard lock(s_.mutex);
    if (!failed_) {
      failed_ = true;
      s_.ReportFailure(kMmError, detail);
    }
  }
  s_.Notify();
}

// Fail, and stop the stream dropping what it holds.
void StreamWriter::FailAndStop(const char* detail) {
  Fail(detail);
  Pa_AbortStream(s_.stream);
  active_ = false;
}

// The end of the open: the watchdog stops, the stream stops and closes, every header still
// held is handed back and kClosed is queued as the very last report (not after Abandon).
void StreamWriter::CloseAndReport() {
  s_.StopWatchdog();
  if (active_) Pa_AbortStream(s_.stream);
  Pa_CloseStream(s_.stream);
  s_.stream = nullptr;
  PortAudioNoiseFilter().Stop();  // before kClosed: what the owner prints next comes after
  bool quiet = false;
  {
    std::lock_guard lock(s_.mutex);
    HandBackAll();
    quiet = s_.abandoned;
    if (!quiet) s_.reports.Closed();
  }
  if (!quiet) s_.Notify();
}

}  // namespace

void RunStreamWriter(DeviceState& state) {
  StreamWriter writer(state);
  writer.Run();
}

}  // namespace tessimar::audio
