#pragma once
// One connection to a PulseAudio-protocol server (PulseAudio, or PipeWire's pulse server) with
// its own threaded main loop: what the native output and the device list share. Never starts
// a server (no autospawn). Not copyable; disconnects when destroyed.
#include <pulse/pulseaudio.h>

namespace tessimar::audio {

class PulseConnection {
 public:
  PulseConnection() = default;
  ~PulseConnection() { Disconnect(); }
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Starts the main loop and connects; true once the context is ready. Gives up after about
  // 1.5 s (a server that accepts but does not answer). On false, error() says why.
  bool Connect();
  // Stops the main loop (never from its own thread) and frees the context and the loop.
  void Disconnect();
  // Stops the main loop's thread; the context stays for Disconnect.
  void StopLoop();
  const char* error() const { return error_; }
  pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }

  pa_threaded_mainloop* loop = nullptr;
  pa_context* ctx = nullptr;

 private:
  bool running_ = false;
  const char* error_ = "";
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

}  // namespace tessimar::audio
