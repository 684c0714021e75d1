// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoundOutput.h"

#include <string_view>

#include "audio/DeviceList.h"
#include "audio/MMErrorMessage.h"

namespace tessimar::audio {

uint32_t SoundOutput::Open(const std::string& deviceId, const output::OutputFormat& format,
                           double latencySeconds) {
  if (pulse_.isOpen() || wave_.isOpen()) return kMmAllocated;
  detail_ = nullptr;
  const std::string_view id = deviceId;
  uint32_t code = kMmNoDriver;
  if (id.empty()) {
    // No server: plain ALSA. A server that is there and silent is reported as it is: ALSA's
    // default is most likely routed to that same server.
    active_ = &pulse_;
    code = pulse_.Open("", format, latencySeconds);
    if (code == kMmNoDriver && !pulse_.serverSilent()) {
      active_ = &wave_;
      code = wave_.Open("", format, latencySeconds);
    }
  } else if (id.starts_with(kPulsePrefix)) {
    active_ = &pulse_;
    code = pulse_.Open(std::string(id.substr(kPulsePrefix.size())), format, latencySeconds);
  } else if (id.starts_with(kAlsaPrefix)) {
    active_ = &wave_;
    code = wave_.Open(std::string(id.substr(kAlsaPrefix.size())), format, latencySeconds);
  } else if (id.starts_with(kJackPrefix)) {
    // WaveOut names JACK's devices by their whole id.
    active_ = &wave_;
    code = wave_.Open(deviceId, format, latencySeconds);
  } else {
    detail_ = "no output device of that name";
    return kMmNoDriver;
  }
  if (code == kMmNoError) {
    backEnd_ = active_ == &pulse_ ? "pulse" : id.starts_with(kJackPrefix) ? "jack" : "alsa";
  }
  return code;
}

}  // namespace tessimar::audio
