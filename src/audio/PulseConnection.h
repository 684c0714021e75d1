// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One connection to a PulseAudio-protocol server (PulseAudio, or PipeWire's pulse server) with
// its own threaded main loop: what the native output and the device list share. Never starts
// a server (no autospawn). Not copyable; disconnects when destroyed.
#include <pulse/pulseaudio.h>

#include <string>

namespace tessimar::audio {

// How long any one wait on the server may take: the connect, a query, a stream's setup. A
// server that accepts a connection and then says nothing (stopped, or hung in a plugin) is
// given up on after this.
inline constexpr pa_usec_t kServerAnswerUsec = 1500 * PA_USEC_PER_MSEC;

class PulseConnection {
 public:
  PulseConnection() = default;
  ~PulseConnection() { Disconnect(); }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Starts the main loop and connects; true once the context is ready. Gives up after
  // kServerAnswerUsec (a server that accepts but does not answer: silent() is then true). On
  // false, error() says why.
  bool Connect();
  // Stops the main loop (never from its own thread) and frees the context and the loop.
  void Disconnect();
  // Stops the main loop's thread; the context stays for Disconnect.
  void StopLoop();
  const char* error() const { return error_.c_str(); }
  // The latest Connect found a server that took the connection and did not answer in time (as
  // against no server at all, which is refused at once).
  bool silent() const { return silent_; }
  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }

  pa_threaded_mainloop* loop = nullptr;
  pa_context* ctx = nullptr;

 private:
  bool running_ = false;
  bool silent_ = false;
  std::string error_;
};

// The main loop's lock for a scope (nothing when there is no loop). Unlock ends it early.
class PulseLock {
 public:
  explicit PulseLock(PulseConnection& c) : loop_(c.loop) {
    if (loop_ != nullptr) pa_threaded_mainloop_lock(loop_);
  }
  ~PulseLock() { Unlock(); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;
  void Unlock() {
    if (loop_ != nullptr) pa_threaded_mainloop_unlock(loop_);
    loop_ = nullptr;
  }

 private:
  pa_threaded_mainloop* loop_;
};

// A deadline on a connection's main loop, for a wait under its lock: once usec have passed,
// expired() is true and the waiter is woken (pa_threaded_mainloop_signal). Made and destroyed
// with the lock held, on a connection whose context exists.
class PulseDeadline {
 public:
  PulseDeadline(PulseConnection& c, pa_usec_t usec);
  ~PulseDeadline();
  PulseDeadline(const PulseDeadline&) = delete;
  PulseDeadline& operator=(const PulseDeadline&) = delete;
  bool expired() const { return expired_; }

 private:
  static void OnTime(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
  PulseConnection& c_;
  pa_time_event* timer_ = nullptr;
  bool expired_ = false;
};

// Whether a PulseAudio-protocol server is there but not answering: its words for the user
// ("the sound server at /run/user/1000/pulse/native (PulseAudio or PipeWire) is not
// answering"), empty when one answers or none is there. Asked before anything that would talk
// to the server through a library without a bound of its own (PortAudio's probing of the ALSA
// pulse plugin waits for ever on a stopped server). Takes at most kServerAnswerUsec.
std::string SilentServerProblem();

}  // namespace tessimar::audio
