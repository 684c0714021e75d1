// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave-out device over PortAudio (its ALSA and JACK host APIs): the default output, or a
// PortAudio device named by the caller, in the open's format: its rate and channel count (in
// the order of the channel mask), 16-bit, 24-bit packed or float samples.
//
// Headers play in the order they were submitted; a header with both loop flags and
// kLoopForever repeats until Reset. Every submitted header is handed back exactly once with a
// kDone report: when its last sample has really gone out of the device (not merely into
// PortAudio's buffer), or at once on Reset. Close stops the stream after the audio already
// buffered has played and then reports kClosed. Reports are queued in order and taken on the
// owner's thread with TakeReport; the notify function (any thread) tells the owner to do so.
//
// A writer thread feeds the stream in chunks of a few milliseconds and never blocks inside
// PortAudio for longer than one chunk, so Reset takes effect within a few milliseconds. The
// owner's calls never wait on the device, except Open (which returns the open's result).
#include <cstdint>
#include <functional>
#include <memory>

#include <string>

#include "output/OutputDevice.h"
#include "output/WaveHeader.h"

namespace tessimar::audio {

// The reports and latencies are the output-device interface's (output/OutputDevice.h).
using WaveOutReport = output::DeviceReport;
using output::kLoopedLatency;
using output::kSteppedLatency;

class WaveOut final : public output::OutputDevice {
 public:
  // notify is called from the writer thread (or the caller's) each time a report is queued;
  // it must not block and must not call back into this object.
  explicit WaveOut(std::function<void()> notify);
  ~WaveOut() override;  // resets and closes an open device, waiting at most a short bound
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Opens the default output (deviceId empty) or the PortAudio device of that name (an ALSA
  // device's name, a JACK device's as "jack:NAME"; none of that name: kMmNoDriver) in the
  // generator's format (any other: kWaveBadFormat; a rate other than a JACK server's own:
  // kWaveBadFormat, openErrorDetail() naming the server's rate). Returns 0 and queues kOpened, or a
  // multimedia result code (kMmNoDriver, kMmAllocated, kWaveBadFormat, kMmNoMem, kMmError)
  // with nothing open; openErrorDetail() then holds PortAudio's text. Refused with
  // kMmAllocated while a previous open has not reported kClosed.
  // suggestedLatency: seconds of audio the stream may buffer (0 or less: kSteppedLatency).
  uint32_t Open(const std::string& deviceId, const output::OutputFormat& format,
                double suggestedLatency) override;
  // The default output in the generator's format.
  uint32_t Open(double suggestedLatency = kSteppedLatency) {
    return Open(output::kDefaultDevice, output::kDefaultOutputFormat, suggestedLatency);
  }
  const char* openErrorDetail() const override;
  // After an open refused with kWaveBadFormat because a JACK server plays at another rate: that
  // server's rate in Hz; 0 after any other open.
  int32_t openServerRate() const;

  // Queues header behind those already queued (ignored unless open and not closing).
  void Submit(WaveHeader& header) override;
  // Stops output at once and hands back every queued header, each with its own kDone.
  // Returns how many headers were handed back.
  int32_t Reset() override;
  // Closes the device: kClosed follows once the audio already buffered has played (at once
  // after a Reset). Headers still queued or looping are handed back first, as Reset does.
  // Further calls until the next Open do nothing.
  void Close() override;

  // Takes the oldest report; false when none is waiting. Owner's thread only. Taking kClosed
  // finishes the close (the writer has ended), after which Open may be called again.
  bool TakeReport(WaveOutReport& report) override;

  // After the device failed to report closing within the owner's bound: gives up on the
  // writer (left to end by itself), drops all reports of this open and makes the object
  // ready for a new Open. Headers the device still held must be considered handed back.
  void Abandon() override;

  // Plays at most frames frames of audio in this open (counted over all headers, loops
  // included); the writer stops at exactly that frame, lets it play out and reports
  // kLimitReached. Negative: no limit (the default). Call before the first Submit.
  void SetPlayLimit(int64_t frames) override;

  bool isOpen() const override;          // between a successful Open and taking kClosed
  int64_t underruns() const override;    // output underflows counted over the object's life
  int64_t standStills() const override;  // the write space stood still (OutputDevice's)
  int64_t standStillMicros() const override;
  int64_t framesPlayed() const override;  // frames of this open that have gone out of the device
  double outputLatencySeconds() const override;  // PortAudio's reported latency of the stream

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tessimar::audio
