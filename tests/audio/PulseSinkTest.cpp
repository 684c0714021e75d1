// SPDX-License-Identifier: GPL-3.0-or-later
// Paced output on a PulseAudio null sink, recorded at its monitor: timing, underruns, the end
// of a run, the stop and a sound server that dies. Each test process has its own server.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "PulseSink.h"
#include "RecordingOwner.h"
#include "TestProcess.h"
#include "audio/MMErrorMessage.h"
#include "audio/SoundOutput.h"
#include "output/OutputRun.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SpeedMode.h"

namespace tessimar::audio::test {
namespace {

using Clock = std::chrono::steady_clock;

// Frame offset of the first non-silent frame, or -1.
int64_t FirstSound(const std::vector<uint8_t>& raw) {
  for (std::size_t k = 0; k + 4 <= raw.size(); k += 4) {
    if (raw[k] | raw[k + 1] | raw[k + 2] | raw[k + 3]) return static_cast<int64_t>(k / 4);
  }
  return -1;
}

class PulseSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink = std::make_unique<PulseSink>(PULSE_SINK_SCRIPT);
    rec = sink->folder() + "/rec.raw";
  }
  void TearDown() override { sink.reset(); }

  // The export's data chunk for args, and the same args played with a recording running;
  // the recording is aligned on the first sound of each.
  void PlayRecorded(const std::vector<std::string>& args, Outcome& play,
                    std::vector<uint8_t>& exported, std::vector<uint8_t>& recorded) {
    const std::string wav = sink->folder() + "/export.wav";
    std::vector<std::string> exportArgs{TESSIMAR_EXE, "export", wav};
    exportArgs.insert(exportArgs.end(), args.begin(), args.end());
    ASSERT_EQ(RunProcess(exportArgs).status, 0);
    exported = WaveData(wav);
    {
      Child parec = sink->Record(rec);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::vector<std::string> playArgs{TESSIMAR_EXE, "play"};
      playArgs.insert(playArgs.end(), args.begin(), args.end());
      play = RunProcess(playArgs, {}, 30000);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const std::vector<uint8_t> raw = ReadBytes(rec);
    const int64_t soundAt = FirstSound(raw);
    const int64_t exportSoundAt = FirstSound(exported);
    ASSERT_GE(soundAt, exportSoundAt);
    recorded.assign(raw.begin() + (soundAt - exportSoundAt) * 4, raw.end());
  }

  std::unique_ptr<PulseSink> sink;
  std::string rec;
};

TEST_F(PulseSinkTest, SlowRunAtTheMonitorEqualsTheExportAndKeepsTime) {
  Outcome play;
  std::vector<uint8_t> exported, recorded;
  PlayRecorded({"--speed", "Slow", "--duration", "5"}, play, exported, recorded);
  ASSERT_EQ(play.status, 0) << play.errText;
  EXPECT_EQ(play.errText.find("underrun"), std::string::npos) << play.errText;
  EXPECT_NEAR(play.seconds, 5.0, 0.3);
  ASSERT_GE(recorded.size(), exported.size());
  // The server may rewrite the first milliseconds of a stream it has already mixed (seen as a
  // difference from frame 1 in about 1 run of 12 here, with no underrun): from 20 ms on, every
  // frame must be at the monitor, in order, and after the last step only silence.
  constexpr std::ptrdiff_t kSkip = 882 * 4;
  const auto probeEnd =
      recorded.begin() +
      std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(recorded.size()), 3 * kSkip);
  // Found by frames that span the first step's end (a steady tone alone repeats every period).
  constexpr std::ptrdiff_t kProbe = 1100 * 4;
  const auto probe = std::search(recorded.begin(), probeEnd, exported.begin() + kProbe,
                                 exported.begin() + kProbe + 200 * 4);
  ASSERT_NE(probe, probeEnd) << "the export's frames from 20 ms on are not at the monitor's start";
  ASSERT_GE(probe - recorded.begin(), kProbe - kSkip) << "more than 20 ms missing at the start";
  const auto at = probe - (kProbe - kSkip);
  const std::ptrdiff_t rest = static_cast<std::ptrdiff_t>(exported.size()) - kSkip;
  ASSERT_GE(recorded.end() - at, rest);
  const auto differ = std::mismatch(exported.begin() + kSkip, exported.end(), at);
  EXPECT_EQ(differ.first, exported.end())
      << "the monitor differs from the export from frame " << (differ.first - exported.begin()) / 4
      << " of " << exported.size() / 4;
  EXPECT_TRUE(std::all_of(at + rest, recorded.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(PulseSinkTest, FastSmoothIsItsBlockRepeatedSeamlessly) {
  Outcome play;
  std::vector<uint8_t> exported, recorded;
  PlayRecorded({"--speed", "Fast (smooth)", "--seconds", "3"}, play, exported, recorded);
  ASSERT_EQ(play.status, 0) << play.errText;
  EXPECT_EQ(play.errText.find("underrun"), std::string::npos) << play.errText;
  ASSERT_GE(recorded.size(), exported.size());
  EXPECT_TRUE(std::equal(exported.begin(), exported.end(), recorded.begin()));
  const std::size_t block = 57319 * 4;
  ASSERT_GT(exported.size(), 2 * block);
  EXPECT_TRUE(std::equal(exported.begin() + block, exported.end(), exported.begin()));
}

// Formats other than the default on a sink of the same format, natively and through PortAudio
// and ALSA's pulse plugin: the device opens in the format and the monitor gives back the
// export's frames bit for bit: the looped block repeated seamlessly, and a slow sweep with every
// step whole and in order (the first 20 ms may be lost to the server's start, as above). A
// sample format the server reads otherwise (24 bits taken as big-endian, say) is noise here.
struct SinkFormat {
  const char* name;
  const char* sinkKind;      // pulse_sink.sh's
  const char* recordFormat;  // parec's word for the same samples
  int rate;
  std::size_t frameBytes;                       // stereo
  std::vector<std::vector<std::string>> cases;  // play / export arguments, --seconds last
};

void PrintTo(const SinkFormat& f, std::ostream* os) { *os << f.name; }

class PulseSinkFormat : public ::testing::TestWithParam<SinkFormat> {};

const SinkFormat kSinkFormats[] = {
    {"Float48000",
     "float48",
     "float32le",
     48000,
     8,
     {{"--rate", "48000", "--format", "f32", "--oscillator", "precise", "--speed", "fast-smooth",
       "--seconds", "3"},
      {"--rate", "48000", "--format", "f32", "--oscillator", "precise", "--speed", "slow",
       "--duration", "5", "--steps", "40", "--f1", "100.5", "--seconds", "5"}}},
    {"S24At44100",
     "s24le44",
     "s24le",
     44100,
     6,
     {{"--format", "s24", "--speed", "fast-smooth", "--seconds", "2"},
      {"--format", "s24", "--speed", "slow", "--duration", "2", "--steps", "20", "--f1", "100.5",
       "--seconds", "2"},
      // A steady tone of 250 ms steps, each handed back when heard, to the play limit.
      {"--format", "s24", "--speed", "no-sweep", "--f1", "1000", "--seconds", "3"}}},
    {"S16At48000",
     "s16le48",
     "s16le",
     48000,
     4,
     {{"--rate", "48000", "--format", "s16", "--speed", "fast-smooth", "--seconds", "2"},
      {"--rate", "48000", "--format", "s16", "--speed", "slow", "--duration", "2", "--steps", "20",
       "--f1", "100.5", "--seconds", "2"},
      {"--rate", "48000", "--format", "s16", "--speed", "no-sweep", "--f1", "997", "--seconds",
       "2"}}},
};

TEST_P(PulseSinkFormat, ReachesTheMonitorBitExactOnEveryBackEnd) {
  const SinkFormat& f = GetParam();
  PulseSink sink(PULSE_SINK_SCRIPT, f.sinkKind);
  const std::string rec = sink.folder() + "/rec.raw";
  const std::string wav = sink.folder() + "/export.wav";
  const auto frame = static_cast<std::ptrdiff_t>(f.frameBytes);
  for (const auto& args : f.cases) {
    std::vector<std::string> exportArgs{TESSIMAR_EXE, "export", wav};
    exportArgs.insert(exportArgs.end(), args.begin(), args.end());
    ASSERT_EQ(RunProcess(exportArgs).status, 0);
    const std::vector<uint8_t> exported = WaveData(wav);
    ASSERT_EQ(exported.size(),
              std::stoul(args.back()) * static_cast<std::size_t>(f.rate) * f.frameBytes);
    const std::string speed = *(std::find(args.begin(), args.end(), "--speed") + 1);
    for (const char* device : {"", "alsa:default"}) {
      SCOPED_TRACE(speed + " " + (device[0] == '\0' ? "native" : device));
      Outcome play;
      {
        Child parec = sink.Record(rec, f.recordFormat, f.rate);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> playArgs{TESSIMAR_EXE, "play"};
        if (device[0] != '\0') playArgs.insert(playArgs.end(), {"--device", device});
        playArgs.insert(playArgs.end(), args.begin(), args.end());
        play = RunProcess(playArgs, {}, 30000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      ASSERT_EQ(play.status, 0) << play.errText;
      EXPECT_EQ(play.errText.find("underrun"), std::string::npos) << play.errText;
      const std::vector<uint8_t> recorded = ReadBytes(rec);
      // The export's frames from 20 ms after its first sound on (the sweep block begins with
      // silent steps), found at the monitor and followed there to the end.
      const auto sound =
          std::find_if(exported.begin(), exported.end(), [](uint8_t b) { return b != 0; });
      ASSERT_NE(sound, exported.end());
      const auto from =
          exported.begin() + ((sound - exported.begin()) / frame + f.rate / 50) * frame;
      const auto probe = std::search(recorded.begin(), recorded.end(), from, from + 256 * frame);
      ASSERT_NE(probe, recorded.end()) << "the export's frames are not at the monitor";
      ASSERT_GE(recorded.end() - probe, exported.end() - from);
      const auto differ = std::mismatch(from, exported.end(), probe);
      EXPECT_EQ(differ.first, exported.end()) << "the monitor differs from the export from frame "
                                              << (differ.first - exported.begin()) / frame;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PulseSinkFormat, ::testing::ValuesIn(kSinkFormats),
                         [](const ::testing::TestParamInfo<SinkFormat>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PulseSinkTest, StopDuringPlaybackClosesTheDeviceWithin100ms) {
  for (const SpeedMode mode : {kNoSweep, kFastSmooth, kSlow}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Generator g;
    g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
    g.selection.speedMode = mode;
    RecordingOwner owner;
    output::OutputRun run(g, owner, owner.device);
    run.StartOutput();
    ASSERT_TRUE(owner.openErrors.empty()) << owner.openErrors.front();
    owner.PumpUntil(
        run, [] { return false; }, 700);
    ASSERT_GT(run.framesPlayed(), 0);
    const auto t0 = Clock::now();
    run.StopOutput();
    const auto took = Clock::now() - t0;
    EXPECT_FALSE(run.deviceOpen());
    EXPECT_EQ(owner.closed, 1);
    EXPECT_LT(took, std::chrono::milliseconds(100))
        << std::chrono::duration<double, std::milli>(took).count() << " ms";
    EXPECT_EQ(run.underruns(), 0);
  }
}

TEST_F(PulseSinkTest, KilledSoundServerEndsThePlayWithStatus1Quickly) {
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    sink->Kill();
  });
  const Outcome play = RunProcess({TESSIMAR_EXE, "play", "--speed", "No sweep"}, {}, 10000);
  killer.join();
  EXPECT_EQ(play.status, 1) << play.errText;
  EXPECT_LT(play.seconds, 1.0 + 2.0);
  RecordProperty("seconds_after_kill", std::to_string(play.seconds - 1.0));
  EXPECT_NE(play.errText.find("tessimar play: The sound output failed while playing."),
            std::string::npos)
      << play.errText;
}

// A server that stops answering (SIGSTOP). Through PortAudio the writer sees its write space
// stand still (or hangs inside the library, and the watchdog reports it); the stop then waits
// inside the library, the run gives the device up after its short wait, and the command still
// ends with the failure's message. The native back end sees its played position stand still, fails
// the stream and closes without waiting on the server.
TEST_F(PulseSinkTest, FrozenSoundServerEndsThePlayWithStatus1WithinBounds) {
  struct Case {
    const char* device;
    const char* speed;
    const char* words;  // the last line's telling words
  };
  // A looped buffer on the native back end: no position is fetched, the server's requests for
  // audio stop.
  for (const Case& c : {Case{"alsa:default", "No sweep", "the sound device stopped"},
                        Case{"", "No sweep", "the sound device stopped playing"},
                        Case{"", "Fast (smooth)", "the sound device stopped playing"}}) {
    SCOPED_TRACE(std::string(c.device) + " " + c.speed);
    std::thread freezer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      sink->Freeze(true);
    });
    const Outcome play =
        RunProcess({TESSIMAR_EXE, "play", "--device", c.device, "--speed", c.speed}, {}, 15000);
    freezer.join();
    sink->Freeze(false);
    EXPECT_EQ(play.status, 1) << play.errText;
    // 1 s of play, at most 1.75 s until the watchdog or the stall check notices, 2 s of bounded
    // wait.
    EXPECT_LT(play.seconds, 1.0 + 1.75 + 2.0 + 0.5);
    EXPECT_NE(play.errText.find("The sound output failed while playing."), std::string::npos)
        << play.errText;
    EXPECT_NE(play.errText.find(c.words), std::string::npos) << play.errText;
  }
}

// Rising zero crossings of the left channel in [from, to) seconds: the tone's frequency.
int RisingCrossings(const std::vector<uint8_t>& raw, double from, double to) {
  auto left = [&](std::size_t frame) {
    return static_cast<int16_t>(raw[4 * frame] | (raw[4 * frame + 1] << 8));
  };
  int count = 0;
  const auto begin = static_cast<std::size_t>(from * 44100);
  const auto end = std::min(raw.size() / 4, static_cast<std::size_t>(to * 44100));
  for (std::size_t j = begin + 1; j < end; ++j) count += left(j - 1) < 0 && left(j) >= 0;
  return count;
}

// Page Up on the terminal moves the manual tone one step up (10 steps over 300..3000 Hz, log:
// a factor of 10^(1/9), 300 Hz to 387 Hz), heard two to three 250 ms steps after the key.
TEST_F(PulseSinkTest, PageUpOnTheTerminalNudgesTheManualTone) {
  Child parec = sink->Record(rec);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TESSIMAR_EXE, TESSIMAR_EXE, "play", "--speed", "Manual", "--steps", "10", "--seconds",
            "2.5", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_EQ(::write(master, "\033[5~", 4), 4);
  int raw = 0;
  for (int i = 0; i < 500 && ::waitpid(pid, &raw, WNOHANG) != pid; ++i) {
    char drain[256];
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0 && ::read(master, drain, sizeof drain) < 0) break;
  }
  ::close(master);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  parec.Stop();
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  std::vector<uint8_t> recorded = ReadBytes(rec);
  const int64_t soundAt = FirstSound(recorded);
  ASSERT_GE(soundAt, 0);
  recorded.erase(recorded.begin(), recorded.begin() + soundAt * 4);
  EXPECT_NEAR(RisingCrossings(recorded, 0.0, 0.5), 150, 2);  // 300 Hz
  // Half a second well inside the run: the recording's last tenth of a second may be cut short
  // when the recorder is stopped on a busy machine.
  EXPECT_NEAR(RisingCrossings(recorded, 1.8, 2.3), 194, 2);  // 387 Hz
}

// Stereo frames that tell their place: the left channel counts up from 1 and the right down
// from -1 (never 0, so the first sound at the monitor is the first frame), each with its own
// period, so a frame lost, repeated or moved shows.
std::vector<int16_t> CountingFrames(uint32_t frames) {
  std::vector<int16_t> samples(2 * frames);
  for (uint32_t f = 0; f < frames; ++f) {
    samples[2 * f] = static_cast<int16_t>(1 + f % 30000);
    samples[2 * f + 1] = static_cast<int16_t>(-1 - static_cast<int32_t>(f % 20000));
  }
  return samples;
}

// The first header submitted a while after the open (a long block still being made, a busy
// machine) plays from its first frame: the server reads nothing of the stream before there is
// audio in it, so none of what comes is skipped. Every frame reaches the monitor, the first one
// included (this sink does not rewrite a start), and the header is handed back no earlier than
// it takes to play. Both back ends.
TEST_F(PulseSinkTest, FirstHeaderSubmittedLateStillPlaysFromItsFirstFrame) {
  for (const char* id : {"pulse:testsink", "alsa:default"}) {
    SCOPED_TRACE(id);
    constexpr uint32_t kFrames = 22050;  // 0.5 s
    const std::vector<int16_t> samples = CountingFrames(kFrames);
    WaveHeader header;
    header.data = reinterpret_cast<const unsigned char*>(samples.data());
    header.bufferLength = kFrames * 4;
    SoundOutput device([] {});
    Clock::duration closedAfter{};
    {
      Child parec = sink->Record(rec);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_EQ(device.Open(id, output::kDefaultOutputFormat, 0.15), kMmNoError);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const auto t0 = Clock::now();
      device.Submit(header);
      output::DeviceReport r;
      bool closed = false;
      while (!closed && Clock::now() - t0 < std::chrono::seconds(4)) {
        while (device.TakeReport(r)) {
          // Handed back once played: then close (a close hands back what is still queued).
          if (r.kind == output::DeviceReport::Kind::kDone) device.Close();
          if (r.kind == output::DeviceReport::Kind::kClosed) {
            closed = true;
            closedAfter = Clock::now() - t0;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_TRUE(closed);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_GE(closedAfter, std::chrono::milliseconds(480))
        << std::chrono::duration<double>(closedAfter).count() << " s";
    const std::vector<uint8_t> raw = ReadBytes(rec);
    const int64_t at = FirstSound(raw);
    ASSERT_GE(at, 0);
    ASSERT_GE(raw.size(), static_cast<std::size_t>(at + kFrames) * 4);
    const auto* played = reinterpret_cast<const uint8_t*>(samples.data());
    const auto differ = std::mismatch(played, played + kFrames * 4, raw.data() + at * 4);
    EXPECT_EQ(differ.first, played + kFrames * 4)
        << "the monitor differs from the samples from frame " << (differ.first - played) / 4
        << " (its first sound is sample frame " <<
        [&] {
          for (uint32_t f = 0; f < kFrames; ++f) {
            if (std::memcmp(played + f * 4, raw.data() + at * 4, 4) == 0) return f;
          }
          return kFrames;
        }()
        << ")";
  }
}

// Close without a reset plays out what the device already holds: about 2 s queued in a device
// that buffers 2.5 s, closed at once. Every frame reaches the monitor, in order, and kClosed
// comes no earlier than the audio takes to play. Both back ends.
TEST_F(PulseSinkTest, CloseWithoutResetPlaysOutTheQueuedAudio) {
  for (const char* id : {"alsa:default", "pulse:testsink"}) {
    SCOPED_TRACE(id);
    constexpr uint32_t kFrames = 88200;  // 2 s
    const std::vector<int16_t> samples = CountingFrames(kFrames);
    WaveHeader header;
    header.data = reinterpret_cast<const unsigned char*>(samples.data());
    header.bufferLength = kFrames * 4;
    SoundOutput device([] {});
    std::vector<uint8_t> raw;
    Clock::duration closedAfter{};
    bool done = false;
    {
      Child parec = sink->Record(rec);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_EQ(device.Open(id, output::kDefaultOutputFormat, 2.5), kMmNoError);
      const auto t0 = Clock::now();
      device.Submit(header);
      // Let the writer hand the whole header to the stream, then close.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      device.Close();
      output::DeviceReport r;
      bool closed = false;
      while (!closed && Clock::now() - t0 < std::chrono::seconds(6)) {
        while (device.TakeReport(r)) {
          if (r.kind == output::DeviceReport::Kind::kDone) done = true;
          if (r.kind == output::DeviceReport::Kind::kClosed) {
            closed = true;
            closedAfter = Clock::now() - t0;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ASSERT_TRUE(closed);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(done);
    EXPECT_GE(closedAfter, std::chrono::milliseconds(1950))
        << std::chrono::duration<double>(closedAfter).count() << " s";
    raw = ReadBytes(rec);
    const int64_t at = FirstSound(raw);
    ASSERT_GE(at, 0);
    // What this test is about is the end: every frame up to the last must reach the monitor.
    // The server may rewrite the first few milliseconds of a stream it has already mixed (seen
    // once in several runs here), so the capture may begin up to 20 ms into the samples; from
    // there on it must hold every frame, the last included.
    const auto* played = reinterpret_cast<const uint8_t*>(samples.data());
    const auto* capture = raw.data() + at * 4;
    int64_t skipped = -1;
    for (int64_t k = 0; k <= 882 && skipped < 0; ++k) {
      if (std::memcmp(played + k * 4, capture, 4) == 0) skipped = k;
    }
    ASSERT_GE(skipped, 0) << "the capture does not start within the first 20 ms of the samples";
    const std::size_t tail = (kFrames - static_cast<std::size_t>(skipped)) * 4;
    ASSERT_GE(raw.size(), static_cast<std::size_t>(at) * 4 + tail);
    const auto differ = std::mismatch(played + skipped * 4, played + kFrames * 4, capture);
    EXPECT_EQ(differ.first, played + kFrames * 4)
        << "frames missing or changed at the monitor from frame " << (differ.first - played) / 4
        << " (the capture began at frame " << skipped << ")";
  }
}

}  // namespace
}  // namespace tessimar::audio::test
