#pragma once
// The wave-out device over PortAudio: the default output at 44100 Hz, 2 channels, 16-bit.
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

#include "synth/BufferSubmitter.h"
#include "synth/WaveHeader.h"

namespace tessimar::audio {

struct WaveOutReport {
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
  const char* detail = "";       // kFailed: PortAudio's text (static storage)
};

// Output latency for streamed step buffers. A header is handed back only once it has played,
// so with two headers in flight the device holds between one and two steps, and a short step
// (27 ms in a 5 s sweep of 180 steps) must be topped up in time. Measured on a paced
// PulseAudio sink: ALSA's low default (under 10 ms) and 100 ms or more underrun on such steps;
// 20 to 50 ms do not.
inline constexpr double kSteppedLatency = 0.05;
// Output latency for one looped buffer: nothing is refilled, so a deeper buffer costs only
// start-up delay and saves wake-ups.
inline constexpr double kLoopedLatency = 0.2;

class WaveOut final : public BufferSubmitter {
 public:
  // notify is called from the writer thread (or the caller's) each time a report is queued;
  // it must not block and must not call back into this object.
  explicit WaveOut(std::function<void()> notify);
  ~WaveOut() override;  // resets and closes an open device, waiting at most a short bound
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  // Opens the default output. Returns 0 and queues kOpened, or a multimedia result code
  // (kMmNoDriver, kMmAllocated, kWaveBadFormat, kMmNoMem, kMmError) with nothing open;
  // openErrorDetail() then holds PortAudio's text. Refused with kMmAllocated while a previous
  // open has not reported kClosed.
  // suggestedLatency: seconds of audio the stream may buffer (0 or less: kSteppedLatency).
  uint32_t Open(double suggestedLatency = kSteppedLatency);
  const char* openErrorDetail() const;

  // Queues header behind those already queued (ignored unless open and not closing).
  void Submit(WaveHeader& header) override;
  // Stops output at once and hands back every queued header, each with its own kDone.
  // Returns how many headers were handed back.
  int32_t Reset();
  // Closes the device: kClosed follows once the audio already buffered has played (at once
  // after a Reset). Headers still queued or looping are handed back first, as Reset does.
  // Further calls until the next Open do nothing.
  void Close();

  // Takes the oldest report; false when none is waiting. Owner's thread only. Taking kClosed
  // finishes the close (the writer has ended), after which Open may be called again.
  bool TakeReport(WaveOutReport& report);

  // After the device failed to report closing within the owner's bound: gives up on the
  // writer (left to end by itself), drops all reports of this open and makes the object
  // ready for a new Open. Headers the device still held must be considered handed back.
  void Abandon();

  // Plays at most frames frames of audio in this open (counted over all headers, loops
  // included); the writer stops at exactly that frame, lets it play out and reports
  // kLimitReached. Negative: no limit (the default). Call before the first Submit.
  void SetPlayLimit(int64_t frames);

  bool isOpen() const;          // between a successful Open and taking kClosed
  int64_t underruns() const;    // output underflows counted over the object's life
  int64_t framesPlayed() const; // frames of this open that have gone out of the device
  double outputLatencySeconds() const;  // PortAudio's reported latency of the open stream

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tessimar::audio
