// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/SoundOutput.h"

#include <string_view>

#include "audio/DeviceList.h"
#include "audio/MMErrorMessage.h"
#include "audio/PortAudioBackEnd.h"

namespace tessimar::audio {

// Picks a back end by the prefix of the device id and points active_ at it, which the forwarding
// methods then use. Open calls MakeWaveOut on the paths that need PortAudio, and later opens reuse
// that wave_. A refusal made here sets detail_, which takes precedence over the back end's own
// error text.
bool SoundOutput::MakeWaveOut() {
  if (wave_ != nullptr) return true;
  portAudio_ = PortAudioBackEnds(portAudioMissing_);
  if (portAudio_ == nullptr) {
    portAudioMissing_ = "the ALSA and JACK outputs cannot be used (" + portAudioMissing_ + ")";
    // detail_ points into portAudioMissing_, so it is taken only after the string has its final
    // text.
    detail_ = portAudioMissing_.c_str();
    return false;
  }
  wave_ = portAudio_->makeWaveOut(notify_);
  // SetPlayLimit and SetPositionWanted skip a wave_ that does not exist yet, so the values kept
  // from earlier calls are applied here.
  wave_->SetPlayLimit(playLimit_);
  wave_->SetPositionWanted(positionWanted_);
  return true;
}

int32_t SoundOutput::openServerRate() const {
  // An open refused here can leave active_ on wave_ from an earlier open; the detail_ test keeps
  // that older rate from being returned.
  return detail_ == nullptr && wave_ != nullptr && active_ == wave_.get()
             ? portAudio_->openServerRate(*wave_)
             : 0;
}

uint32_t SoundOutput::Open(const std::string& deviceId, const output::OutputFormat& format,
                           double latencySeconds) {
  // Returns before detail_ or active_ changes, so calls still reach the stream that is open.
  if (pulse_.isOpen() || (wave_ != nullptr && wave_->isOpen())) return kMmAllocated;
  detail_ = nullptr;
  const std::string_view id = deviceId;
  uint32_t code = kMmNoDriver;
  if (id.empty()) {
    // No server: plain ALSA. A server that is there and silent is reported as it is: ALSA's
    // default is most likely routed to that same server.
    active_ = &pulse_;
    code = pulse_.Open("", format, latencySeconds);
    if (code == kMmNoDriver && !pulse_.serverSilent()) {
      if (!MakeWaveOut()) return kMmNoDriver;
      active_ = wave_.get();
      code = wave_->Open("", format, latencySeconds);
    }
  } else if (id.starts_with(kPulsePrefix)) {
    active_ = &pulse_;
    code = pulse_.Open(std::string(id.substr(kPulsePrefix.size())), format, latencySeconds);
  } else if (id.starts_with(kAlsaPrefix)) {
    if (!MakeWaveOut()) return kMmNoDriver;
    active_ = wave_.get();
    code = wave_->Open(std::string(id.substr(kAlsaPrefix.size())), format, latencySeconds);
  } else if (id.starts_with(kJackPrefix)) {
    // WaveOut names JACK's devices by their whole id.
    if (!MakeWaveOut()) return kMmNoDriver;
    active_ = wave_.get();
    code = wave_->Open(deviceId, format, latencySeconds);
  } else {
    detail_ = "no output device of that name";
    return kMmNoDriver;
  }
  if (code == kMmNoError) {
    // An empty id that fell back to wave_ has no JACK prefix and so counts as "alsa". A failed
    // open keeps the previous name.
    backEnd_ = active_ == &pulse_ ? "pulse" : id.starts_with(kJackPrefix) ? "jack" : "alsa";
  }
  return code;
}

}  // namespace tessimar::audio
