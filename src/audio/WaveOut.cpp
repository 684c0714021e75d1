#include "audio/WaveOut.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "audio/FixedRing.h"
#include "audio/MMErrorMessage.h"
#include "audio/PortAudioSession.h"
#include "synth/SampleFormat.h"

namespace tessimar::audio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeaders = 64;  // headers queued or waiting for their done report
constexpr std::size_t kMaxReports = kMaxHeaders + 8;
constexpr long kMaxWriteFrames = 4096;   // one Pa_WriteStream call, about 93 ms
constexpr long kMinWriteFrames = 256;    // smaller free space is left until it grows (5.8 ms)
// A stream whose free space has not moved while audio is buffered has stopped playing: a dead
// sound server, a removed device.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);
constexpr double kSuggestedLatency = kSteppedLatency;
// How long audio below the device's start amount may wait for more before silence follows it.
constexpr auto kStartNudge = std::chrono::milliseconds(20);
constexpr std::array<int16_t, 2 * kMaxWriteFrames> kSilence{};
// Close waits this long past the latency for buffered audio to play before stopping anyway.
constexpr auto kPlayOutGrace = std::chrono::milliseconds(200);

bool IsLooped(const WaveHeader& h) {
  return (h.flags & (kHeaderBeginLoop | kHeaderEndLoop)) == (kHeaderBeginLoop | kHeaderEndLoop);
}

uint32_t OpenErrorCode(PaError error) {
  switch (error) {
    case paInsufficientMemory:
      return kMmNoMem;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
    case paIncompatibleStreamHostApi:
      return kWaveBadFormat;
    case paInvalidDevice:
    case paNoDevice:
      return kMmNoDriver;
    case paDeviceUnavailable: {
      // ALSA says EBUSY when another program holds the device; anything else is a device that
      // is not there (no default PCM, no sound server).
      const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
      if (info != nullptr && info->errorCode == -EBUSY) return kMmAllocated;
      return kMmNoDriver;
    }
    default:
      return kMmError;
  }
}

// PortAudio 19.6 fails an assertion inside Pa_Initialize when ALSA has neither a sound card
// nor a default PCM. That machine has no output at all: say so without asking PortAudio.
bool AlsaHasSomeOutput() {
  int card = -1;
  if (snd_card_next(&card) == 0 && card >= 0) return true;
  if (snd_config_update() < 0 || snd_config == nullptr) return false;
  snd_config_t* node = nullptr;
  return snd_config_search(snd_config, "pcm.default", &node) == 0;
}

}  // namespace

struct WaveOut::Shared {
  explicit Shared(std::function<void()> n) : notify(std::move(n)) {}

  const std::function<void()> notify;

  std::mutex mutex;
  std::condition_variable wake;  // the writer waits on it for work or a request
  FixedRing<WaveHeader*, kMaxHeaders> queue;  // submitted, not yet started by the writer
  FixedRing<WaveOutReport, kMaxReports> reports;
  std::size_t heldHeaders = 0;  // submitted and not yet reported done
  bool resetRequested = false;
  bool closeRequested = false;
  bool abandoned = false;
  int64_t playLimit = -1;

  bool failureReported = false;  // a kFailed report of this open has been queued
  bool watchdogStop = false;
  std::condition_variable watchdogWake;

  std::atomic<int64_t> underruns{0};
  std::atomic<int64_t> framesPlayed{0};
  // steady_clock ticks of the writer's latest turn of its loop: the watchdog's evidence that
  // the writer is not stuck inside the sound system.
  std::atomic<Clock::rep> heartbeat{0};
  double latency = 0.0;

  // Present open (owner's thread, or the writer while it runs)
  std::optional<PortAudioSession> session;
  PaStream* stream = nullptr;
  std::thread writer;
  std::thread watchdog;
  bool open = false;  // Open succeeded, kClosed not yet taken
  const char* openDetail = "";

  // Caller holds mutex. Returns false only when the queue is full, which the header limit
  // rules out.
  bool PushReport(const WaveOutReport& report) { return reports.push(report); }
  void Notify() {
    if (notify) notify();
  }
  void WriterLoop();
  void WatchdogLoop();
  void StopWatchdog() {
    {
      std::lock_guard lock(mutex);
      watchdogStop = true;
    }
    watchdogWake.notify_all();
  }
};

void WaveOut::Shared::WatchdogLoop() {
  const auto limit = kStallLimit + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(latency));
  std::unique_lock lock(mutex);
  while (!watchdogStop) {
    watchdogWake.wait_for(lock, std::chrono::milliseconds(500));
    if (watchdogStop || failureReported) continue;
    const Clock::time_point beat{Clock::duration(heartbeat.load(std::memory_order_relaxed))};
    if (Clock::now() - beat <= limit) continue;
    // The writer has been inside PortAudio for too long: a sound server that stopped
    // answering. The owner closes, and abandons the writer if it never comes back.
    failureReported = true;
    WaveOutReport r;
    r.kind = WaveOutReport::Kind::kFailed;
    r.code = kMmError;
    r.detail = "the sound device stopped answering";
    PushReport(r);
    lock.unlock();
    Notify();
    lock.lock();
  }
}

void WaveOut::Shared::WriterLoop() {
  // Headers fully written to the stream whose last frame has not yet played.
  struct Unplayed {
    WaveHeader* header;
    int64_t endFrame;
  };
  FixedRing<Unplayed, kMaxHeaders> unplayed;
  WaveHeader* current = nullptr;
  uint32_t currentFrames = 0;
  uint32_t offset = 0;  // frames of current already written
  uint32_t loopsLeft = 0;
  int64_t written = 0;  // frames written to the stream in this open
  int64_t playedBase = 0;  // frames counted as played when the stream (re)started
  long startAvail = 0;     // free space of an empty stream buffer
  bool active = false;     // stream started
  bool failed = false;
  bool limitReported = false;
  long lastAvail = -1;
  Clock::time_point lastMove = Clock::now();
  Clock::time_point lastWrite = Clock::now();
  const auto latencyTime =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(latency));

  auto fail = [&](uint32_t code, const char* detail) {
    // Caller holds the lock.
    if (failed) return;
    failed = true;
    if (failureReported) return;
    failureReported = true;
    WaveOutReport r;
    r.kind = WaveOutReport::Kind::kFailed;
    r.code = code;
    r.detail = detail;
    PushReport(r);
  };
  auto handBack = [&](WaveHeader* h) {
    WaveOutReport r;
    r.kind = WaveOutReport::Kind::kDone;
    r.header = h;
    PushReport(r);
    --heldHeaders;
  };
  auto start = [&]() -> bool {
    const PaError err = Pa_StartStream(stream);
    if (err != paNoError) return false;
    active = true;
    startAvail = Pa_GetStreamWriteAvailable(stream);
    playedBase = written;
    lastAvail = startAvail;
    lastMove = Clock::now();
    return startAvail >= 0;
  };

  {
    std::unique_lock lock(mutex);
    lock.unlock();
    const bool started = start();
    lock.lock();
    if (!started) {
      fail(kMmError, "the sound device did not start");
      lock.unlock();
      Notify();
    }
  }

  for (;;) {
    heartbeat.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    std::unique_lock lock(mutex);
    bool notifyNow = false;
    bool abortStream = false;
    // A close with headers still to play (a loop, say) hands them back first, as a reset does.
    if (closeRequested && (current != nullptr || !queue.empty())) resetRequested = true;
    if (resetRequested) {
      resetRequested = false;
      // Hand back in the order they were submitted: played out, playing, queued.
      while (!unplayed.empty()) {
        handBack(unplayed.front().header);
        unplayed.pop();
      }
      if (current != nullptr) handBack(current);
      current = nullptr;
      while (!queue.empty()) {
        handBack(queue.front());
        queue.pop();
      }
      abortStream = active;
      notifyNow = true;
    }
    if (current == nullptr && !queue.empty() && !failed) {
      current = queue.front();
      queue.pop();
      currentFrames = current->bufferLength / kBytesPerFrame;
      offset = 0;
      loopsLeft = IsLooped(*current) ? current->loops : 1;
    }
    const bool closing = closeRequested;
    const int64_t limit = playLimit;
    lock.unlock();

    if (abortStream) {
      Pa_AbortStream(stream);  // drops what is buffered: the reset's "at once"
      active = false;
      framesPlayed.store(written, std::memory_order_relaxed);
    }
    if (notifyNow) Notify();

    long avail = 0;
    if (active && !failed) {
      avail = Pa_GetStreamWriteAvailable(stream);
      if (avail < 0) {
        lock.lock();
        fail(kMmError, Pa_GetErrorText(static_cast<PaError>(avail)));
        lock.unlock();
        Notify();
        Pa_AbortStream(stream);
        active = false;
        continue;
      }
      const int64_t buffered = startAvail > avail ? startAvail - avail : 0;
      const int64_t played = written - buffered > playedBase ? written - buffered : playedBase;
      framesPlayed.store(played, std::memory_order_relaxed);
      if (avail != lastAvail) {
        lastAvail = avail;
        lastMove = Clock::now();
      } else if (buffered > 0 && Clock::now() - lastMove > kStallLimit + latencyTime) {
        lock.lock();
        fail(kMmError, "the sound device stopped playing");
        lock.unlock();
        Notify();
        Pa_AbortStream(stream);
        active = false;
        continue;
      }
      bool reported = false;
      lock.lock();
      while (!unplayed.empty() && unplayed.front().endFrame <= played) {
        handBack(unplayed.front().header);
        unplayed.pop();
        reported = true;
      }
      if (limit >= 0 && !limitReported && written >= limit && played >= limit) {
        limitReported = true;
        WaveOutReport r;
        r.kind = WaveOutReport::Kind::kLimitReached;
        PushReport(r);
        reported = true;
      }
      const bool nothingQueued = current == nullptr && queue.empty();
      lock.unlock();
      if (reported) Notify();

      // The device starts consuming only once its buffer holds a start amount; audio shorter
      // than that, with nothing behind it (steps of a millisecond or two), would wait for
      // ever. Silence behind it starts the device.
      if (played == playedBase && buffered > 0 && nothingQueued && avail > 0 &&
          Clock::now() - lastWrite > kStartNudge) {
        const long frames = std::min(avail, kMaxWriteFrames);
        const PaError err = Pa_WriteStream(stream, kSilence.data(), static_cast<unsigned long>(frames));
        if (err == paNoError || err == paOutputUnderflowed) written += frames;
        lastWrite = Clock::now();
        continue;
      }
    }

    if (closing && current == nullptr) {
      // Let the buffered audio play (the end of a slow sweep), then stop and report.
      bool drained = !active || failed || unplayed.empty();
      if (active && !failed) {
        const int64_t buffered = startAvail > avail ? startAvail - avail : 0;
        drained = buffered == 0 && unplayed.empty();
        if (!drained && Clock::now() - lastMove > latencyTime + kPlayOutGrace) drained = true;
      }
      if (drained) break;
    }

    const bool limitHit = limit >= 0 && written >= limit;
    if (current != nullptr && !failed && !limitHit) {
      if (!active && !start()) {
        lock.lock();
        fail(kMmError, "the sound device did not start");
        lock.unlock();
        Notify();
        continue;
      }
      if (!active) continue;
      long frames = static_cast<long>(currentFrames - offset);
      if (frames > kMaxWriteFrames) frames = kMaxWriteFrames;
      if (limit >= 0 && written + frames > limit) frames = static_cast<long>(limit - written);
      // Small free space is left to grow, unless the whole buffer is that small.
      const long worthWriting = std::min(kMinWriteFrames, std::max(1L, startAvail / 2));
      if (avail >= frames || avail >= worthWriting) {
        if (frames > avail) frames = avail;
        const PaError err =
            frames > 0 ? Pa_WriteStream(stream, current->data + 2 * offset,
                                        static_cast<unsigned long>(frames))
                       : paNoError;
        lastWrite = Clock::now();
        if (err == paOutputUnderflowed) {
          underruns.fetch_add(1, std::memory_order_relaxed);
        } else if (err != paNoError) {
          lock.lock();
          fail(kMmError, Pa_GetErrorText(err));
          lock.unlock();
          Notify();
          Pa_AbortStream(stream);
          active = false;
          continue;
        }
        written += frames;
        offset += static_cast<uint32_t>(frames);
        if (offset >= currentFrames) {
          offset = 0;
          const bool again =
              IsLooped(*current) && currentFrames > 0 &&
              (current->loops == kLoopForever || --loopsLeft > 0);
          if (!again) {
            lock.lock();
            unplayed.push({current, written});
            current = nullptr;
            lock.unlock();
          }
        }
        continue;  // more may fit at once
      }
    }

    // Nothing to write now: sleep until a request, or until enough has played to be worth a
    // look. Pending done reports want a quick look; a full buffer can wait longer.
    lock.lock();
    if (resetRequested || (closeRequested && !closing) ||
        (current == nullptr && !queue.empty() && !failed)) {
      continue;
    }
    auto nap = std::chrono::milliseconds(2);
    if (unplayed.empty() && !closing && current != nullptr) {
      // Wake when about half the buffer has played: a few wake-ups a second in a loop.
      const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(latencyTime / 2);
      nap = std::clamp(half, std::chrono::milliseconds(2), std::chrono::milliseconds(100));
    } else if (unplayed.empty() && !closing && current == nullptr) {
      nap = std::chrono::milliseconds(20);
    }
    wake.wait_for(lock, nap);
  }

  // Close: stop, close, report.
  StopWatchdog();
  if (active) Pa_AbortStream(stream);
  Pa_CloseStream(stream);
  stream = nullptr;
  std::unique_lock lock(mutex);
  while (!unplayed.empty()) {
    handBack(unplayed.front().header);
    unplayed.pop();
  }
  if (current != nullptr) handBack(current);
  while (!queue.empty()) {
    handBack(queue.front());
    queue.pop();
  }
  WaveOutReport r;
  r.kind = WaveOutReport::Kind::kClosed;
  const bool quiet = abandoned;
  if (!quiet) PushReport(r);
  lock.unlock();
  if (!quiet) Notify();
}

WaveOut::WaveOut(std::function<void()> notify)
    : shared_(std::make_shared<Shared>(std::move(notify))) {}

WaveOut::~WaveOut() {
  if (!shared_->open) return;
  Reset();
  Close();
  const auto deadline = Clock::now() + std::chrono::milliseconds(1500);
  WaveOutReport report;
  while (shared_->open && Clock::now() < deadline) {
    while (shared_->open && TakeReport(report)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (shared_->open) Abandon();
}

uint32_t WaveOut::Open(const std::string& deviceId, const output::OutputFormat& format,
                       double suggestedLatency) {
  Shared& s = *shared_;
  if (!(suggestedLatency > 0.0)) suggestedLatency = kSuggestedLatency;
  if (s.open) return kMmAllocated;
  s.openDetail = "";
  if (!deviceId.empty()) {
    s.openDetail = "only the default output can be opened";
    return kMmNoDriver;
  }
  if (!output::IsSupportedFormat(format)) {
    s.openDetail = "only 44100 Hz, 2 channels, 16-bit is played";
    return kWaveBadFormat;
  }
  {
    QuietStderr quiet;
    if (!AlsaHasSomeOutput()) {
      s.openDetail = "no sound card and no default output device";
      return kMmNoDriver;
    }
  }
  s.session.emplace();
  if (!s.session->ok()) {
    const PaError err = s.session->error();
    s.openDetail = Pa_GetErrorText(err);
    s.session.reset();
    return err == paInsufficientMemory ? kMmNoMem : kMmError;
  }
  PaError err = paNoError;
  {
    QuietStderr quiet;  // the first open of a PCM may load plugins that talk on stderr
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) {
      err = paNoDevice;
    } else {
      PaStreamParameters out{};
      out.device = device;
      out.channelCount = kChannels;
      out.sampleFormat = paInt16;
      const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
      out.suggestedLatency = suggestedLatency;
      if (info != nullptr && info->defaultLowOutputLatency > out.suggestedLatency) {
        out.suggestedLatency = info->defaultLowOutputLatency;
      }
      out.hostApiSpecificStreamInfo = nullptr;
      err = Pa_OpenStream(&s.stream, nullptr, &out, kSampleRate, paFramesPerBufferUnspecified,
                          paClipOff | paDitherOff, nullptr, nullptr);
    }
  }
  if (err != paNoError) {
    s.stream = nullptr;
    s.openDetail = err == paNoDevice ? "no default output device" : Pa_GetErrorText(err);
    const uint32_t code = OpenErrorCode(err);
    s.session.reset();
    return code;
  }
  const PaStreamInfo* info = Pa_GetStreamInfo(s.stream);
  s.latency = info != nullptr ? info->outputLatency : 0.0;
  {
    std::lock_guard lock(s.mutex);
    s.queue.clear();
    s.reports.clear();
    s.heldHeaders = 0;
    s.resetRequested = false;
    s.closeRequested = false;
    s.framesPlayed.store(0, std::memory_order_relaxed);
    s.failureReported = false;
    s.watchdogStop = false;
    s.heartbeat.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    WaveOutReport r;
    r.kind = WaveOutReport::Kind::kOpened;
    s.PushReport(r);
  }
  s.open = true;
  s.writer = std::thread([&s] { s.WriterLoop(); });
  s.watchdog = std::thread([&s] { s.WatchdogLoop(); });
  s.Notify();
  return kMmNoError;
}

const char* WaveOut::openErrorDetail() const { return shared_->openDetail; }

void WaveOut::Submit(WaveHeader& header) {
  Shared& s = *shared_;
  if (!s.open) return;
  {
    std::lock_guard lock(s.mutex);
    if (s.closeRequested || s.heldHeaders >= kMaxHeaders) return;
    if (!s.queue.push(&header)) return;
    ++s.heldHeaders;
  }
  s.wake.notify_one();
}

int32_t WaveOut::Reset() {
  Shared& s = *shared_;
  if (!s.open) return 0;
  int32_t held = 0;
  {
    std::lock_guard lock(s.mutex);
    held = static_cast<int32_t>(s.heldHeaders);
    s.resetRequested = true;
  }
  s.wake.notify_one();
  return held;
}

void WaveOut::Close() {
  Shared& s = *shared_;
  if (!s.open) return;
  {
    std::lock_guard lock(s.mutex);
    s.closeRequested = true;
  }
  s.wake.notify_one();
}

bool WaveOut::TakeReport(WaveOutReport& report) {
  Shared& s = *shared_;
  {
    std::lock_guard lock(s.mutex);
    if (s.reports.empty()) return false;
    report = s.reports.front();
    s.reports.pop();
  }
  if (report.kind == WaveOutReport::Kind::kClosed) {
    // The writer pushed this as its last act; the join is immediate.
    if (s.writer.joinable()) s.writer.join();
    if (s.watchdog.joinable()) s.watchdog.join();
    s.session.reset();
    s.open = false;
  }
  return true;
}

void WaveOut::Abandon() {
  Shared& old = *shared_;
  if (!old.open) return;
  {
    std::lock_guard lock(old.mutex);
    old.abandoned = true;
    old.closeRequested = true;
    old.resetRequested = true;
  }
  old.wake.notify_one();
  old.StopWatchdog();
  if (old.watchdog.joinable()) old.watchdog.join();
  // The writer keeps old alive through its own reference; it closes the stream and ends the
  // PortAudio session whenever PortAudio lets it go.
  std::shared_ptr<Shared> keep = shared_;
  if (old.writer.joinable()) {
    std::thread stuck = std::move(old.writer);
    old.writer = std::thread([keep, t = std::move(stuck)]() mutable {
      t.join();
      keep->session.reset();
    });
    old.writer.detach();
  }
  const int64_t underruns = old.underruns.load();
  shared_ = std::make_shared<Shared>(old.notify);
  shared_->underruns.store(underruns);
}

void WaveOut::SetPlayLimit(int64_t frames) {
  std::lock_guard lock(shared_->mutex);
  shared_->playLimit = frames;
}

bool WaveOut::isOpen() const { return shared_->open; }
int64_t WaveOut::underruns() const { return shared_->underruns.load(std::memory_order_relaxed); }
int64_t WaveOut::framesPlayed() const {
  return shared_->framesPlayed.load(std::memory_order_relaxed);
}
double WaveOut::outputLatencySeconds() const { return shared_->latency; }

}  // namespace tessimar::audio
