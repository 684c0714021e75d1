// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Playing a block once on an output while recording an input: the take of `tessimar measure`.
//
// The input is opened first and waited for until it delivers (a monitor of an idle sink that
// holds 2 s of audio delivers its first piece only once those have played), then the output is
// opened and sent a lead of silence followed by the block in one buffer. The recording kept
// starts where that buffer was sent to the output, as far as the input's count of frames at that
// moment tells (within one piece of the input, 10 ms natively), so the block's place in it less
// the lead is the path's latency from output to input. The lead covers a sink that rewrites the
// start of a stream (PulseAudio's null sink with its default options loses up to 20 ms of a
// stream's start on its monitor) and gives an analysis the quiet it needs before the signal
// (a path with almost no latency, a monitor, would otherwise start the recording on the
// signal's first frame). Recording goes on until the output has played the last frame, plus
// tailSeconds.
//
// The take is refused, with the reason in words, for: an input or output that cannot be opened,
// an input that delivers nothing, an input or output that fails (server gone, device removed,
// stalled), any frame lost on the way in (an overrun) or any gap on the way out (an underrun or a
// stand-still of the output's clock): a gapped recording gives no figure. A stop flag set by
// another thread (a signal handler) ends the take within 50 ms.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "output/OutputFormat.h"

namespace tessimar::audio {

struct PlayRecordRequest {
  std::string outputId;  // as SoundOutput::Open takes it; "" the default
  std::string inputId;   // as SoundInput::Open takes it; "" the default
  output::OutputFormat format = output::kDefaultOutputFormat;  // of block, played as it is
  const unsigned char* block = nullptr;  // interleaved frames in format's encoding
  int64_t frames = 0;
  int32_t inputChannels = 2;
  double leadSeconds = 0.25;
  double tailSeconds = 0.5;
  const std::atomic<bool>* stop = nullptr;  // nullptr: never stopped
};

struct PlayRecordResult {
  enum class Outcome : uint8_t {
    kRecorded,
    kInputRefused,   // the input could not be opened (no such input, busy, format refused)
    kOutputRefused,  // the output could not be opened
    kNoSound,        // the input opened and delivered nothing
    kFailed,         // the input or the output failed during the take
    kGapped,         // frames lost on the way in or a gap on the way out
    kStopped,        // the stop flag was set
  };
  Outcome outcome = Outcome::kFailed;
  std::string problem;           // why, in words, when not kRecorded
  std::vector<float> recording;  // interleaved, inputChannels; from where the lead was sent
  int64_t leadFrames = 0;        // of silence played before the block
  std::string outputBackEnd;     // "pulse", "alsa", "jack"
  std::string inputBackEnd;
  double outputLatencySeconds = 0.0;  // as the devices report them
  double inputLatencySeconds = 0.0;
  int64_t overruns = 0;   // frames the input lost
  int64_t underruns = 0;  // gaps on the way out (underruns and stand-stills)

  bool ok() const { return outcome == Outcome::kRecorded; }
};

PlayRecordResult PlayRecord(const PlayRecordRequest& request);

}  // namespace tessimar::audio
