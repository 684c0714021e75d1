#pragma once
// Scoped PortAudio initialisation. Pa_Initialize probes every host API; ALSA and JACK print
// their probing noise on standard error, which QuietStderr (AlsaProbe.h) keeps off the user's
// terminal.
namespace tessimar::audio {

class PortAudioSession {
 public:
  PortAudioSession();   // Pa_Initialize with the probing noise silenced
  ~PortAudioSession();  // Pa_Terminate when the initialisation succeeded
  PortAudioSession(const PortAudioSession&) = delete;
  PortAudioSession& operator=(const PortAudioSession&) = delete;

  int error() const { return error_; }  // PaError of Pa_Initialize: 0 on success
  bool ok() const { return error_ == 0; }

 private:
  int error_ = 0;
};

}  // namespace tessimar::audio
