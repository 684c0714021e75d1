// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sound output as the output run drives it: the sound back ends (the native PulseAudio one,
// PortAudio over ALSA or JACK; src/audio) behind one seam.
//
// Headers play in the order they were submitted; a header with both loop flags and
// kLoopForever repeats until Reset. Every submitted header is handed back exactly once with a
// kDone report: once its last sample has been played, or at once on Reset. Close reports
// kClosed after the audio already buffered has played. Reports are queued in order and taken
// on the owner's thread with TakeReport. How the owner learns that reports are waiting is the
// device's own business (a live device calls a notify function given at its construction).
#include <cstdint>
#include <string>

#include "output/OutputFormat.h"
#include "output/WaveHeader.h"

namespace tessimar::output {

struct DeviceReport {
  enum class Kind : uint8_t {
    kOpened,        // answers a successful Open
    kDone,          // header has played or was handed back by Reset
    kClosed,        // the device has closed; no further report of this open follows
    kFailed,        // the device failed while playing (server gone, device removed); close it
    kLimitReached,  // the play limit's last frame has gone out (see SetPlayLimit)
  };
  Kind kind = Kind::kOpened;
  WaveHeader* header = nullptr;  // kDone only
  uint32_t code = 0;             // kFailed: a multimedia result code
  const char* detail = "";       // kFailed: the device's own words (static storage)
};

// Output latency for streamed step buffers. A header is handed back only once it has played;
// the output run keeps enough step buffers in flight that at least 200 ms are queued behind
// the step being heard (two buffers for steps of 200 ms and more), so the device's buffer is
// kept full whatever the step length. 150 ms of it at the server: with every core busy a
// thread at the default priority may wait 90 ms to run; with 50 ms and two buffers in flight,
// 20 ms steps under load had 6 to 9 gaps a minute.
inline constexpr double kSteppedLatency = 0.15;
// Output latency for one looped buffer: nothing is refilled, so a deeper buffer costs only
// start-up delay and saves wake-ups.
inline constexpr double kLoopedLatency = 0.2;

// The shortest stand-still of a device's clock that counts as a gap in the sound (see
// OutputDevice::standStills): about twice the longest pause between two moves of a playing
// stream (measured on PulseAudio and PipeWire null sinks, both back ends: 128 ms while PipeWire
// asks for a looped buffer's audio, 100 ms on PulseAudio and for PortAudio's write space),
// below the 0.3 s a listener hears plainly.
inline constexpr int64_t kStandStillGapMicros = 250000;

// The device id that names the system's default output.
inline const std::string kDefaultDevice;

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;

  // Opens deviceId (empty: the default output) for format, buffering about latencySeconds of
  // audio (0 or less: kSteppedLatency). Returns kMmNoError and queues kOpened, or a multimedia
  // result code (output/MMErrorMessage.h) with nothing open; openErrorDetail() then holds the
  // device's own words. Refused with kMmAllocated while a previous open has not reported
  // kClosed, with kWaveBadFormat for a format the device cannot play.
  virtual uint32_t Open(const std::string& deviceId, const OutputFormat& format,
                        double latencySeconds) = 0;
  virtual const char* openErrorDetail() const = 0;

  // Queues header behind those already queued; ignored unless open and not closing. The header
  // and its bytes stay untouched by the caller until the device hands it back.
  virtual void Submit(WaveHeader& header) = 0;

  // Stops output at once and hands back every queued header, each with its own kDone.
  // Returns how many headers were handed back.
  virtual int32_t Reset() = 0;
  // Closes the device: kClosed follows once the audio already buffered has played (at once
  // after a Reset). Headers still queued or looping are handed back first, as Reset does.
  // Further calls until the next Open do nothing.
  virtual void Close() = 0;

  // Takes the oldest report; false when none is waiting. Owner's thread only. Taking kClosed
  // finishes the close, after which Open may be called again.
  virtual bool TakeReport(DeviceReport& report) = 0;

  // After the device failed to report closing within the owner's bound: gives up on it, drops
  // all reports of this open and makes the object ready for a new Open. Headers the device
  // still held must be considered handed back.
  virtual void Abandon() = 0;

  // Plays at most frames frames in the next open (counted over all headers, loops included);
  // the device stops at exactly that frame and reports kLimitReached. Negative: no limit (the
  // default). Call before the first Submit.
  virtual void SetPlayLimit(int64_t frames) = 0;

  // Someone reads framesPlayed while output runs (the signal window, to show what is heard,
  // carrying it on by the clock in between): keep it current several times a second, looped
  // buffers included. Off (the default), a back end may leave it behind while a looped buffer
  // plays, which nothing else waits for. Any thread; holds across opens. Back ends whose
  // position is always current ignore it.
  virtual void SetPositionWanted(bool wanted) { static_cast<void>(wanted); }

  virtual bool isOpen() const = 0;        // between a successful Open and taking kClosed
  virtual int64_t underruns() const = 0;  // gaps in the output over the object's life
  // Stand-stills over the object's life: times the device's clock stood still for longer than
  // kStandStillGap while it had audio to play and then went on (a sound server held up for a
  // moment), and their total length in microseconds. One that lasts past the device's stall
  // limit (a second) fails the open instead (kFailed, "the sound device stopped playing").
  virtual int64_t standStills() const { return 0; }
  virtual int64_t standStillMicros() const { return 0; }
  virtual int64_t framesPlayed() const = 0;         // frames of this open that have been played
  virtual double outputLatencySeconds() const = 0;  // the device's latency of the open stream
};

}  // namespace tessimar::output
