// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording from a PortAudio input (ALSA's, ALSA plugins', a JACK server's) into a
// CaptureTarget: the PortAudio half of SoundInput. Its callback copies each piece into the
// target's ring and never allocates, blocks or logs.
#include <cstdint>
#include <memory>
#include <string>

#include "audio/CaptureTarget.h"

namespace tessimar::audio {

class InputCapture {
 public:
  virtual ~InputCapture() = default;
  // Stops and closes the stream; the target is not written after it returns.
  virtual void Close() = 0;
  virtual double latencySeconds() const = 0;  // the stream's input latency, 0 when unknown
  virtual const char* backEnd() const = 0;    // "alsa" or "jack"
};

// Opens name (empty: PortAudio's default input; "jack:NAME" a JACK server's input; else the
// ALSA input of that name) at rate Hz in channels 32-bit float channels and starts capturing
// into target, whose ring is set up for them. nullptr when it cannot, with code (a multimedia
// result code, output/MMErrorMessage.h) and detail (in words) set.
std::unique_ptr<InputCapture> OpenPortAudioCapture(const std::string& name, int32_t rate,
                                                   int32_t channels, CaptureTarget& target,
                                                   uint32_t& code, std::string& detail);

}  // namespace tessimar::audio
