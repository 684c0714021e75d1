// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Looking at the sound system without noise: whether ALSA has any output at all, and the
// redirection that keeps the probing messages of ALSA and JACK (printed while PortAudio looks
// at its host APIs or opens a PCM for the first time) off the user's terminal.
namespace tessimar::audio {

// While alive, file descriptor 2 goes to /dev/null; the old stderr comes back on destruction.
// Also installs (once per process) a silent ALSA library error handler.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;  // duplicate of the original fd 2, -1 when redirection failed
};

// True when ALSA has a sound card or a default PCM; asked before Pa_Initialize, because
// PortAudio 19.6 fails an assertion inside it when ALSA has neither. A machine without either
// has no output at all. Quiet: stderr is redirected while ALSA reads its configuration.
bool AlsaHasSomeOutput();

}  // namespace tessimar::audio
