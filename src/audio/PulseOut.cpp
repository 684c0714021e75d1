// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PulseOut.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "audio/FixedRing.h"
#include "audio/HeaderQueue.h"
#include "audio/MMErrorMessage.h"
#include "audio/PulseConnection.h"
#include "audio/ReportRing.h"
#include "output/ThreadPriority.h"
#include "synth/SampleFormat.h"

namespace tessimar::audio {
namespace {

using Clock = std::chrono::steady_clock;

// How often the played position is fetched from the server: while a header waits to be handed
// back, at the moment the latest timing predicts it heard (at most 250 ms on: the stall check),
// then every 2 ms (kDueTickUsec) until it is; every 10 ms while the play limit or a close is to
// be reported, or before the first timing; else every 250 ms for the stall check alone. Waiting
// for the predicted moment rather than looking every 10 ms took a 3 s steady tone of 250 ms
// steps from about 300 fetches to a few a step. Once a looped buffer plays, no position is needed
// (unless one is wanted, below): the stall check then looks only at when the server last asked for
// audio, which costs no request.
constexpr pa_usec_t kTickUsec = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kIdleTickUsec = 250 * PA_USEC_PER_MSEC;
// While someone reads the played position (SetPositionWanted: the signal window, which carries
// it on by the clock between fetches, at most view::HeardEstimate::kMaxAheadSeconds = 400 ms, so
// this must stay well below that, a picture and an answer's time included), it is fetched at
// least this often, looped buffer or not. Each fetch wakes the loop thread twice (the tick and
// the answer): 4 fetches a second rather than 10 took its share with the window open from
// 0.07-0.13 % of a core above playing without it to 0.00-0.04 %.
constexpr pa_usec_t kWantedTickUsec = 250 * PA_USEC_PER_MSEC;
// Once the oldest held header is due to have been heard (as the latest timing predicts), the
// position is fetched every 2 ms until it is handed back: with 20 ms steps and two headers in
// flight a refill has about 10 ms, and a 10 ms tick alone spent most of it. (Each answer
// predicts again, so a hold or a sink latency the first look did not see only moves the moment.)
constexpr pa_usec_t kDueTickUsec = 2 * PA_USEC_PER_MSEC;
// Target lengths from this up are asked for in quarters (see the buffer attributes at Open).
constexpr pa_usec_t kQuartersFromUsec = 200 * PA_USEC_PER_MSEC;
// A stall is no progress for this long while audio is buffered: the open fails. A second is
// far above any pause of a playing stream (its position moves every 10 ms or so, the server asks
// for audio every 100 ms at the longest), so a stream that holds still longer has stopped: a
// frozen server, a suspended sink. Shorter stand-stills from kStandStillGapMicros up are gaps,
// counted with their length.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);
constexpr auto kStandStillGap = std::chrono::microseconds(output::kStandStillGapMicros);
// Room for a sink's name or description in the fixed fields a move is kept in (terminator
// included); longer ones are cut.
constexpr std::size_t kNameSize = 256;

bool IsLooped(const WaveHeader& h) {
  return (h.flags & (kHeaderBeginLoop | kHeaderEndLoop)) == (kHeaderBeginLoop | kHeaderEndLoop);
}

// The server's sample format for an encoding: little-endian 16-bit, 24-bit packed, float.
pa_sample_format_t SampleFormatOf(SampleEncoding e) {
  switch (e) {
    case SampleEncoding::kS16: return PA_SAMPLE_S16LE;
    case SampleEncoding::kS24: return PA_SAMPLE_S24LE;
    case SampleEncoding::kF32: return PA_SAMPLE_FLOAT32LE;
  }
  return PA_SAMPLE_S16LE;
}

// The server's channel map of a format's speaker positions (the extensible WAV header's mask
// bits, lowest first), one position a channel; false when the mask names other than the format's
// channels or a position the server has no name for.
bool ChannelMapOf(const output::OutputFormat& f, pa_channel_map& map) {
  static constexpr pa_channel_position_t kPositions[] = {
      PA_CHANNEL_POSITION_FRONT_LEFT,
      PA_CHANNEL_POSITION_FRONT_RIGHT,
      PA_CHANNEL_POSITION_FRONT_CENTER,
      PA_CHANNEL_POSITION_LFE,
      PA_CHANNEL_POSITION_REAR_LEFT,
      PA_CHANNEL_POSITION_REAR_RIGHT,
      PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER,
      PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
      PA_CHANNEL_POSITION_REAR_CENTER,
      PA_CHANNEL_POSITION_SIDE_LEFT,
      PA_CHANNEL_POSITION_SIDE_RIGHT,
  };
  pa_channel_map_init(&map);
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((f.channelMask & (uint32_t{1} << bit)) == 0) continue;
    if (bit >= std::size(kPositions) || map.channels >= PA_CHANNELS_MAX) return false;
    map.map[map.channels++] = kPositions[bit];
  }
  return map.channels == f.channels;
}

}  // namespace

// Everything below runs with the threaded main loop's lock held: on libpulse's thread (the
// callbacks) or on the owner's thread inside a Lock.
struct PulseOut::Impl {
  struct Unplayed {
    WaveHeader* header;
    int64_t endIndex;  // server write index (bytes) after its last frame
  };

  explicit Impl(std::function<void()> n) : notify(std::move(n)) {}

  void Notify() {
    if (notify) notify();
  }

  // --- Stream callbacks ---
  static void OnStreamState(pa_stream* s, void* self) {
    auto* d = static_cast<Impl*>(self);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_FAILED && d->ready) d->Fail(pa_strerror(pa_context_errno(d->conn.ctx)));
    pa_threaded_mainloop_signal(d->conn.loop, 0);
  }
  static void OnWrite(pa_stream*, size_t bytes, void* self) {
    auto* d = static_cast<Impl*>(self);
    d->OnLoopThread();
    d->lastRequest = Clock::now();
    // The server asks for what it has read: once the stream has started, a move of its clock.
    if (d->started) d->Moved(d->lastRequest);
    d->Fill(bytes);
  }
  static void OnUnderflow(pa_stream*, void* self) {
    auto* d = static_cast<Impl*>(self);
    d->dry = true;
    d->playing = false;
  }
  static void OnStarted(pa_stream*, void* self) { static_cast<Impl*>(self)->playing = true; }
  static void OnTick(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
    auto* d = static_cast<Impl*>(self);
    d->OnLoopThread();
    d->Tick();
    if (d->stream != nullptr && !d->closingDone) d->ArmTick(e);
    static_cast<void>(api);
  }
  static void OnTiming(pa_stream*, int success, void* self) {
    auto* d = static_cast<Impl*>(self);
    d->timingPending = false;
    if (!success) return;
    d->Progress();
    // The tick was armed before this answer came (at kTickUsec while no moment was known, or at
    // kDueTickUsec while a header was due): wait from here for what the answer leaves to wait
    // for, rather than looking again at once (a header just handed back needs no second look).
    if (d->tick != nullptr && d->stream != nullptr && !d->closingDone) d->ArmTick(d->tick);
  }
  static void OnDrained(pa_stream*, int, void* self) { static_cast<Impl*>(self)->FinishClose(); }
  static void OnFlushed(pa_stream*, int, void* self) {
    auto* d = static_cast<Impl*>(self);
    d->flushPending = false;
    d->RequestTiming();
  }
  static void OnMoved(pa_stream* s, void* self) {
    static_cast<Impl*>(self)->Moved(pa_stream_get_device_name(s));
  }
  static void OnMovedSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* d = static_cast<Impl*>(self);
    if (eol == 0 && info != nullptr && info->description != nullptr) {
      CopyName(d->movedDescription, info->description);
    }
    if (eol != 0) d->MoveQueryDone();
  }
  static void OnOpenedSinkInfo(pa_context*, const pa_sink_info*, int eol, void* self) {
    auto* d = static_cast<Impl*>(self);
    // An error (eol < 0) is the server knowing no sink of that name any more.
    if (eol < 0) d->movedFromGone = true;
    if (eol != 0) d->MoveQueryDone();
  }

  // The server has moved the stream to sink. Asks for that sink's description and, when the
  // open named its sink, whether that one is still there; the move is published once both
  // answers are in (or at once when neither could be asked). A second move before then is
  // published with the first, as the latest.
  void Moved(const char* sink) {
    CopyName(movedSink, sink);
    CopyName(movedDescription, sink);
    movedFromGone = false;
    if (sink != nullptr) {
      if (pa_operation* op =
              pa_context_get_sink_info_by_name(conn.ctx, sink, &OnMovedSinkInfo, this)) {
        ++moveQueries;
        pa_operation_unref(op);
      }
    }
    if (openedSink[0] != '\0') {
      if (pa_operation* op = pa_context_get_sink_info_by_name(conn.ctx, openedSink.data(),
                                                              &OnOpenedSinkInfo, this)) {
        ++moveQueries;
        pa_operation_unref(op);
      }
    }
    if (moveQueries == 0) PublishMove();
  }
  void MoveQueryDone() {
    if (moveQueries > 0 && --moveQueries == 0) PublishMove();
  }
  void PublishMove() {
    moves.fetch_add(1, std::memory_order_release);
    Notify();
  }
  // text into a fixed, terminated field (nullptr: empty); longer texts are cut.
  static void CopyName(std::array<char, kNameSize>& field, const char* text) {
    field[0] = '\0';
    if (text == nullptr) return;
    const std::size_t n = std::min(std::strlen(text), field.size() - 1);
    std::memcpy(field.data(), text, n);
    field[n] = '\0';
  }

  // The first callback of an open's loop thread raises its priority where the system allows.
  void OnLoopThread() {
    if (priorityRaised) return;
    priorityRaised = true;
    static_cast<void>(output::RaiseCurrentThreadPriority());
  }

  bool NeedsFineTick() const {
    return !unplayed.empty() || closing || resync || flushPending ||
           (limit >= 0 && !limitReported && writtenFrames >= limit);
  }
  void ArmTick(pa_time_event* e) {
    fineTick = NeedsFineTick();
    pa_usec_t wait = fineTick ? kTickUsec : kIdleTickUsec;
    if (!fineTick && positionWanted.load(std::memory_order_relaxed)) wait = kWantedTickUsec;
    Clock::time_point due;
    if (NextDue(due)) {
      // Up to the oldest header's predicted end, or the play limit's (the stall check's tick at
      // the longest), then kDueTickUsec until it is handed back or reported.
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now()).count();
      wait = std::clamp<pa_usec_t>(static_cast<pa_usec_t>(std::max<int64_t>(0, left)), kDueTickUsec,
                                   kIdleTickUsec);
    }
    pa_context_rttime_restart(conn.ctx, e, pa_rtclock_now() + wait);
  }
  // The moment the next thing waited for is predicted heard: the oldest held header (dueAt), else
  // the play limit once every frame up to it is written (all of the stream's audio then, since
  // nothing is written past it), from the latest timing. false while neither is known.
  bool NextDue(Clock::time_point& due) const {
    if (!unplayed.empty()) {
      due = dueAt;
      return dueKnown;
    }
    const bool limitDue = limit >= 0 && !limitReported && writtenFrames >= limit;
    if (!limitDue || !started || resync || flushPending) return false;
    due = emptied ? emptiedOut : HeardAt(writeIndex);
    return true;
  }

  // Something now waits for the played position: look soon rather than at the idle tick.
  void HurryTick() {
    if (!fineTick && tick != nullptr && NeedsFineTick()) ArmTick(tick);
  }

  void RequestTiming() {
    if (stream == nullptr || timingPending) return;
    if (pa_operation* op = pa_stream_update_timing_info(stream, &OnTiming, this)) {
      timingPending = true;
      pa_operation_unref(op);
    }
  }

  // Every tick: fresh timing, and the stall check (which also catches a server that no longer
  // answers timing requests). The clock is the played position and the server's requests for
  // audio (OnWrite), whichever moved last. A looped buffer plays on and the server asks for
  // more as it plays, so its position is not fetched unless someone reads it.
  void Tick() {
    if (stream == nullptr || failed || closingDone) return;
    const bool looped = started && current != nullptr && IsLooped(*current);
    if (!looped || NeedsFineTick() || positionWanted.load(std::memory_order_relaxed)) {
      RequestTiming();
    }
    if (flushPending) return;
    const Clock::time_point now = Clock::now();
    if (!looped && writeIndex <= playedIndex) {
      lastMove = now;  // nothing to play: nothing to wait for
      return;
    }
    // Before the first move an idle sink may hold the start for as long as the audio it already
    // had (its latency at the first answer: up to 2 s on PulseAudio's null sink); the limit
    // counts from the end of that hold.
    const Clock::time_point since = started ? lastMove : std::max(lastMove, holdEnd);
    if (now - since > kStallLimit) Fail("the sound device stopped playing");
  }

  // The stream's clock moved at now: a stand-still from kStandStillGap up before it was a gap.
  void Moved(Clock::time_point now) {
    const auto still = now - lastMove;
    if (started && still >= kStandStillGap && !failed) {
      standStills.fetch_add(1, std::memory_order_relaxed);
      standStillMicros.fetch_add(
          std::chrono::duration_cast<std::chrono::microseconds>(still).count(),
          std::memory_order_relaxed);
    }
    lastMove = now;
  }

  // New timing information: how far the server has played; hand back what has gone out.
  void Progress() {
    const pa_timing_info* t = pa_stream_get_timing_info(stream);
    if (t == nullptr || t->read_index_corrupt || t->write_index_corrupt) return;
    if (resync) {
      // After a flush: the server's write index is where the next audio goes.
      resync = false;
      writeIndex = t->write_index;
      playedIndex = writeIndex;
      playedBase = writeIndex;
      Fill(pa_stream_writable_size(stream));
    }
    const int64_t sinkBytes = static_cast<int64_t>(pa_usec_to_bytes(t->sink_usec, &sampleSpec));
    const Clock::time_point now = Clock::now();
    if (!holdKnown) {
      // The first answer: the sink plays what it already holds before our first frame.
      holdKnown = true;
      holdEnd = now + std::chrono::microseconds(static_cast<int64_t>(t->sink_usec));
    }
    // The sink's latency is the audio ahead in the sink; once the server has read all of ours,
    // what follows it there is not ours, so the last of ours is out one sink latency later.
    // PipeWire's pulse server leaves the read index short of the write index at the end (940
    // bytes short of 352800 in a 2 s run) and reports the underflow instead: a stream that has
    // run dry has been read whole.
    int64_t played = t->read_index - sinkBytes;
    if (t->read_index >= writeIndex || dry) {
      if (!emptied) {
        emptied = true;
        emptiedOut = now + std::chrono::microseconds(static_cast<int64_t>(t->sink_usec));
      }
      if (now >= emptiedOut) played = writeIndex;
    } else {
      emptied = false;
    }
    played = std::clamp<int64_t>(played, playedIndex, writeIndex);
    if (played != playedIndex) {
      playedIndex = played;
      Moved(now);
      started = true;
    }
    framesPlayed.store(playedFramesBefore + (playedIndex - playedBase) / bytesPerFrame,
                       std::memory_order_relaxed);
    bool reported = false;
    while (!unplayed.empty() && unplayed.front().endIndex <= playedIndex) {
      HandBack(unplayed.front().header);
      unplayed.pop();
      reported = true;
    }
    if (limit >= 0 && !limitReported && writtenFrames >= limit &&
        playedFramesBefore + (playedIndex - playedBase) / bytesPerFrame >= limit) {
      limitReported = true;
      reports.LimitReached();
      reported = true;
    }
    // When the oldest held header will have been heard, at the rate the sink plays.
    progressAt = now;
    dueKnown = !unplayed.empty();
    if (dueKnown) dueAt = emptied ? emptiedOut : HeardAt(unplayed.front().endIndex);
    if (reported) Notify();
  }

  // When the frame before index will have been heard, at the rate the sink plays, counted from
  // the latest timing answer (playedIndex at progressAt).
  Clock::time_point HeardAt(int64_t index) const {
    const int64_t ahead = std::max<int64_t>(0, index - playedIndex);
    return progressAt + std::chrono::microseconds(static_cast<int64_t>(
                            pa_bytes_to_usec(static_cast<uint64_t>(ahead), &sampleSpec)));
  }

  // A header whose last frame is written: held until it has been heard. The first one held
  // after a look at the position that found none gets its moment from that look, so no fetch
  // is spent on learning it (each is two wake-ups of the loop thread: the tick and the answer,
  // and a stream of 250 ms steps made three a step). Not before the stream has started (an idle
  // sink's hold) nor once it ran empty (its last audio goes out one sink latency after).
  void Hold(WaveHeader* header) {
    if (unplayed.empty() && !dueKnown && started && !emptied && !resync && !flushPending) {
      dueAt = HeardAt(writeIndex);
      dueKnown = true;
    }
    unplayed.push({header, writeIndex});
  }

  // The server has room for bytes more: write from the queued headers, in chunks it lends us
  // (pa_stream_begin_write: no copy of ours, no allocation).
  void Fill(size_t bytes) {
    if (stream == nullptr || failed || resync || flushPending || closing) return;
    while (bytes >= static_cast<size_t>(bytesPerFrame)) {
      if (current == nullptr && !TakeNext()) break;
      if (limit >= 0 && writtenFrames >= limit) break;
      int64_t frames = static_cast<int64_t>(currentFrames - offset);
      frames = std::min<int64_t>(frames,
                                 static_cast<int64_t>(bytes / static_cast<size_t>(bytesPerFrame)));
      if (limit >= 0) frames = std::min(frames, limit - writtenFrames);
      // Audio into an emptied stream: its clock starts again from here, not from the last look.
      if (writeIndex <= playedIndex) lastMove = Clock::now();
      void* buffer = nullptr;
      size_t size = static_cast<size_t>(frames * bytesPerFrame);
      if (pa_stream_begin_write(stream, &buffer, &size) < 0 || buffer == nullptr) break;
      size = std::min(size, static_cast<size_t>(frames * bytesPerFrame));
      size -= size % static_cast<size_t>(bytesPerFrame);
      if (size == 0) {
        pa_stream_cancel_write(stream);
        break;
      }
      std::memcpy(buffer, current->data + bytesPerFrame * offset, size);
      if (pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        Fail(pa_strerror(pa_context_errno(conn.ctx)));
        return;
      }
      if (corked) {
        // The first audio is in: the server may read from here (the uncork follows the write on
        // the connection, so the server has it first).
        corked = false;
        if (pa_operation* op = pa_stream_cork(stream, 0, nullptr, nullptr)) {
          pa_operation_unref(op);
        }
      }
      if (dry) {
        // Audio after the stream ran dry: the listener heard a gap.
        dry = false;
        underruns.fetch_add(1, std::memory_order_relaxed);
      }
      const int64_t n = static_cast<int64_t>(size) / bytesPerFrame;
      writeIndex += static_cast<int64_t>(size);
      writtenFrames += n;
      bytes -= size;
      Advance(static_cast<uint32_t>(n));
    }
    HurryTick();
  }

  bool TakeNext() {
    current = headers.TakeNext();
    if (current == nullptr) return false;
    currentFrames = current->bufferLength / static_cast<uint32_t>(bytesPerFrame);
    offset = 0;
    loopsLeft = IsLooped(*current) ? current->loops : 1;
    if (currentFrames == 0) {
      Hold(current);
      current = nullptr;
      return TakeNext();
    }
    return true;
  }

  void Advance(uint32_t frames) {
    offset += frames;
    if (offset < currentFrames) return;
    offset = 0;
    const bool again = IsLooped(*current) && (current->loops == kLoopForever || --loopsLeft > 0);
    if (again) return;
    Hold(current);
    current = nullptr;
  }

  void HandBack(WaveHeader* header) {
    reports.Done(header);
    headers.HandedBack();
  }

  // Hands back every held header in submission order; returns how many.
  void HandBackAll() {
    while (!unplayed.empty()) {
      HandBack(unplayed.front().header);
      unplayed.pop();
    }
    if (current != nullptr) HandBack(current);
    current = nullptr;
    while (WaveHeader* queued = headers.TakeNext()) HandBack(queued);
  }

  void DoReset() {
    HandBackAll();
    dry = false;
    limitReported = limitReported || (limit >= 0 && writtenFrames >= limit);
    // What was written counts as played; the server drops it.
    playedFramesBefore += (writeIndex - playedBase) / bytesPerFrame;
    framesPlayed.store(playedFramesBefore, std::memory_order_relaxed);
    if (stream != nullptr && !failed && writeIndex > playedIndex) {
      if (pa_operation* op = pa_stream_flush(stream, &OnFlushed, this)) {
        flushPending = true;
        resync = true;
        pa_operation_unref(op);
      }
    }
    playedBase = writeIndex;
    playedIndex = writeIndex;
    dueKnown = false;
    progressAt = Clock::now();
    Notify();
  }

  void Fail(const char* detail) {
    if (failed) return;
    failed = true;
    reports.Failed(kMmError, detail);
    Notify();
  }

  void FinishClose() {
    if (closingDone) return;
    closingDone = true;
    HandBackAll();
    if (stream != nullptr) {
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_set_write_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
    }
    if (!abandoned) reports.Closed();
    Notify();
  }

  const std::function<void()> notify;
  PulseConnection conn;
  pa_stream* stream = nullptr;
  pa_time_event* tick = nullptr;
  pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, kSampleRate, kChannels};  // of the present open
  int64_t bytesPerFrame = kBytesPerFrame;                              // of sampleSpec
  HeaderQueue headers;
  ReportRing reports;
  FixedRing<Unplayed, kMaxHeaders> unplayed;
  WaveHeader* current = nullptr;
  uint32_t currentFrames = 0;
  uint32_t offset = 0;
  uint32_t loopsLeft = 0;
  int64_t writeIndex = 0;          // bytes written in this open (server index)
  int64_t playedIndex = 0;         // server index that has gone out of the sink
  int64_t playedBase = 0;          // index at the open or the latest reset
  int64_t playedFramesBefore = 0;  // frames counted played before playedBase
  int64_t writtenFrames = 0;
  int64_t limit = -1;
  pa_usec_t targetUsec = 0;                      // the stream's target length
  Clock::time_point lastMove = Clock::now();     // the stream's clock last moved (or open)
  Clock::time_point holdEnd = Clock::now();      // an idle sink's start hold ends (first answer)
  bool holdKnown = false;                        // holdEnd is from the first timing answer
  Clock::time_point lastRequest = Clock::now();  // the server's latest write request (or submit)
  Clock::time_point emptiedOut = Clock::now();   // when the audio of an emptied stream is out
  bool emptied = false;                          // the server has read everything written
  Clock::time_point dueAt = Clock::now();        // when unplayed.front() is predicted heard
  bool dueKnown = false;                         // dueAt is from the latest timing
  Clock::time_point progressAt = Clock::now();   // of the latest timing answer (Progress)
  bool priorityRaised = false;  // by this open's loop thread (a new thread each open)
  bool corked = true;           // started corked: nothing written yet in this open
  bool ready = false;
  bool started = false;  // the played position has moved once
  bool playing = false;
  bool dry = false;
  bool timingPending = false;
  bool fineTick = true;  // the tick is armed at kTickUsec
  bool flushPending = false;
  bool resync = false;
  bool failed = false;
  bool closing = false;
  bool closingDone = false;
  bool abandoned = false;
  bool limitReported = false;
  bool open = false;
  const char* openDetail = "";
  double latency = 0.0;
  std::atomic<int64_t> underruns{0};
  std::atomic<int64_t> standStills{0};       // over the object's life, as underruns
  std::atomic<int64_t> standStillMicros{0};  // their total length
  std::atomic<int64_t> framesPlayed{0};
  std::atomic<bool> positionWanted{false};  // SetPositionWanted: any thread, read by the loop

  // Where the server moved the stream (OnMoved), in fixed fields written on the loop thread;
  // moves counts the moves published, movesTaken (owner's thread) those taken by TakeMove.
  std::array<char, kNameSize> openedSink{};  // the sink the open named; empty: the default
  std::array<char, kNameSize> movedSink{};
  std::array<char, kNameSize> movedDescription{};
  bool movedFromGone = false;  // openedSink is no longer on the server
  int moveQueries = 0;         // sink queries of a move still unanswered
  std::atomic<uint32_t> moves{0};
  uint32_t movesTaken = 0;
};

PulseOut::PulseOut(std::function<void()> notify)
    : impl_(std::make_unique<Impl>(std::move(notify))) {}

PulseOut::~PulseOut() {
  if (!impl_->open) return;
  Reset();
  Close();
  const auto deadline = Clock::now() + std::chrono::milliseconds(1500);
  output::DeviceReport report;
  while (impl_->open && Clock::now() < deadline) {
    while (impl_->open && TakeReport(report)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (impl_->open) Abandon();
}

uint32_t PulseOut::Open(const std::string& deviceId, const output::OutputFormat& format,
                        double latencySeconds) {
  Impl& d = *impl_;
  if (d.open) return kMmAllocated;
  d.openDetail = "";
  if (!output::IsSupportedFormat(format)) {
    d.openDetail = "only stereo at 44.1, 48, 88.2, 96 or 192 kHz is played";
    return kWaveBadFormat;
  }
  d.sampleSpec =
      pa_sample_spec{SampleFormatOf(format.encoding), static_cast<uint32_t>(format.sampleRate),
                     static_cast<uint8_t>(format.channels)};
  d.bytesPerFrame = format.bytesPerFrame();
  if (!(latencySeconds > 0.0)) latencySeconds = output::kSteppedLatency;
  if (!d.conn.Connect()) {
    d.openDetail = d.conn.error();
    d.conn.Disconnect();
    return kMmNoDriver;
  }
  // Fresh state for this open.
  {
    PulseLock lock(d.conn);
    d.headers.Clear();
    d.reports.Clear();
    d.unplayed.clear();
    d.current = nullptr;
    d.writeIndex = d.playedIndex = d.playedBase = d.playedFramesBefore = d.writtenFrames = 0;
    d.dueKnown = d.priorityRaised = d.holdKnown = false;
    d.corked = true;
    d.emptied = d.started = d.playing = d.dry = d.timingPending = d.flushPending = d.resync = false;
    d.failed = d.closing = d.closingDone = d.abandoned = d.limitReported = false;
    d.framesPlayed.store(0);
    d.targetUsec = static_cast<pa_usec_t>(latencySeconds * PA_USEC_PER_SEC);
    d.lastMove = Clock::now();
    d.lastRequest = d.lastMove;
    Impl::CopyName(d.openedSink, deviceId.c_str());
    d.moveQueries = 0;
    d.movesTaken = d.moves.load(std::memory_order_relaxed);  // a move of an earlier open is old
    d.holdEnd = d.lastMove;

    pa_channel_map channels;
    ChannelMapOf(format, channels);  // IsSupportedFormat has checked the mask
    d.stream = pa_stream_new(d.conn.ctx, "Tessimar", &d.sampleSpec, &channels);
    if (d.stream == nullptr) {
      d.openDetail = pa_strerror(pa_context_errno(d.conn.ctx));
      lock.Unlock();
      d.conn.Disconnect();
      return kMmNoMem;
    }
    pa_stream_set_state_callback(d.stream, &Impl::OnStreamState, &d);
    pa_stream_set_write_callback(d.stream, &Impl::OnWrite, &d);
    pa_stream_set_underflow_callback(d.stream, &Impl::OnUnderflow, &d);
    pa_stream_set_started_callback(d.stream, &Impl::OnStarted, &d);
    pa_stream_set_moved_callback(d.stream, &Impl::OnMoved, &d);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(d.targetUsec, &d.sampleSpec));
    // No start amount: the server plays what it has, at the start and after running dry, so a
    // step shorter than the buffer never waits for a start that a trigger may race with.
    attr.prebuf = 0;
    // A buffer of 200 ms or more (the looped speeds': nothing is refilled, so only wake-ups
    // count) is asked for in quarters, 20 requests a second instead of 50 at the server's
    // default; a shorter one (the stepped speeds') at the server's default. Not in halves: the
    // server sizes the sink's own buffer from what the target leaves beyond two requests, and
    // with halves it ran the sink at 0.5 ms, waking about 2000 times a second (and a monitor
    // recording it with it), where a quarter leaves the sink 50 ms.
    attr.minreq = d.targetUsec >= kQuartersFromUsec
                      ? static_cast<uint32_t>(pa_usec_to_bytes(d.targetUsec / 4, &d.sampleSpec))
                      : static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    // Started corked, until the first audio is written (Fill): with no start amount an uncorked
    // stream is read from the moment it is ready, silence while it is empty, and the server
    // then skips as much of the first audio as it had read ahead of it (a first header that
    // came 300 ms after the open lost its first 300 ms, and the run ended that much early).
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_NOT_MONOTONIC | PA_STREAM_START_CORKED);
    const char* sink = deviceId.empty() ? nullptr : deviceId.c_str();
    if (pa_stream_connect_playback(d.stream, sink, &attr, flags, nullptr, nullptr) < 0) {
      d.openDetail = pa_strerror(pa_context_errno(d.conn.ctx));
    } else {
      // A server that stops answering between the connect and the stream's setup is given up
      // on as one that never answered.
      const PulseDeadline deadline(d.conn, kServerAnswerUsec);
      for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(d.stream);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) {
          d.openDetail = pa_strerror(pa_context_errno(d.conn.ctx));
          break;
        }
        if (deadline.expired()) {
          d.openDetail = "the sound server stopped answering while the stream was set up";
          break;
        }
        pa_threaded_mainloop_wait(d.conn.loop);
      }
    }
    if (pa_stream_get_state(d.stream) != PA_STREAM_READY) {
      const bool noSink = pa_context_errno(d.conn.ctx) == PA_ERR_NOENTITY;
      pa_stream_unref(d.stream);
      d.stream = nullptr;
      lock.Unlock();
      d.conn.Disconnect();
      return noSink ? kMmNoDriver : kMmError;
    }
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(d.stream)) {
      d.targetUsec = pa_bytes_to_usec(granted->tlength, &d.sampleSpec);
    }
    pa_usec_t latency = 0;
    int negative = 0;
    d.latency = static_cast<double>(d.targetUsec) / PA_USEC_PER_SEC;
    if (pa_stream_get_latency(d.stream, &latency, &negative) == 0 && !negative) {
      d.latency = std::max(d.latency, static_cast<double>(latency) / PA_USEC_PER_SEC);
    }
    // A server may put a stream whose sink is not there on another one instead of refusing it
    // (PipeWire's pulse server plays it on the default): that is a move as well.
    const char* playsOn = pa_stream_get_device_name(d.stream);
    if (!deviceId.empty() && playsOn != nullptr && deviceId != playsOn) d.Moved(playsOn);
    d.ready = true;
    d.open = true;
    d.tick = pa_context_rttime_new(d.conn.ctx, pa_rtclock_now() + kTickUsec, &Impl::OnTick, &d);
    d.reports.Opened();
  }
  d.Notify();
  return kMmNoError;
}

const char* PulseOut::openErrorDetail() const { return impl_->openDetail; }

void PulseOut::Submit(WaveHeader& header) {
  Impl& d = *impl_;
  if (!d.open) return;
  PulseLock lock(d.conn);
  if (d.closing || !d.headers.Add(&header)) return;
  d.lastRequest = Clock::now();
  if (d.stream != nullptr) d.Fill(pa_stream_writable_size(d.stream));
}

int32_t PulseOut::Reset() {
  Impl& d = *impl_;
  if (!d.open) return 0;
  PulseLock lock(d.conn);
  const auto held = static_cast<int32_t>(d.headers.held());
  if (!d.closingDone) d.DoReset();
  return held;
}

void PulseOut::Close() {
  Impl& d = *impl_;
  if (!d.open) return;
  PulseLock lock(d.conn);
  if (d.closing) return;
  if (d.current != nullptr || !d.headers.empty()) d.DoReset();
  d.closing = true;
  if (d.failed || d.stream == nullptr || d.writeIndex <= d.playedIndex) {
    d.FinishClose();
    return;
  }
  d.HurryTick();
  // The server reports the drain once the last written frame has played.
  if (pa_operation* op = pa_stream_drain(d.stream, &Impl::OnDrained, &d)) {
    pa_operation_unref(op);
  } else {
    d.FinishClose();
  }
}

bool PulseOut::TakeReport(output::DeviceReport& report) {
  Impl& d = *impl_;
  if (!d.open) return false;
  {
    PulseLock lock(d.conn);
    if (!d.reports.Take(report)) return false;
  }
  if (report.kind == output::DeviceReport::Kind::kClosed) {
    d.conn.StopLoop();
    if (d.tick != nullptr) d.conn.api()->time_free(d.tick);
    d.tick = nullptr;
    if (d.stream != nullptr) pa_stream_unref(d.stream);
    d.stream = nullptr;
    d.conn.Disconnect();
    d.ready = false;
    d.open = false;
  }
  return true;
}

void PulseOut::Abandon() {
  Impl& d = *impl_;
  if (!d.open) return;
  {
    PulseLock lock(d.conn);
    d.abandoned = true;
    d.HandBackAll();
    d.reports.Clear();
  }
  // The main loop's thread does not depend on the server to stop.
  d.conn.StopLoop();
  if (d.tick != nullptr) d.conn.api()->time_free(d.tick);
  d.tick = nullptr;
  if (d.stream != nullptr) {
    pa_stream_set_state_callback(d.stream, nullptr, nullptr);
    pa_stream_disconnect(d.stream);
    pa_stream_unref(d.stream);
  }
  d.stream = nullptr;
  d.conn.Disconnect();
  d.ready = false;
  d.open = false;
}

void PulseOut::SetPlayLimit(int64_t frames) {
  Impl& d = *impl_;
  PulseLock lock(d.conn);
  d.limit = frames;
}

void PulseOut::SetPositionWanted(bool wanted) {
  // Seen by the loop thread at its next tick (within 250 ms): no lock, so no wait on the loop.
  impl_->positionWanted.store(wanted, std::memory_order_relaxed);
}

bool PulseOut::TakeMove(StreamMove& move) {
  Impl& d = *impl_;
  if (d.moves.load(std::memory_order_acquire) == d.movesTaken) return false;
  PulseLock lock(d.conn);
  d.movesTaken = d.moves.load(std::memory_order_relaxed);
  move.sink = d.movedSink.data();
  move.description = d.movedDescription.data();
  move.openedSinkGone = d.movedFromGone;
  return true;
}

bool PulseOut::isOpen() const { return impl_->open; }
int64_t PulseOut::underruns() const { return impl_->underruns.load(std::memory_order_relaxed); }
int64_t PulseOut::standStills() const { return impl_->standStills.load(std::memory_order_relaxed); }
int64_t PulseOut::standStillMicros() const {
  return impl_->standStillMicros.load(std::memory_order_relaxed);
}
int64_t PulseOut::framesPlayed() const {
  return impl_->framesPlayed.load(std::memory_order_relaxed);
}
double PulseOut::outputLatencySeconds() const { return impl_->latency; }
bool PulseOut::serverSilent() const { return !impl_->open && impl_->conn.silent(); }

bool PulseServerReachable() {
  PulseConnection probe;
  const bool ok = probe.Connect();
  probe.Disconnect();
  return ok;
}

}  // namespace tessimar::audio
