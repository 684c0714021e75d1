// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private PulseAudio server with a paced, bit-exact null sink "testsink", started for this
// test process only (pulse_sink.sh) and stopped by its pid. ALSA is pointed at it through a
// configuration of this process's own, so the machine's sound setup plays no part.
#include <string>

#include "TestProcess.h"

namespace tessimar::audio::test {

class PulseSink {
 public:
  // Starts the server under a fresh temporary folder and sets this process's environment
  // (PULSE_SERVER, PULSE_RUNTIME_PATH, PULSE_STATE_PATH, HOME, ALSA_CONFIG_PATH).
  // kind: pulse_sink.sh's sink kind ("tuned": s16le 44100 Hz; "float48": float32le 48000 Hz;
  // "s24le44": s24le 44100 Hz; "s16le48": s16le 48000 Hz).
  explicit PulseSink(const std::string& script, const std::string& kind = "tuned");
  ~PulseSink();  // stops the server
  PulseSink(const PulseSink&) = delete;
  PulseSink& operator=(const PulseSink&) = delete;

  const std::string& folder() const { return folder_; }
  int serverPid() const;
  void Kill();               // SIGKILL to the server, as a crash would
  void Freeze(bool frozen);  // SIGSTOP / SIGCONT: a server that stops answering
  // parec on the sink's monitor, raw stereo in format (parec's word) at rate, into path.
  Child Record(const std::string& path, const std::string& format = "s16le",
               int rate = 44100) const;

 private:
  std::string script_;
  std::string folder_;
};

}  // namespace tessimar::audio::test
