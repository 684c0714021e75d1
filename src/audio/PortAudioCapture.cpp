// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PortAudioCapture.h"

#include <portaudio.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "audio/AlsaProbe.h"
#include "audio/DeviceList.h"
#include "audio/LibraryNoise.h"
#include "audio/MMErrorMessage.h"
#include "audio/PortAudioCodes.h"
#include "audio/PortAudioSession.h"
#include "audio/PulseConnection.h"

namespace tessimar::audio {
namespace {

// The PortAudio input that name stands for: "jack:NAME" one of JACK's, else an ALSA input of
// that name; paNoDevice when none is.
PaDeviceIndex FindPortAudioInput(const std::string& name) {
  const bool jack = name.starts_with(kJackPrefix);
  const std::string wanted = jack ? name.substr(kJackPrefix.size()) : name;
  const PaDeviceIndex count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr || info->maxInputChannels <= 0 || wanted != info->name) continue;
    if (IsJackDevice(*info) == jack) return i;
  }
  return paNoDevice;
}

class PortAudioCapture final : public InputCapture {
 public:
  explicit PortAudioCapture(CaptureTarget& target) : target_(target) {}
  ~PortAudioCapture() override { Close(); }
  PortAudioCapture(const PortAudioCapture&) = delete;
  PortAudioCapture& operator=(const PortAudioCapture&) = delete;

  uint32_t Open(const std::string& name, int32_t rate, int32_t channels, std::string& detail);
  void Close() override;
  double latencySeconds() const override { return latency_; }
  const char* backEnd() const override { return jack_ ? "jack" : "alsa"; }

 private:
  // --- PortAudio's callback thread ---
  static int OnPiece(const void* input, void*, unsigned long frames,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self) {
    CaptureTarget& t = static_cast<PortAudioCapture*>(self)->target_;
    if ((flags & paInputOverflow) != 0) t.lostExtra.fetch_add(1, std::memory_order_relaxed);
    if (input != nullptr) {
      t.ring.Write(static_cast<const float*>(input), static_cast<int64_t>(frames));
    } else {
      t.ring.WriteSilence(static_cast<int64_t>(frames));
    }
    t.Delivered();
    return paContinue;
  }
  static void OnFinished(void* self) {
    CaptureTarget& t = static_cast<PortAudioCapture*>(self)->target_;
    if (!t.closing.load(std::memory_order_relaxed)) t.Fail("the input device stopped");
  }

  CaptureTarget& target_;
  std::unique_ptr<PortAudioSession> session_;
  PaStream* stream_ = nullptr;
  double latency_ = 0.0;
  bool jack_ = false;
};

uint32_t PortAudioCapture::Open(const std::string& name, int32_t rate, int32_t channels,
                                std::string& detail) {
  jack_ = name.starts_with(kJackPrefix);
  if (!AlsaHasSomeOutput()) {
    detail = "no sound card and no default input device";
    return kMmNoDriver;
  }
  // PortAudio's probing waits for ever on a sound server that takes the connection and does
  // not answer (through the ALSA pulse plugin): such a server is named instead.
  if (std::string silent = SilentServerProblem(); !silent.empty()) {
    detail = std::move(silent);
    return kMmNoDriver;
  }
  session_ = std::make_unique<PortAudioSession>();
  if (!session_->ok()) {
    detail = session_->errorText();
    session_.reset();
    return kMmError;
  }
  PaError err = paNoError;
  // Off the terminal while the stream runs: a device that fails under it makes PortAudio print
  // a line per failed call, ahead of the program's own words. Started outside the quiet scope
  // below, which puts back what it found.
  static_cast<void>(PortAudioNoiseFilter().Start());
  {
    QuietStderr quiet;  // the first open of a PCM may load plugins that talk on stderr
    const PaDeviceIndex device =
        name.empty() ? Pa_GetDefaultInputDevice() : FindPortAudioInput(name);
    if (device == paNoDevice) {
      err = paNoDevice;
    } else {
      PaStreamParameters in{};
      in.device = device;
      in.channelCount = channels;
      in.sampleFormat = paFloat32;
      const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
      in.suggestedLatency = std::max(0.02, info != nullptr ? info->defaultLowInputLatency : 0.0);
      in.hostApiSpecificStreamInfo = nullptr;
      err = Pa_OpenStream(&stream_, &in, nullptr, rate, paFramesPerBufferUnspecified,
                          paClipOff | paDitherOff, &PortAudioCapture::OnPiece, this);
      if (err == paNoError) {
        Pa_SetStreamFinishedCallback(stream_, &PortAudioCapture::OnFinished);
        target_.lastDelivery.store(CaptureTarget::NowNanos(), std::memory_order_relaxed);
        err = Pa_StartStream(stream_);
        if (err != paNoError) Pa_CloseStream(stream_);
      }
      if (err == paInvalidSampleRate && info != nullptr && IsJackDevice(*info)) {
        detail = "the JACK server runs at " + std::to_string(std::lround(info->defaultSampleRate)) +
                 " Hz, not " + std::to_string(rate) + " Hz";
      }
    }
  }
  if (err != paNoError) {
    stream_ = nullptr;
    if (detail.empty()) {
      detail = err != paNoDevice ? Pa_GetErrorText(err)
               : name.empty()    ? "no default input device"
                                 : "no input device named \"" + name + "\"";
    }
    const uint32_t code = PortAudioOpenCode(err);
    PortAudioNoiseFilter().Stop();
    session_.reset();
    return code;
  }
  if (const PaStreamInfo* info = Pa_GetStreamInfo(stream_)) latency_ = info->inputLatency;
  return kMmNoError;
}

void PortAudioCapture::Close() {
  target_.closing.store(true, std::memory_order_relaxed);
  if (stream_ != nullptr) {
    {
      QuietStderr quiet;  // a device already gone complains on the way out
      Pa_AbortStream(stream_);
      Pa_CloseStream(stream_);
    }
    // After the quieting has put fd 2 back: stopped inside it, the filter's pipe would be what
    // it puts back, with nobody reading it.
    PortAudioNoiseFilter().Stop();
  }
  stream_ = nullptr;
  session_.reset();
}

}  // namespace

std::unique_ptr<InputCapture> OpenPortAudioCapture(const std::string& name, int32_t rate,
                                                   int32_t channels, CaptureTarget& target,
                                                   uint32_t& code, std::string& detail) {
  auto capture = std::make_unique<PortAudioCapture>(target);
  code = capture->Open(name, rate, channels, detail);
  if (code != kMmNoError) return nullptr;
  return capture;
}

}  // namespace tessimar::audio
