// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sound path of a desktop, started for this test process only and stopped by process id:
// a PulseAudio null sink with the module's default options (an idle sink holds 2 s), the tuned
// one (norewinds=1), PipeWire with WirePlumber and its pulse server, or the ALSA file device.
// The process's environment (runtime folder, HOME, PULSE_SERVER, ALSA_CONFIG_PATH) is pointed
// at it, so child processes started afterwards play there.
#include <string>

#include "TestProcess.h"

namespace tessimar::audio::test {

enum class ServerKind {
  kPulseDefault,  // pulse_sink.sh default
  kPulseTuned,    // pulse_sink.sh tuned
  kPipeWire,      // pipewire_server.sh
  kFileDevice,    // no server: ALSA's file plugin into capturePath()
};

// How ALSA clients (PortAudio, aplay) reach the server.
enum class AlsaRoute {
  kPulsePlugin,     // pcm.!default { type pulse }
  kPipeWirePlugin,  // PipeWire's own plugin (pipewire-alsa, unpacked)
};

class SoundServer {
 public:
  SoundServer(ServerKind kind, AlsaRoute route);
  ~SoundServer();  // stops every process it started
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // False (with the reason in problem()) when the path could not be set up here.
  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  ServerKind kind() const { return kind_; }
  const std::string& folder() const { return folder_; }
  bool paced() const { return kind_ != ServerKind::kFileDevice; }
  // The file device's capture (rewritten at every open).
  std::string capturePath() const { return folder_ + "/capture.raw"; }

  void Kill();  // SIGKILL to the server (pulseaudio; pipewire and its pulse server)
  // SIGSTOP to the same processes: a server that is there, takes connections and says
  // nothing. Thaw (SIGCONT) undoes it; the destructor thaws first.
  void Freeze();
  void Thaw();
  // Where the server listens, as the program names it (PULSE_SERVER without "unix:").
  std::string socketPath() const;
  // pactl suspend-sink testsink 1 / 0; false when pactl failed.
  bool Suspend(bool suspended) const;
  // parec on testsink's monitor, raw s16le stereo 44100 Hz, into path.
  Child Record(const std::string& path) const;

 private:
  int Pid(const std::string& name) const;
  void SignalAll(int signal);
  ServerKind kind_;
  std::string folder_;
  std::string problem_;
};

}  // namespace tessimar::audio::test
