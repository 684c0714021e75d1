/*
 * Turns libpulse's asynchronous connect into a blocking call with a time limit. Callbacks on the
 * loop's thread signal, and Connect, asleep on that signal, reads the context's state itself. A
 * failed Connect can leave loop and ctx set, so Disconnect must run before another attempt
 * overwrites them.
 */
#include "audio/PulseConnection.h"

namespace tessimar::audio {
namespace {

constexpr pa_usec_t kConnectTimeoutUsec = 1500 * PA_USEC_PER_MSEC;

struct ConnectWait {
  pa_threaded_mainloop* loop;
  bool timedOut = false;
};

void OnContextState(pa_context*, void* wait) {
  pa_threaded_mainloop_signal(static_cast<ConnectWait*>(wait)->loop, 0);
}

void OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* wait) {
  auto* w = static_cast<ConnectWait*>(wait);
  w->timedOut = true;
  pa_threaded_mainloop_signal(w->loop, 0);
}

}  // namespace

bool PulseConnection::Connect() {
  error_ = "";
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
  ConnectWait wait{loop};
  pa_context_set_state_callback(ctx, &OnContextState, &wait);
  if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error_ = pa_strerror(pa_context_errno(ctx));
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    return false;
  }
  // Taken before the thread starts, so no callback can slip in between a state check and the wait,
  // which releases the lock while asleep.
  pa_threaded_mainloop_lock(loop);
  if (pa_threaded_mainloop_start(loop) < 0) {
    pa_threaded_mainloop_unlock(loop);
    error_ = "the sound server's main loop did not start";
    return false;
  }
  running_ = true;
  pa_time_event* timer =
      pa_context_rttime_new(ctx, pa_rtclock_now() + kConnectTimeoutUsec, &OnTimeout, &wait);
  bool ready = false;
  // READY is tested before timedOut, so a connection completed just as the timer fires still
  // succeeds.
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(ctx);
    if (state == PA_CONTEXT_READY) {
      ready = true;
      break;
    }
    if (!PA_CONTEXT_IS_GOOD(state)) {
      error_ = pa_strerror(pa_context_errno(ctx));
      break;
    }
    if (wait.timedOut) {
      error_ = "the sound server did not answer";
      break;
    }
    pa_threaded_mainloop_wait(loop);
  }
  // The timer and the state callback both point at the local wait, so they go before it does.
  if (timer != nullptr) api()->time_free(timer);
  pa_context_set_state_callback(ctx, nullptr, nullptr);
  pa_threaded_mainloop_unlock(loop);
  return ready;
}

// Stopping joins the loop's thread, so the caller must not hold the lock.
void PulseConnection::StopLoop() {
  if (running_) pa_threaded_mainloop_stop(loop);
  running_ = false;
}

void PulseConnection::Disconnect() {
  // With the thread gone, the context is torn down without the lock, and before the loop it runs
  // on.
  StopLoop();
  if (ctx != nullptr) {
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
  }
  ctx = nullptr;
  if (loop != nullptr) pa_threaded_mainloop_free(loop);
  loop = nullptr;
}

}  // namespace tessimar::audio
