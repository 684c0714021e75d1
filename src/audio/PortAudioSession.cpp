// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PortAudioSession.h"

#include <portaudio.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "audio/AlsaProbe.h"

namespace tessimar::audio {
namespace {

// One start's outcome, shared by the waiting session and the thread that starts PortAudio.
struct Start {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool abandoned = false;  // the session gave up waiting; the thread cleans up after itself
  PaError error = paNoError;
};

// A start that was given up on and has not finished yet: PortAudio is inside Pa_Initialize on
// that thread, so no other call may enter it.
std::atomic<bool> g_startStuck{false};

void RunStart(const std::shared_ptr<Start>& start) {
  const PaError error = Pa_Initialize();
  std::lock_guard lock(start->mutex);
  if (start->abandoned) {
    if (error == paNoError) Pa_Terminate();
    g_startStuck.store(false);
    return;
  }
  start->error = error;
  start->finished = true;
  start->done.notify_one();
}

}  // namespace

PortAudioSession::PortAudioSession() {
  if (g_startStuck.load()) {
    error_ = paTimedOut;
    timedOut_ = true;
    return;
  }
  // On this thread, so that standard error is back when the wait ends, however the start ends.
  QuietStderr quiet;
  auto start = std::make_shared<Start>();
  try {
    std::thread(&RunStart, start).detach();
  } catch (const std::system_error&) {
    error_ = paInsufficientMemory;
    return;
  }
  std::unique_lock lock(start->mutex);
  if (start->done.wait_for(lock, kPortAudioStartLimit, [&] { return start->finished; })) {
    error_ = start->error;
    return;
  }
  start->abandoned = true;
  g_startStuck.store(true);
  error_ = paTimedOut;
  timedOut_ = true;
}

PortAudioSession::~PortAudioSession() {
  if (error_ == paNoError) Pa_Terminate();
}

const char* PortAudioSession::errorText() const {
  if (timedOut_) {
    return "the sound system did not start within 4 s (an ALSA plugin waiting on a sound server "
           "that does not answer)";
  }
  return Pa_GetErrorText(error_);
}

}  // namespace tessimar::audio
