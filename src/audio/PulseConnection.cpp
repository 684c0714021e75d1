// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PulseConnection.h"

#include <string_view>

namespace tessimar::audio {
namespace {

// Runs on the main loop's thread. It only wakes the wait in Connect, which reads the state for
// itself.
void OnContextState(pa_context*, void* loop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

// The user's words for a server that took the connection and said nothing, naming where it
// listens ("unix:/run/user/1000/pulse/native" is shown as the socket's path).
std::string SilentText(pa_context* ctx) {
  const char* server = pa_context_get_server(ctx);
  std::string_view where = server != nullptr ? server : "";
  if (where.starts_with("unix:")) where.remove_prefix(5);
  // Reached with no server name at all, or with nothing left after the prefix.
  if (where.empty()) return "the sound server (PulseAudio or PipeWire) is not answering";
  return "the sound server at " + std::string(where) + " (PulseAudio or PipeWire) is not answering";
}

}  // namespace

PulseDeadline::PulseDeadline(PulseConnection& c, pa_usec_t usec) : c_(c) {
  // The timer wants a point in time on PulseAudio's own clock, hence now plus usec.
  timer_ = pa_context_rttime_new(c.ctx, pa_rtclock_now() + usec, &PulseDeadline::OnTime, this);
}

PulseDeadline::~PulseDeadline() {
  if (timer_ != nullptr) c_.api()->time_free(timer_);
}

void PulseDeadline::OnTime(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  // Called with the loop's lock held, as the waiter reads expired_, so a plain bool is enough.
  auto* d = static_cast<PulseDeadline*>(self);
  d->expired_ = true;
  pa_threaded_mainloop_signal(d->c_.loop, 0);
}

// A failure leaves loop and ctx as they stand; Disconnect, at the latest from the destructor,
// frees whichever were made.
bool PulseConnection::Connect() {
  error_.clear();
  silent_ = false;
  loop = pa_threaded_mainloop_new();
  if (loop == nullptr) {
    error_ = "the sound server's main loop could not be made";
    return false;
  }
  ctx = pa_context_new(api(), "Tessimar");
  if (ctx == nullptr) {
    error_ = "the sound server's context could not be made";
    return false;
  }
  pa_context_set_state_callback(ctx, &OnContextState, loop);
  if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error_ = pa_strerror(pa_context_errno(ctx));
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    return false;
  }
  // Held from before the thread starts, so no state change can slip in between reading the state
  // and waiting for the next.
  PulseLock lock(*this);
  if (pa_threaded_mainloop_start(loop) < 0) {
    error_ = "the sound server's main loop did not start";
    return false;
  }
  running_ = true;
  bool ready = false;
  {
    const PulseDeadline deadline(*this, kServerAnswerUsec);
    for (;;) {
      // Looked at before the deadline: a server that gets ready just as the time runs out still
      // counts as answering.
      const pa_context_state_t state = pa_context_get_state(ctx);
      if (state == PA_CONTEXT_READY) {
        ready = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) {
        error_ = pa_strerror(pa_context_errno(ctx));
        break;
      }
      if (deadline.expired()) {
        silent_ = true;
        error_ = SilentText(ctx);
        break;
      }
      // Gives up the lock while asleep and has it again on return; any wake-up leads to a fresh
      // check.
      pa_threaded_mainloop_wait(loop);
    }
  }
  pa_context_set_state_callback(ctx, nullptr, nullptr);
  return ready;
}

void PulseConnection::StopLoop() {
  if (running_) pa_threaded_mainloop_stop(loop);
  running_ = false;
}

void PulseConnection::Disconnect() {
  // The thread goes first, so no callback can run while the context is freed without the lock.
  StopLoop();
  if (ctx != nullptr) {
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
  }
  ctx = nullptr;
  if (loop != nullptr) pa_threaded_mainloop_free(loop);
  loop = nullptr;
}

std::string SilentServerProblem() {
  PulseConnection probe;
  // A refused connection leaves silent() false, so having no server gives the empty string too.
  if (probe.Connect() || !probe.silent()) return std::string();
  return probe.error();
}

}  // namespace tessimar::audio
