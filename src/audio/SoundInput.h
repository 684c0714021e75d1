// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording from a sound input, the counterpart of SoundOutput. Device ids as
// ListInputDevices (DeviceList.h) gives them:
//   ""             the default input: the PulseAudio-protocol server's default source, else
//                  PortAudio's default input;
//   "pulse:SOURCE" a source of that server, natively (libpulse), monitors of sinks included
//                  ("pulse:testsink.monitor": what the sink plays);
//   "alsa:NAME"    a PortAudio input over ALSA (ALSA plugins included: the pulse plugin);
//   "jack:NAME"    a JACK server's input through PortAudio's JACK host API.
// Capture starts at Open and goes into a lock-free ring of kInputRingSeconds, from the server's
// thread (libpulse's threaded main loop) or PortAudio's callback, neither of which allocates,
// blocks or logs. Any one reader thread takes it with Read, which never blocks.
//
// The native stream does not follow its source elsewhere: a source removed, or a server gone,
// fails the recording (failed()) rather than recording something else. A stream that delivers
// nothing for kInputStallSeconds while open is failed as well (a stopped server behind the
// ALSA pulse plugin stalls rather than failing); before its first piece it is given
// kInputStartSeconds, because the monitor of an idle sink that holds 2 s of audio (PulseAudio's
// null sink with its default options) delivers its first piece only once that has played out
// (measured: 1.96 s natively, 2.01 s through the ALSA pulse plugin). Not copyable; closes when
// destroyed.
#include <cstdint>
#include <memory>
#include <string>

namespace tessimar::audio {

inline constexpr double kInputRingSeconds = 8.0;
inline constexpr double kInputStallSeconds = 1.5;
inline constexpr double kInputStartSeconds = 3.0;

class SoundInput {
 public:
  SoundInput();
  ~SoundInput();
  SoundInput(const SoundInput&) = delete;
  SoundInput& operator=(const SoundInput&) = delete;

  // Opens deviceId at rate Hz with channels channels (32-bit float samples) and starts
  // capturing. output::kMmNoError, or kMmNoDriver (no such input, no input at all),
  // kMmAllocated (already open, or the device is busy), kWaveBadFormat (the format refused),
  // kMmNoMem, kMmError; openErrorDetail() then gives the sound system's words. Bounded: a
  // sound server that takes the connection and does not answer is given up on after
  // kServerAnswerUsec (PulseConnection.h).
  uint32_t Open(const std::string& deviceId, int32_t rate, int32_t channels);
  const char* openErrorDetail() const;

  // Copies up to maxFrames interleaved frames of what has arrived since the last Read; returns
  // how many (0 when nothing waits). Never blocks.
  int64_t Read(float* interleaved, int64_t maxFrames);

  // Frames delivered into the ring since Open (read or not); 0 until the first piece.
  int64_t framesCaptured() const;
  // Frames lost since Open: a ring full because nobody read, a hole the server reported, and
  // for PortAudio, an input overflow (counted as one frame each: PortAudio does not say how
  // many were lost).
  int64_t overruns() const;
  // The recording has stopped for good: the server went away, the source was removed, the
  // device failed or stalled. failure() says why in words ("" while it has not).
  bool failed() const;
  const char* failure() const;
  // The input's latency as the device reports it at Open, in seconds (0 when unknown).
  double latencySeconds() const;
  // "pulse", "alsa" or "jack" after a successful Open, else "".
  const char* backEnd() const;
  bool isOpen() const;

  // Stops capturing and closes the device; Read still gives what was captured before. Bounded
  // as Open.
  void Close();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessimar::audio
