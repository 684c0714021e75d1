/*
 * Pairs Pa_Initialize with Pa_Terminate over an object's lifetime; a failed initialisation is kept
 * as error_ and not terminated.
 */
#include "audio/PortAudioSession.h"

#include <portaudio.h>

#include "audio/AlsaProbe.h"

namespace tessimar::audio {

PortAudioSession::PortAudioSession() {
  QuietStderr quiet;
  error_ = Pa_Initialize();
}

PortAudioSession::~PortAudioSession() {
  if (error_ == paNoError) Pa_Terminate();
}

}  // namespace tessimar::audio
