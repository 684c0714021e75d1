// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/AlsaProbe.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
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
  // Numbering from 3 up keeps the duplicate off the standard descriptors, even if one of them is
  // closed.
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_ >= 0 && ::dup2(devNull, STDERR_FILENO) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
  ::close(devNull);
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  // Text still buffered must go to /dev/null before the terminal returns.
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

bool AlsaHasSomeOutput() {
  QuietStderr quiet;
  int card = -1;
  // The card number stays -1 when there is no card; only then is the configuration searched.
  if (snd_card_next(&card) == 0 && card >= 0) return true;
  if (snd_config_update() < 0 || snd_config == nullptr) return false;
  snd_config_t* node = nullptr;
  return snd_config_search(snd_config, "pcm.default", &node) == 0;
}

}  // namespace tessimar::audio
