// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output over the PulseAudio protocol (libpulse): a PulseAudio server, or PipeWire
// through its pulse server. One playback stream per open on a named sink (empty: the server's
// default sink), in the open's format: its rate, its channels mapped to the speaker positions
// of its channel mask, 16-bit, 24-bit packed or float samples.
//
// The contract is OutputDevice's. How it is met here:
// - the server asks for audio (the stream's write request) and gets it from the header queue
//   on libpulse's own thread, which never blocks; the stream's target length is the latency
//   asked for, so the server's own buffer follows it (an idle null sink otherwise holds 2 s);
// - a header is handed back once the server's read index, less the sink's latency, has passed
//   its last frame, looked at from fresh timing information when the latest timing predicts the
//   oldest held header heard (250 ms on at the longest), then every 2 ms until it is;
// - Close drains the stream on the server (pa_stream_drain) and reports kClosed when the server
//   says the last frame has played;
// - the stream's clock is its played position and the server's requests for audio (while a
//   looped buffer plays, with nothing to hand back, only the requests: the position is not
//   fetched); a stall is a stream with audio buffered whose clock has not moved for 1 s (from
//   the end of an idle sink's start hold, before the first move): kFailed; a shorter
//   stand-still from output::kStandStillGapMicros up is counted as a gap with its length;
// - an underrun is the stream running dry while the run still had audio to give: counted when
//   audio follows a dry stream, not at the end of a run;
// - a server that goes away fails the stream at once (kFailed with libpulse's words);
// - a stream the server moves to another sink (its own removed, or moved by the user), or
//   opens on another than the one asked for, plays on there; TakeMove tells the owner where,
//   and whether the sink it asked for is gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/StreamMove.h"
#include "output/OutputDevice.h"

namespace tessimar::audio {

class PulseOut final : public output::OutputDevice {
 public:
  // notify: called on libpulse's thread each time a report is queued; must not block and must
  // not call back into this object.
  explicit PulseOut(std::function<void()> notify);
  ~PulseOut() override;  // resets and closes an open stream, waiting at most a short bound
  PulseOut(const PulseOut&) = delete;
  PulseOut& operator=(const PulseOut&) = delete;

  // deviceId: a sink name of the server, empty for its default sink.
  uint32_t Open(const std::string& deviceId, const output::OutputFormat& format,
                double latencySeconds) override;
  const char* openErrorDetail() const override;
  void Submit(WaveHeader& header) override;
  int32_t Reset() override;
  void Close() override;
  bool TakeReport(output::DeviceReport& report) override;
  void Abandon() override;
  void SetPlayLimit(int64_t frames) override;
  void SetPositionWanted(bool wanted) override;
  bool isOpen() const override;
  int64_t underruns() const override;
  int64_t standStills() const override;
  int64_t standStillMicros() const override;
  int64_t framesPlayed() const override;
  double outputLatencySeconds() const override;
  // The latest Open failed on a server that took the connection and did not answer in time:
  // the caller should not try the same server through another library (which may wait for
  // ever), but report openErrorDetail(), which names the server.
  bool serverSilent() const;

  // Owner's thread. The latest move of this open's stream that has not been taken yet; false
  // when there is none. Learning that one waits is a lock-free look; only taking it holds the
  // main loop's lock for the copy, as TakeReport does. Moves are found on libpulse's thread,
  // which then calls notify.
  bool TakeMove(StreamMove& move);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Whether a PulseAudio-protocol server answers in this environment (no autospawn), within
// about a second.
bool PulseServerReachable();

}  // namespace tessimar::audio
