// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoundInput.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string_view>

#include "audio/CaptureTarget.h"
#include "audio/DeviceList.h"
#include "audio/MMErrorMessage.h"
#include "audio/PortAudioBackEnd.h"
#include "audio/PortAudioCapture.h"
#include "audio/PulseConnection.h"

namespace tessimar::audio {
namespace {

// The server hands the recording over in pieces of about this length: short enough that a
// reader polling every 10 ms sees it arrive steadily, long enough to keep wake-ups few.
constexpr pa_usec_t kFragmentUsec = 10 * PA_USEC_PER_MSEC;

// The clock CaptureTarget uses, so that a difference from lastDelivery is a true length of time.
int64_t NowNanos() { return CaptureTarget::NowNanos(); }

}  // namespace

// The state of one recording at a time. The capturing thread reaches the owner through target:
// sound goes into its ring, and failures and delivery times into its atomics, so Read and failed()
// take no main loop lock. Either conn and stream or capture is in use, depending on the back end
// that opened.
struct SoundInput::Impl {
  // Shared with the capturing thread.
  CaptureTarget target;

  // --- The owner's ---
  bool open = false;
  std::string backEnd;
  // Backs the pointer openErrorDetail() returns, which therefore holds only until the next Open
  // changes the string.
  std::string detail;
  double latency = 0.0;
  int32_t channels = 0;
  // Bytes in one frame across its channels: 2 channels of 4-byte floats give 8, so a piece of 3840
  // bytes is 480 frames.
  int64_t frameBytes = 0;

  // Native PulseAudio.
  PulseConnection conn;
  pa_stream* stream = nullptr;
  // Set once OpenPulse has succeeded. Until then OnState reports no failure, because the wait in
  // OpenPulse sees the bad state itself and turns it into an error code.
  bool ready = false;  // under the loop's lock

  // PortAudio (its half of the back ends, perhaps a module loaded on first use).
  std::unique_ptr<InputCapture> capture;

  // --- libpulse's thread, with the main loop's lock held ---
  static void OnState(pa_stream* s, void* self) {
    auto* d = static_cast<Impl*>(self);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (d->ready && !PA_STREAM_IS_GOOD(state) &&
        !d->target.closing.load(std::memory_order_relaxed)) {
      // A server that goes away fails the context; a source that is removed kills the stream
      // (it is not moved: PA_STREAM_DONT_MOVE).
      const int err = pa_context_errno(d->conn.ctx);
      d->target.Fail(err == PA_OK || err == PA_ERR_KILLED
                         ? "the input was removed from the sound server"
                         : pa_strerror(err));
    }
    // Wakes the wait in OpenPulse, which looks at the stream's state again.
    pa_threaded_mainloop_signal(d->conn.loop, 0);
  }
  // Empties everything the server has waiting in one call, so several pieces may go into the ring
  // before Delivered. It runs with the loop's lock held, and a full ring makes it lose frames
  // rather than wait.
  static void OnRead(pa_stream* s, size_t, void* self) {
    auto* d = static_cast<Impl*>(self);
    for (;;) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0) {
        d->target.Fail(pa_strerror(pa_context_errno(d->conn.ctx)));
        return;
      }
      if (bytes == 0) break;  // nothing more waits
      const auto frames = static_cast<int64_t>(bytes) / d->frameBytes;
      // libpulse marks a hole by a null pointer with a length above zero; null with length zero
      // means an empty buffer and has ended the loop above.
      if (data == nullptr) {
        d->target.ring.WriteSilence(frames);  // a hole: sound the server lost
      } else {
        const auto* from = static_cast<const unsigned char*>(data);
        const int64_t ch = d->channels;
        d->target.ring.WriteWith(frames, [&](float* to, int64_t offset, int64_t count) {
          std::memcpy(to, from + offset * ch * static_cast<int64_t>(sizeof(float)),
                      static_cast<std::size_t>(count * ch) * sizeof(float));
        });
      }
      // Moves the stream on to its next piece, holes included; without it the next peek would
      // return the same piece. It must not be called for an empty buffer, hence the break before
      // it.
      pa_stream_drop(s);
    }
    d->target.Delivered();
  }

  uint32_t OpenPulse(const std::string& source, int32_t rate);
  uint32_t OpenPortAudio(const std::string& name, int32_t rate);
  void ClosePulse();
};

// Connects, creates the stream and waits under the loop's lock until it is ready, bad or out of
// time. Each failing path undoes what was made so far, so Open can try another back end or be
// called again.
uint32_t SoundInput::Impl::OpenPulse(const std::string& source, int32_t rate) {
  if (!conn.Connect()) {
    detail = conn.error();
    conn.Disconnect();
    return kMmNoDriver;
  }
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(rate),
                              static_cast<uint8_t>(channels)};
  if (pa_sample_spec_valid(&format) == 0) {
    conn.Disconnect();
    detail = "the sound server does not record in that format";
    return kWaveBadFormat;
  }
  PulseLock lock(conn);
  ready = false;
  stream = pa_stream_new(conn.ctx, "Tessimar recording", &format, nullptr);
  if (stream == nullptr) {
    detail = pa_strerror(pa_context_errno(conn.ctx));
    // Released before the disconnect, since libpulse's loop thread cannot be stopped by a thread
    // that holds its lock.
    lock.Unlock();
    conn.Disconnect();
    return kMmNoMem;
  }
  pa_stream_set_state_callback(stream, &Impl::OnState, this);
  pa_stream_set_read_callback(stream, &Impl::OnRead, this);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // At 48 kHz in 2 channels, 10 ms is 480 frames of 8 bytes, so 3840 bytes are asked for. The
  // server may grant another size, which is read back below.
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &format));
  // These three concern playback only; -1 leaves them to the server.
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  // Not moved when its source goes: a measurement must not go on recording another input.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  const char* dev = source.empty() ? nullptr : source.c_str();
  bool up = false;
  if (pa_stream_connect_record(stream, dev, &attr, flags) < 0) {
    detail = pa_strerror(pa_context_errno(conn.ctx));
  } else {
    const PulseDeadline deadline(conn, kServerAnswerUsec);
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream);
      if (state == PA_STREAM_READY) {
        up = true;
        break;
      }
      if (!PA_STREAM_IS_GOOD(state)) {
        const int err = pa_context_errno(conn.ctx);
        detail = err == PA_ERR_NOENTITY ? "the sound server has no source named \"" + source + "\""
                                        : std::string(pa_strerror(err));
        break;
      }
      if (deadline.expired()) {
        detail = "the sound server stopped answering while the recording was set up";
        break;
      }
      // Gives up the lock while it sleeps, so the callbacks can run, and holds it again on return.
      // A wake-up may have any cause, so state and deadline are both checked anew.
      pa_threaded_mainloop_wait(conn.loop);
    }
  }
  if (!up) {
    // Read before the teardown, which could change the context's last error.
    const bool noSource = pa_context_errno(conn.ctx) == PA_ERR_NOENTITY;
    // The callbacks go first, so the disconnect cannot call back into a stream being given up.
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    lock.Unlock();
    conn.Disconnect();
    // kMmNoDriver also lets Open go on to PortAudio when the default source was asked for and the
    // server has none.
    return noSource ? kMmNoDriver : kMmError;
  }
  if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream)) {
    latency = static_cast<double>(pa_bytes_to_usec(granted->fragsize, &format)) / PA_USEC_PER_SEC;
  }
  // Starts the silence clock failed() measures, so the allowance for the first piece counts from
  // here.
  target.lastDelivery.store(NowNanos(), std::memory_order_relaxed);
  ready = true;
  backEnd = "pulse";
  return kMmNoError;
}

// The order matters: callbacks off and stream disconnected under the lock, then the loop stopped
// with the lock released, as its thread may need it to finish. Only then are the stream and the
// connection given up, with no loop thread left to use them.
void SoundInput::Impl::ClosePulse() {
  {
    PulseLock lock(conn);
    target.closing.store(true, std::memory_order_relaxed);
    if (stream != nullptr) {
      pa_stream_set_state_callback(stream, nullptr, nullptr);
      pa_stream_set_read_callback(stream, nullptr, nullptr);
      pa_stream_disconnect(stream);
    }
  }
  conn.StopLoop();
  if (stream != nullptr) pa_stream_unref(stream);
  stream = nullptr;
  conn.Disconnect();
}

uint32_t SoundInput::Impl::OpenPortAudio(const std::string& name, int32_t rate) {
  std::string missing;
  const PortAudioBackEnd* portAudio = PortAudioBackEnds(missing);
  if (portAudio == nullptr) {
    detail = "the ALSA and JACK inputs cannot be used (" + missing + ")";
    return kMmNoDriver;
  }
  uint32_t code = kMmError;
  capture = portAudio->openCapture(name, rate, channels, target, code, detail);
  if (!capture) return code;
  latency = capture->latencySeconds();
  backEnd = capture->backEnd();
  return kMmNoError;
}

SoundInput::SoundInput() : impl_(std::make_unique<Impl>()) {}

SoundInput::~SoundInput() { Close(); }

uint32_t SoundInput::Open(const std::string& deviceId, int32_t rate, int32_t channels) {
  Impl& d = *impl_;
  // Returns before anything is reset, so a recording in progress keeps its ring and state.
  if (d.open) return kMmAllocated;
  d.detail.clear();
  d.backEnd.clear();
  d.latency = 0.0;
  d.target.failed.store(false);
  d.target.failure.store("");
  d.target.closing.store(false);
  d.target.delivered.store(false);
  d.target.lostExtra.store(0);
  if (rate < 8000 || rate > 384000 || channels < 1 || channels > 8) {
    d.detail = "inputs are recorded at 8 to 384 kHz in 1 to 8 channels";
    return kWaveBadFormat;
  }
  d.channels = channels;
  d.frameBytes = static_cast<int64_t>(channels) * static_cast<int64_t>(sizeof(float));
  // Room for 8 s, 384000 frames at 48 kHz. This also discards what was left unread from the
  // previous recording, and is allowed only because no capture is running yet.
  if (!d.target.ring.Reset(static_cast<int64_t>(std::ceil(kInputRingSeconds * rate)), channels)) {
    d.detail = "no memory for the recording";
    return kMmNoMem;
  }
  const std::string_view id = deviceId;
  uint32_t code = kMmNoDriver;
  if (id.empty()) {
    code = d.OpenPulse("", rate);
    // No server at all: PortAudio's default input. A silent server is reported as it is (ALSA's
    // default most likely goes to that same server).
    if (code == kMmNoDriver && !d.conn.silent()) {
      d.detail.clear();
      code = d.OpenPortAudio("", rate);
    }
  } else if (id.starts_with(kPulsePrefix)) {
    code = d.OpenPulse(std::string(id.substr(kPulsePrefix.size())), rate);
  } else if (id.starts_with(kAlsaPrefix)) {
    code = d.OpenPortAudio(std::string(id.substr(kAlsaPrefix.size())), rate);
  } else if (id.starts_with(kJackPrefix)) {
    // The JACK id is passed with its prefix, whereas the ALSA and pulse names lose theirs.
    code = d.OpenPortAudio(deviceId, rate);
  } else {
    d.detail = "no input device named \"" + deviceId + "\"";
  }
  d.open = code == kMmNoError;
  return code;
}

const char* SoundInput::openErrorDetail() const { return impl_->detail.c_str(); }

int64_t SoundInput::Read(float* interleaved, int64_t maxFrames) {
  return impl_->target.ring.Read(interleaved, maxFrames);
}

int64_t SoundInput::framesCaptured() const { return impl_->target.ring.written(); }

int64_t SoundInput::overruns() const {
  return impl_->target.ring.lost() + impl_->target.lostExtra.load(std::memory_order_relaxed);
}

// A stall is noticed only when someone asks, as no timer watches for it. After 2 s of silence a
// recording that has already delivered fails (limit 1.5 s), while one still waiting for its first
// piece does not (limit 3 s). Once closed, only a failure already recorded is reported.
bool SoundInput::failed() const {
  Impl& d = *impl_;
  if (d.target.failed.load(std::memory_order_acquire)) return true;
  if (!d.open) return false;
  const double still =
      static_cast<double>(NowNanos() - d.target.lastDelivery.load(std::memory_order_relaxed)) *
      1e-9;
  // A stall is kept as a failure: the recording has a gap even if sound comes again.
  const double limit =
      d.target.delivered.load(std::memory_order_relaxed) ? kInputStallSeconds : kInputStartSeconds;
  if (still > limit) d.target.Fail("the input stopped delivering sound");
  return d.target.failed.load(std::memory_order_acquire);
}

const char* SoundInput::failure() const {
  // Asking for the reason runs the stall check too, so a stall can first come to light here.
  if (!failed()) return "";
  return impl_->target.failure.load(std::memory_order_relaxed);
}

double SoundInput::latencySeconds() const { return impl_->latency; }

const char* SoundInput::backEnd() const { return impl_->backEnd.c_str(); }

bool SoundInput::isOpen() const { return impl_->open; }

// Does nothing when not open, so the destructor may call it again. The ring is left alone, which
// keeps unread frames available until the next Open.
void SoundInput::Close() {
  Impl& d = *impl_;
  if (!d.open) return;
  if (d.capture) {
    d.capture->Close();
    d.capture.reset();
  } else {
    d.ClosePulse();
  }
  d.open = false;
}

}  // namespace tessimar::audio
