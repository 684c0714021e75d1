// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping the audio library's complaints about a failed stream off the user's terminal.
// PortAudio's ALSA host API writes a line to file descriptor 2 for every call inside it that
// fails ("Expression '...' failed in '.../pa_linux_alsa.c', line: N"), ahead of the program's
// own message, which already says what happened: one to four when a sound server dies under a
// running stream. Debian's PortAudio exports no way to turn them off.
#include <atomic>
#include <mutex>
#include <thread>

namespace tessimar::audio {

// While a PortAudio stream runs, fd 2 is a pipe; a thread of this object passes what comes
// through it on to the real fd 2, line by line and in order, but for PortAudio's
// failed-expression lines. Stop returns once everything written before it has been passed on,
// so output that follows it comes after. Both may be called from any thread. Each stream that
// runs calls Start once and Stop once (an output and an input may run together): the filter
// runs from the first Start to the last Stop, so one stream's end never takes fd 2 back from
// under another's open, whose stderr quieting would then put back a pipe with no reader (and
// the program's next words would end it with SIGPIPE). Stop while stopped does nothing.
class LibraryNoiseFilter {
 public:
  LibraryNoiseFilter() = default;
  ~LibraryNoiseFilter() {
    std::lock_guard lock(mutex_);
    StopLocked();
  }
  LibraryNoiseFilter(const LibraryNoiseFilter&) = delete;
  LibraryNoiseFilter& operator=(const LibraryNoiseFilter&) = delete;

  // false (fd 2 left as it is) when the pipe or the thread cannot be made.
  bool Start();
  void Stop();

 private:
  void Pass();  // the thread: pipe to the real fd 2
  void StopLocked();

  std::mutex mutex_;
  int saved_ = -1;    // the real fd 2
  int readEnd_ = -1;  // the pipe's read end
  int wake_ = -1;     // eventfd: Stop wakes the thread through it
  std::atomic<bool> stopping_{false};
  int users_ = 0;  // Starts not yet matched by a Stop
  std::thread thread_;
};

// The process's one filter: the PortAudio writer starts it with its stream and stops it once
// the stream is closed; giving up a stuck writer stops it too, so the program's last words go
// straight to the terminal.
LibraryNoiseFilter& PortAudioNoiseFilter();

}  // namespace tessimar::audio
