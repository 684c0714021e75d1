// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/PlayRecord.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <thread>

#include "audio/MMErrorMessage.h"
#include "audio/SoundInput.h"
#include "audio/SoundOutput.h"

namespace tessimar::audio {
namespace {

using Clock = std::chrono::steady_clock;

// How often the take looks at its devices: well within the 50 ms a stop may take, and far
// inside the input ring's seconds.
constexpr auto kPoll = std::chrono::milliseconds(5);
// The output's buffer: one buffer plays, nothing is refilled, so only the start waits on it.
constexpr double kOutputLatency = output::kLoopedLatency;
// Past the block's length and the latencies, how long the output may take to hand the block
// back before the take is given up on as stalled (the back ends fail a stall after a second;
// this is the bound should one not).
constexpr double kPlaySlackSeconds = 5.0;
// How long a close may take before the output is abandoned.
constexpr auto kCloseLimit = std::chrono::milliseconds(2000);
// Frames read from the input at a time.
constexpr int64_t kPieceFrames = 4096;

std::string Named(const std::string& id, const char* fallback) {
  return id.empty() ? std::string(fallback) : "\"" + id + "\"";
}

bool Stopped(const PlayRecordRequest& r) {
  return r.stop != nullptr && r.stop->load(std::memory_order_relaxed);
}

// Closes out (after a Reset when asked) and waits for kClosed, abandoning it past the bound.
void CloseOutput(SoundOutput& out, bool reset) {
  if (!out.isOpen()) return;
  if (reset) out.Reset();
  out.Close();
  const auto until = Clock::now() + kCloseLimit;
  output::DeviceReport report;
  while (out.isOpen() && Clock::now() < until) {
    while (out.isOpen() && out.TakeReport(report)) {
    }
    if (out.isOpen()) std::this_thread::sleep_for(kPoll);
  }
  if (out.isOpen()) out.Abandon();
}

}  // namespace

PlayRecordResult PlayRecord(const PlayRecordRequest& r) {
  using Outcome = PlayRecordResult::Outcome;
  PlayRecordResult result;
  const int32_t rate = r.format.sampleRate;
  const int32_t channels = r.inputChannels;
  auto refuse = [&](Outcome outcome, std::string why) {
    result.outcome = outcome;
    result.problem = std::move(why);
    result.recording.clear();
    return result;
  };

  const auto leadFrames = static_cast<int64_t>(std::llround(r.leadSeconds * rate));
  const int64_t bytesPerFrame = r.format.bytesPerFrame();
  const int64_t playBytes = (leadFrames + r.frames) * bytesPerFrame;
  if (r.frames <= 0 || r.block == nullptr) return refuse(Outcome::kFailed, "nothing to play");
  if (playBytes > std::numeric_limits<uint32_t>::max()) {
    return refuse(Outcome::kFailed, "the signal is too long to play in one take (over 4 GB)");
  }

  SoundInput input;
  if (const uint32_t code = input.Open(r.inputId, rate, channels); code != kMmNoError) {
    return refuse(Outcome::kInputRefused, "cannot record from " +
                                              Named(r.inputId, "the default input") + ": " +
                                              input.openErrorDetail());
  }
  result.inputBackEnd = input.backEnd();
  result.inputLatencySeconds = input.latencySeconds();

  std::vector<float>& rec = result.recording;
  try {
    rec.reserve(static_cast<std::size_t>(
        (r.frames + leadFrames + static_cast<int64_t>((r.tailSeconds + 4.0) * rate)) * channels));
  } catch (const std::bad_alloc&) {
    return refuse(Outcome::kFailed, "not enough memory for the recording");
  }
  std::vector<float> piece(static_cast<std::size_t>(kPieceFrames * channels));
  auto drain = [&] {
    for (int64_t n; (n = input.Read(piece.data(), kPieceFrames)) > 0;) {
      rec.insert(rec.end(), piece.begin(), piece.begin() + n * channels);
    }
  };

  // The input first, until it delivers: SoundInput fails one that stays silent past its start
  // allowance.
  while (input.framesCaptured() == 0) {
    if (Stopped(r)) return refuse(Outcome::kStopped, "stopped");
    if (input.failed()) {
      return refuse(Outcome::kNoSound, Named(r.inputId, "the default input") +
                                           " delivers no sound: " + input.failure());
    }
    std::this_thread::sleep_for(kPoll);
  }
  drain();

  SoundOutput out([] {});
  if (const uint32_t code = out.Open(r.outputId, r.format, kOutputLatency); code != kMmNoError) {
    std::string detail = out.openErrorDetail();
    if (detail.empty()) detail = std::string(output::MMErrorMessage(code));
    return refuse(Outcome::kOutputRefused,
                  "cannot play on " + Named(r.outputId, "the default output") + ": " + detail);
  }
  result.outputBackEnd = out.backEnd();
  result.outputLatencySeconds = out.outputLatencySeconds();

  std::unique_ptr<unsigned char[]> bytes(
      new (std::nothrow) unsigned char[static_cast<std::size_t>(playBytes)]);
  if (bytes == nullptr) {
    CloseOutput(out, true);
    return refuse(Outcome::kFailed, "not enough memory for the signal");
  }
  std::memset(bytes.get(), 0, static_cast<std::size_t>(leadFrames * bytesPerFrame));
  std::memcpy(bytes.get() + leadFrames * bytesPerFrame, r.block,
              static_cast<std::size_t>(r.frames * bytesPerFrame));
  WaveHeader header;
  header.data = bytes.get();
  header.bufferLength = static_cast<uint32_t>(playBytes);

  drain();
  const int64_t sentAt = input.framesCaptured();
  out.Submit(header);
  const auto start = Clock::now();
  const auto playLimit =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                  static_cast<double>(leadFrames + r.frames) / rate + kOutputLatency +
                  result.outputLatencySeconds + kPlaySlackSeconds));
  bool played = false;
  Clock::time_point endAt{};
  std::string failure;
  Outcome failed = Outcome::kRecorded;
  while (failed == Outcome::kRecorded) {
    drain();
    output::DeviceReport report;
    while (out.TakeReport(report)) {
      if (report.kind == output::DeviceReport::Kind::kDone && !played) {
        played = true;
        // The last frame has left the output: what the input still holds of it arrives within
        // its latency.
        endAt = Clock::now() +
                std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(r.tailSeconds + result.inputLatencySeconds));
      } else if (report.kind == output::DeviceReport::Kind::kFailed) {
        failed = Outcome::kFailed;
        failure = std::string("the output failed: ") + report.detail;
      }
    }
    if (failed != Outcome::kRecorded) break;
    if (input.failed()) {
      failed = Outcome::kFailed;
      failure = std::string("the input failed: ") + input.failure();
    } else if (Stopped(r)) {
      failed = Outcome::kStopped;
      failure = "stopped";
    } else if (played && Clock::now() >= endAt) {
      break;
    } else if (!played && Clock::now() > playLimit) {
      failed = Outcome::kFailed;
      failure = "the output stopped playing";
    } else {
      std::this_thread::sleep_for(kPoll);
    }
  }
  CloseOutput(out, failed != Outcome::kRecorded);
  input.Close();
  drain();
  result.overruns = input.overruns();
  result.underruns = out.underruns() + out.standStills();
  if (failed != Outcome::kRecorded) return refuse(failed, failure);
  if (result.overruns > 0) {
    return refuse(Outcome::kGapped, "the input lost " + std::to_string(result.overruns) +
                                        " frames during the take (an overrun): the recording "
                                        "has a gap");
  }
  if (result.underruns > 0) {
    return refuse(Outcome::kGapped, "the output had " + std::to_string(result.underruns) +
                                        (result.underruns == 1 ? " gap" : " gaps") +
                                        " during the take (an underrun or a stand-still): the "
                                        "recording has a gap");
  }
  const auto keepFrom = static_cast<std::size_t>(sentAt * channels);
  if (keepFrom >= rec.size()) return refuse(Outcome::kFailed, "the recording ended too soon");
  rec.erase(rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(keepFrom));
  result.leadFrames = leadFrames;
  result.outcome = Outcome::kRecorded;
  return result;
}

}  // namespace tessimar::audio
