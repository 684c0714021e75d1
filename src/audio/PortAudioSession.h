// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scoped PortAudio initialisation. Pa_Initialize probes every host API; ALSA and JACK print
// their probing noise on standard error, which QuietStderr (AlsaProbe.h) keeps off the user's
// terminal.
//
// The probing opens every ALSA PCM, and an ALSA plugin may wait without a bound on whatever is
// behind it (the pulse plugin on a sound server that takes its connection and never answers).
// So Pa_Initialize runs on a thread of its own and is waited for at most kPortAudioStartLimit;
// past that the session fails (timedOut()) and the thread is left to finish by itself, ending
// PortAudio again if it ever gets through. Until it does, every new session fails at once
// instead of entering PortAudio beside it.
#include <chrono>

namespace tessimar::audio {

// Far above a normal start (tens of milliseconds; a few hundred with many PCMs or a slow JACK
// probe), and within what a user waits for an answer.
inline constexpr auto kPortAudioStartLimit = std::chrono::milliseconds(4000);

class PortAudioSession {
 public:
  PortAudioSession();   // Pa_Initialize with the probing noise silenced, bounded as above
  ~PortAudioSession();  // Pa_Terminate when the initialisation succeeded
  PortAudioSession(const PortAudioSession&) = delete;
  PortAudioSession& operator=(const PortAudioSession&) = delete;

  int error() const { return error_; }  // PaError of Pa_Initialize: 0 on success
  bool ok() const { return error_ == 0; }
  // The start did not finish in time (now or in an earlier session still stuck).
  bool timedOut() const { return timedOut_; }
  // Why the session failed, in the user's words.
  const char* errorText() const;

 private:
  int error_ = 0;
  bool timedOut_ = false;
};

}  // namespace tessimar::audio
