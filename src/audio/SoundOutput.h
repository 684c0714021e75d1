// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output of the window and `tessimar play`: an OutputDevice that opens each device id
// (audio/DeviceList.h) on its back end and forwards everything else to the one it opened.
//   ""           the default: the PulseAudio-protocol server's default sink played natively
//                (PulseOut) when a server answers, else PortAudio's default ALSA output;
//   "pulse:SINK" that sink of the server, natively;
//   "alsa:NAME"  that PortAudio output (plain ALSA, the ALSA file device, ALSA plugins);
//   "jack:NAME"  that output of a JACK server, through PortAudio's JACK host API, at the
//                server's rate only.
// Native PulseAudio is the default because PortAudio's ALSA path through the pulse plugin can
// hold its write space still for up to 2 s at a start and need not give it back at the end.
// The PortAudio output (WaveOut) is made at the first open that needs it, from the PortAudio back
// end (PortAudioBackEnd.h: linked in, or loaded by the sound module then).
#include <functional>
#include <memory>
#include <string>

#include "audio/PulseOut.h"
#include "output/OutputDevice.h"

namespace tessimar::audio {

struct PortAudioBackEnd;

class SoundOutput final : public output::OutputDevice {
 public:
  // notify as PulseOut's and WaveOut's: any thread, never blocks, never calls back.
  explicit SoundOutput(const std::function<void()>& notify) : notify_(notify), pulse_(notify) {}

  // Unknown prefixes: kMmNoDriver. Refused with kMmAllocated while a previous open has not
  // reported kClosed (on either back end).
  uint32_t Open(const std::string& deviceId, const output::OutputFormat& format,
                double latencySeconds) override;
  const char* openErrorDetail() const override {
    return detail_ != nullptr ? detail_ : active_->openErrorDetail();
  }
  // After an open refused because the JACK server of a "jack:NAME" device plays at another
  // rate: that server's rate in Hz (the format it would play); 0 after any other open.
  int32_t openServerRate() const;
  void Submit(WaveHeader& header) override { active_->Submit(header); }
  int32_t Reset() override { return active_->Reset(); }
  void Close() override { active_->Close(); }
  bool TakeReport(output::DeviceReport& report) override { return active_->TakeReport(report); }
  void Abandon() override { active_->Abandon(); }
  void SetPlayLimit(int64_t frames) override {
    playLimit_ = frames;
    pulse_.SetPlayLimit(frames);
    if (wave_ != nullptr) wave_->SetPlayLimit(frames);
  }
  void SetPositionWanted(bool wanted) override {
    positionWanted_ = wanted;
    pulse_.SetPositionWanted(wanted);
    if (wave_ != nullptr) wave_->SetPositionWanted(wanted);
  }
  bool isOpen() const override { return active_->isOpen(); }
  int64_t underruns() const override {
    return pulse_.underruns() + (wave_ != nullptr ? wave_->underruns() : 0);
  }
  int64_t standStills() const override {
    return pulse_.standStills() + (wave_ != nullptr ? wave_->standStills() : 0);
  }
  int64_t standStillMicros() const override {
    return pulse_.standStillMicros() + (wave_ != nullptr ? wave_->standStillMicros() : 0);
  }
  int64_t framesPlayed() const override { return active_->framesPlayed(); }
  double outputLatencySeconds() const override { return active_->outputLatencySeconds(); }

  // The latest move of the native stream to another sink not yet taken (PulseOut::TakeMove);
  // PortAudio's outputs never move.
  bool TakeMove(StreamMove& move) { return active_ == &pulse_ && pulse_.TakeMove(move); }

  // The back end of the latest successful open: "pulse", "alsa" or "jack" ("" before any).
  const std::string& backEnd() const { return backEnd_; }

 private:
  // The PortAudio output, made on first use; false (detail_ says why) when the PortAudio back end
  // cannot be loaded.
  bool MakeWaveOut();

  std::function<void()> notify_;
  PulseOut pulse_;
  const PortAudioBackEnd* portAudio_ = nullptr;  // with wave_
  std::unique_ptr<output::OutputDevice> wave_;   // WaveOut, once an open needed it
  output::OutputDevice* active_ = &pulse_;
  std::string backEnd_;
  const char* detail_ = nullptr;
  std::string portAudioMissing_;  // why the PortAudio back end cannot be loaded (detail_)
  int64_t playLimit_ = -1;
  bool positionWanted_ = false;
};

}  // namespace tessimar::audio
