// SPDX-License-Identifier: GPL-3.0-or-later
// SoundInput against a private PulseAudio null sink: its monitor recorded natively and through
// PortAudio (the ALSA pulse plugin), while pacat plays a known block into the sink. The
// recording must hold the block bit-exactly (16-bit at 100 % volume is exact on a null sink).
// Also: an unknown source, a server killed mid-recording, a frozen server at the open.
// Wall-clock bounds, so "timing".
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PulseSink.h"
#include "TestProcess.h"
#include "audio/DeviceList.h"
#include "audio/MMErrorMessage.h"
#include "audio/SoundInput.h"

namespace tessimar::audio::test {
namespace {

using Clock = std::chrono::steady_clock;
// Also sizes the block and the frame thresholds below, so kRate / 5 is 8820 frames and kRate / 20
// is 2205.
constexpr int kRate = 44100;

// 0.2 s of silence, then frames of seeded random stereo 16-bit samples (never zero, so the
// block's start is found exactly), then 0.3 s of silence; raw s16le interleaved.
std::vector<int16_t> MakeBlock(int64_t frames) {
  // Stereo doubles the count: for 22050 frames this is (8820 + 22050 + 13230) * 2 = 88200 samples,
  // one second of sound.
  std::vector<int16_t> raw(static_cast<std::size_t>((kRate / 5 + frames + kRate * 3 / 10) * 2), 0);
  std::mt19937 rng(27);
  // Starting at 1 keeps zero for the silence alone, and a top of 20000 fits int16_t with either
  // sign.
  std::uniform_int_distribution<int> value(1, 20000);
  for (int64_t i = 0; i < frames * 2; ++i) {
    const int v = value(rng);
    // The block starts after 8820 silent frames, at sample 17640. Every third sample is negated;
    // as 3 is odd, the negated ones fall on left and right in turn (0 left, 3 right, 6 left).
    raw[static_cast<std::size_t>(kRate / 5 * 2 + i)] = static_cast<int16_t>(i % 3 == 0 ? -v : v);
  }
  return raw;
}

// Records from id while pacat plays raw into the sink; returns the recording as 16-bit.
std::vector<int16_t> RecordWhilePlaying(const std::string& folder, const std::string& id,
                                        const std::vector<int16_t>& raw) {
  const std::string path = folder + "/block.raw";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before pacat opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(raw.data()),
             static_cast<std::streamsize>(raw.size() * sizeof(int16_t)));
  SoundInput input;
  // Opened before pacat starts, so that the block's first frame is captured.
  const uint32_t code = input.Open(id, kRate, 2);
  EXPECT_EQ(code, output::kMmNoError) << input.openErrorDetail();
  // ASSERT_* needs a function returning void, so a failed open gives back an empty recording,
  // which the caller asserts against.
  if (code != output::kMmNoError) return {};
  std::vector<float> got;
  {
    // Nothing is read until pacat has ended, so the input itself has to hold the whole second of
    // sound; the overrun check below covers this.
    const Outcome played = RunProcess({"pacat", "--playback", "--raw", "--format=s16le",
                                       "--channels=2", "--rate=44100", "--latency-msec=20", path},
                                      {}, 20000);
    EXPECT_EQ(played.status, 0) << played.errText;
  }
  // Whatever is still on its way (the sink's and the recorder's latencies).
  const auto until = Clock::now() + std::chrono::milliseconds(500);
  std::vector<float> piece(4096 * 2);
  // Reads until nothing is waiting. Read counts frames, so n frames append n * 2 floats.
  auto drain = [&] {
    for (int64_t n; (n = input.Read(piece.data(), 4096)) > 0;)
      got.insert(got.end(), piece.begin(), piece.begin() + n * 2);
  };
  while (Clock::now() < until) {
    drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(input.failed()) << input.failure();
  EXPECT_EQ(input.overruns(), 0);
  // Closed first and then drained once more, to collect frames that came in after the loop's last
  // read. Frames already captured must therefore stay readable after Close.
  input.Close();
  drain();
  std::vector<int16_t> out(got.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Scaling by a power of two is exact in float, so a sample that passed through unchanged gives
    // a whole number; resampling or a volume change would leave fractions.
    const float s = got[i] * 32768.0f;
    EXPECT_EQ(s, std::nearbyint(s)) << "sample " << i << " is not a 16-bit value";
    out[i] = static_cast<int16_t>(s);
    // Stops after the first bad sample instead of logging thousands. HasFailure also sees earlier
    // failures of the same test, and the rest of out then stays zero.
    if (::testing::Test::HasFailure()) break;
  }
  return out;
}

struct Route {
  const char* name;
  const char* sinkKind;  // pulse_sink.sh's kind
  const char* input;     // SoundInput id
};

class SoundInputRoute : public ::testing::TestWithParam<Route> {};

// The delay before the block is unknown, so the recording is aligned on its first non-zero sample
// and compared from there, one sample at a time.
TEST_P(SoundInputRoute, RecordsTheMonitorBitExactly) {
  PulseSink sink(PULSE_SINK_SCRIPT, GetParam().sinkKind);
  constexpr int64_t kFrames = kRate / 2;
  const std::vector<int16_t> raw = MakeBlock(kFrames);
  const std::vector<int16_t> rec = RecordWhilePlaying(sink.folder(), GetParam().input, raw);
  ASSERT_FALSE(rec.empty());
  const int16_t* block = raw.data() + kRate / 5 * 2;
  std::size_t at = 0;
  while (at < rec.size() && rec[at] == 0) ++at;
  ASSERT_LT(at, rec.size()) << "the recording is silent";
  // Samples alternate left and right, and the block's first non-zero one is a left sample, so it
  // must land on an even index.
  ASSERT_EQ(at % 2, 0u) << "the channels are swapped";
  ASSERT_GE(rec.size() - at, static_cast<std::size_t>(kFrames * 2)) << "the block is cut short";
  for (int64_t i = 0; i < kFrames * 2; ++i) {
    ASSERT_EQ(rec[at + static_cast<std::size_t>(i)], block[i]) << "sample " << i;
  }
  // Only silence may follow, so a repeated piece or stray sound after the block fails too.
  for (std::size_t i = at + kFrames * 2; i < rec.size(); ++i) ASSERT_EQ(rec[i], 0) << i;
}

// The route's name becomes the test's suffix, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Monitor, SoundInputRoute,
    ::testing::Values(Route{"NativeTuned", "tuned", "pulse:testsink.monitor"},
                      Route{"NativeDefault", "default", "pulse:testsink.monitor"},
                      Route{"NativeDefaultSource", "default", ""},
                      Route{"PortAudioPulsePlugin", "default", "alsa:default"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundInputRefusal, AnUnknownSourceIsNamed) {
  PulseSink sink(PULSE_SINK_SCRIPT, "default");
  SoundInput input;
  EXPECT_EQ(input.Open("pulse:nothere", kRate, 2), output::kMmNoDriver);
  EXPECT_NE(std::string(input.openErrorDetail()).find("nothere"), std::string::npos)
      << input.openErrorDetail();
  // The same object is opened again after a refusal, so a failed Open must leave it usable.
  EXPECT_EQ(input.Open("alsa:nothere", kRate, 2), output::kMmNoDriver);
  EXPECT_NE(std::string(input.openErrorDetail()).find("nothere"), std::string::npos)
      << input.openErrorDetail();
  EXPECT_FALSE(input.isOpen());
}

TEST(SoundInputRefusal, AServerKilledMidRecordingFailsIt) {
  for (const char* id : {"pulse:testsink.monitor", "alsa:default"}) {
    PulseSink sink(PULSE_SINK_SCRIPT, "default");
    SoundInput input;
    ASSERT_EQ(input.Open(id, kRate, 2), output::kMmNoError) << input.openErrorDetail();
    // An idle default sink's monitor gives its first piece once the sink's 2 s have played.
    const auto first = Clock::now();
    while (input.framesCaptured() == 0 && Clock::now() - first < std::chrono::seconds(4)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(input.failed()) << id << ": " << input.failure();
    // At least 50 ms of frames (2205) shows that the recording was really running before the
    // server is killed.
    EXPECT_GT(input.framesCaptured(), kRate / 20) << id;
    sink.Kill();
    const auto start = Clock::now();
    while (!input.failed() && Clock::now() - start < std::chrono::seconds(4)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(input.failed()) << id;
    EXPECT_STRNE(input.failure(), "") << id;
    // Close must also return in bounded time when the server is gone.
    const auto closeStart = Clock::now();
    input.Close();
    EXPECT_LT(Clock::now() - closeStart, std::chrono::seconds(2)) << id;
  }
}

TEST(SoundInputRefusal, AFrozenServerIsGivenUpOn) {
  // Declared before the input and so destroyed after it. The checks below are EXPECTs, which do
  // not return early, so the unfreeze at the end is reached even when one fails.
  PulseSink sink(PULSE_SINK_SCRIPT, "default");
  sink.Freeze(true);
  SoundInput input;
  const auto start = Clock::now();
  EXPECT_NE(input.Open("pulse:testsink.monitor", kRate, 2), output::kMmNoError);
  EXPECT_NE(std::string(input.openErrorDetail()).find("not answering"), std::string::npos)
      << input.openErrorDetail();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  sink.Freeze(false);
}

TEST(SoundInputDevices, MonitorsAreListedAsInputs) {
  PulseSink sink(PULSE_SINK_SCRIPT, "default");
  std::string problem;
  const std::vector<InputDeviceInfo> inputs = ListInputDevices(&problem);
  EXPECT_EQ(problem, "");
  const auto monitor = FindInputDevice(inputs, "pulse:testsink.monitor");
  // Fatal, because the optional is dereferenced next.
  ASSERT_TRUE(monitor.has_value());
  EXPECT_TRUE(monitor->isMonitor);
  EXPECT_EQ(monitor->backEnd, "pulse");
  // A device can be looked up by its id, its name or, for the default, an empty string; the name
  // must lead back to the same id.
  const auto byName = FindInputDevice(inputs, monitor->name);
  ASSERT_TRUE(byName.has_value());
  EXPECT_EQ(byName->id, monitor->id);
  const auto def = FindInputDevice(inputs, "");
  ASSERT_TRUE(def.has_value());
  EXPECT_EQ(def->id, "pulse:testsink.monitor");
  EXPECT_FALSE(FindInputDevice(inputs, "pulse:nothere").has_value());
  bool portAudio = false;
  for (const InputDeviceInfo& d : inputs) portAudio = portAudio || d.id == "alsa:default";
  EXPECT_TRUE(portAudio);
}

}  // namespace
}  // namespace tessimar::audio::test
