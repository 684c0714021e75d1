#include "audio/PortAudioSession.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tessimar::audio {
namespace {

// ALSA reports configuration and probing problems through this handler; the device layer
// reports its own errors as result codes instead.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

QuietStderr::QuietStderr() {
  static std::once_flag alsaHandler;
  std::call_once(alsaHandler, [] { snd_lib_error_set_handler(&SilentAlsaError); });
  std::fflush(stderr);
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) return;
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(devNull, STDERR_FILENO) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
  ::close(devNull);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

PortAudioSession::PortAudioSession() {
  QuietStderr quiet;
  error_ = Pa_Initialize();
}

PortAudioSession::~PortAudioSession() {
  if (error_ == paNoError) Pa_Terminate();
}

}  // namespace tessimar::audio
