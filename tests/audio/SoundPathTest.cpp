// SPDX-License-Identifier: GPL-3.0-or-later
// `tessimar play` on the sound paths of ordinary desktops, each started for this test process
// alone: a PulseAudio null sink with its default options (an idle sink holds 2 s) with nobody
// recording and with a recorder on its monitor, PipeWire with WirePlumber through its pulse server
// and through its own ALSA plugin, and the ALSA file device. Wall-clock bounds, so "timing".
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "SoundServer.h"
#include "TestProcess.h"

namespace tessimar::audio::test {
namespace {

struct SoundPath {
  const char* name;
  ServerKind kind;
  AlsaRoute route;
  const char* device;  // --device: "" the default (native PulseAudio where a server answers)
  bool recorder;       // a recorder stays on the monitor for the whole test
  bool bitExact;       // the monitor gives back the samples played
  // Paced and played through PortAudio and an ALSA plugin: PortAudio's blocking stream over
  // pipewire-alsa neither reports an underflow nor plays steps under 7 ms to their end (see the
  // README's device notes).
  bool portAudioPlugin = false;
};

const SoundPath kPaths[] = {
    {"PulseDefaultNobodyRecording", ServerKind::kPulseDefault, AlsaRoute::kPulsePlugin, "", false,
     true},
    {"PulseDefaultRecorded", ServerKind::kPulseDefault, AlsaRoute::kPulsePlugin, "", true, true},
    {"PipeWirePulseServer", ServerKind::kPipeWire, AlsaRoute::kPulsePlugin, "", false, false},
    {"PipeWireAlsaPlugin", ServerKind::kPipeWire, AlsaRoute::kPipeWirePlugin, "alsa:default", false,
     false, true},
    {"AlsaFileDevice", ServerKind::kFileDevice, AlsaRoute::kPulsePlugin, "", false, true},
};

// A sink with rewinds (PulseAudio's default) re-renders what it had mixed ahead when a stream
// starts; the monitor cannot take back what it already recorded, so up to the recorder's
// latency (10 ms) of a stream's first frames never reach the monitor, although the sink plays
// them. Allowed at the start only.
constexpr int64_t kMonitorStartLoss = 882;  // frames, 20 ms
// PipeWire's null sink mixes in floating point: the extent of the sound may move by a few
// samples' worth of near-zero values.
constexpr int64_t kFloatMixSlack = 441;  // frames, 10 ms

// Frame offsets of the first and one past the last non-silent frame; {-1, -1} when silent.
std::pair<int64_t, int64_t> SoundExtent(const std::vector<uint8_t>& raw) {
  int64_t first = -1;
  int64_t last = -1;
  for (std::size_t k = 0; k + 4 <= raw.size(); k += 4) {
    if (raw[k] | raw[k + 1] | raw[k + 2] | raw[k + 3]) {
      if (first < 0) first = static_cast<int64_t>(k / 4);
      last = static_cast<int64_t>(k / 4) + 1;
    }
  }
  return {first, last};
}

// The longest run of silent frames inside [from, to), in frames.
int64_t LongestSilence(const std::vector<uint8_t>& raw, int64_t from, int64_t to) {
  int64_t longest = 0;
  int64_t run = 0;
  for (int64_t f = from; f < to; ++f) {
    const std::size_t k = static_cast<std::size_t>(f) * 4;
    const bool silent = (raw[k] | raw[k + 1] | raw[k + 2] | raw[k + 3]) == 0;
    run = silent ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

std::size_t Count(const std::string& text, const std::string& words) {
  std::size_t n = 0;
  for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
    ++n;
  }
  return n;
}

class SoundPathTest : public ::testing::TestWithParam<SoundPath> {
 protected:
  void SetUp() override {
    server = std::make_unique<SoundServer>(GetParam().kind, GetParam().route);
    ASSERT_TRUE(server->ok()) << server->problem();
    if (GetParam().recorder)
      standing = std::make_unique<Child>(
          std::vector<std::string>{"parec", "-d", "testsink.monitor", "--raw", "--latency-msec=10"},
          Environment{}, "");
  }
  void TearDown() override {
    standing.reset();
    server.reset();
  }

  std::vector<std::string> Play(std::vector<std::string> args) const {
    std::vector<std::string> argv{TESSIMAR_EXE, "play", "--device", GetParam().device};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // args played with the monitor (or the file device) recorded; the recording.
  std::vector<uint8_t> PlayRecorded(const std::vector<std::string>& args, Outcome& play) {
    if (!server->paced()) {
      play = RunProcess(Play(args), {}, 30000);
      return ReadBytes(server->capturePath());
    }
    const std::string rec = server->folder() + "/rec.raw";
    {
      Child parec = server->Record(rec);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      play = RunProcess(Play(args), {}, 30000);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return ReadBytes(rec);
  }

  std::unique_ptr<SoundServer> server;
  std::unique_ptr<Child> standing;  // the path's recorder
};

TEST_P(SoundPathTest, TwentyPlaysInARowEachEndWithStatus0) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    const Outcome play = RunProcess(
        Play({"--speed", "no-sweep", "--range", "custom", "--f1", "1000", "--seconds", "1"}), {},
        15000);
    // Every run ends as asked and no run reports a device failure. A gap under a busy machine
    // (an underrun, counted on standard error) is not a failure of the run; the loaded figure
    // is measured by bench/audio_compare.sh.
    ASSERT_EQ(play.status, 0) << play.errText;
    EXPECT_EQ(play.errText.find("failed"), std::string::npos) << play.errText;
    if (!server->paced()) {
      EXPECT_EQ(ReadBytes(server->capturePath()).size(), 44100u * 4);
    }
  }
}

// Every step of a slow sweep reaches the monitor, the last one whole: the sound lasts as long as
// the export's, and where the path is bit-exact it is the export sample for sample.
TEST_P(SoundPathTest, SlowSweepAtTheMonitorHoldsEveryStepWithTheLastComplete) {
  const std::vector<std::string> args{"--speed", "Slow", "--duration", "5", "--steps", "50"};
  const std::string wav = server->folder() + "/export.wav";
  std::vector<std::string> exportArgs{TESSIMAR_EXE, "export", wav};
  exportArgs.insert(exportArgs.end(), args.begin(), args.end());
  ASSERT_EQ(RunProcess(exportArgs).status, 0);
  const std::vector<uint8_t> exported = WaveData(wav);
  Outcome play;
  const std::vector<uint8_t> recorded = PlayRecorded(args, play);
  ASSERT_EQ(play.status, 0) << play.errText;
  EXPECT_EQ(play.errText.find("underrun"), std::string::npos) << play.errText;
  const auto [expFirst, expEnd] = SoundExtent(exported);
  const auto [recFirst, recEnd] = SoundExtent(recorded);
  ASSERT_GE(recFirst, 0);
  const int64_t startLoss = server->paced() ? kMonitorStartLoss : 0;
  if (!GetParam().bitExact) {
    EXPECT_NEAR(static_cast<double>(recEnd - recFirst), static_cast<double>(expEnd - expFirst),
                static_cast<double>(kFloatMixSlack));
    return;
  }
  // Aligned on the last sound: the end is whole, and all but the start's loss is the export.
  EXPECT_GE(recEnd - recFirst, expEnd - expFirst - startLoss);
  EXPECT_LE(recEnd - recFirst, expEnd - expFirst);
  const int64_t shift = recEnd - expEnd;  // recorded frame of exported frame 0
  const int64_t from = expFirst + startLoss;
  ASSERT_GE(shift + from, 0);
  ASSERT_GE(static_cast<int64_t>(recorded.size()) / 4,
            shift + static_cast<int64_t>(exported.size() / 4));
  EXPECT_TRUE(std::equal(exported.begin() + from * 4, exported.end(),
                         recorded.begin() + (shift + from) * 4))
      << "the recording differs from the export";
}

TEST_P(SoundPathTest, KilledServerEndsWithOneMessageAndStatus1Within2s) {
  if (!server->paced()) GTEST_SKIP() << "the file device has no server to kill";
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    server->Kill();
  });
  const Outcome play = RunProcess(Play({"--speed", "No sweep"}), {}, 10000);
  killer.join();
  EXPECT_EQ(play.status, 1) << play.errText;
  EXPECT_LT(play.seconds, 1.5 + 2.0) << play.errText;
  EXPECT_EQ(Count(play.errText, "The sound output failed while playing."), 1u) << play.errText;
  // The audio library's own complaints stay off the terminal: one message line (and the line of
  // its reason), the rest are the step labels.
  EXPECT_EQ(play.errText.find("Expression '"), std::string::npos) << play.errText;
  std::size_t messages = 0;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < play.errText.size();) {
    const std::size_t end = std::min(play.errText.find('\n', at), play.errText.size());
    const std::string line = play.errText.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line.ends_with(" Hz")) continue;
    ++lines;
    if (line.starts_with("tessimar play: ")) ++messages;
  }
  EXPECT_EQ(messages, 1u) << play.errText;
  EXPECT_LE(lines, 2u) << play.errText;
}

// Steps from 1 to 50 ms: a short step may cost gaps, never a false device failure.
TEST_P(SoundPathTest, SlowSweepStepsFrom1To50msNeverFailTheDevice) {
  for (const int millis : {1, 2, 3, 5, 7, 10, 12, 15, 20, 25, 30, 50}) {
    if (GetParam().portAudioPlugin && millis < 7) continue;
    SCOPED_TRACE(millis);
    const Outcome play = RunProcess(Play({"--speed", "Slow", "--duration", "5", "--steps",
                                          std::to_string(5000 / millis), "--seconds", "1"}),
                                    {}, 15000);
    EXPECT_EQ(play.status, 0) << play.errText;
    EXPECT_EQ(play.errText.find("failed"), std::string::npos) << play.errText;
  }
}

// A process stopped for longer than the device's buffer leaves a gap, and says so.
TEST_P(SoundPathTest, StoppedProcessCountsAnUnderrun) {
  if (!server->paced()) GTEST_SKIP() << "the file device never runs dry";
  if (GetParam().portAudioPlugin) GTEST_SKIP() << "PortAudio over pipewire-alsa hides underflows";
  std::vector<std::string> argv =
      Play({"--speed", "Slow", "--duration", "5", "--steps", "50", "--seconds", "4"});
  // Stopped 3 s after the start (past an idle sink's start hold of up to 2 s) for 0.8 s: far
  // longer than the 50 ms the device buffers.
  const Outcome play = RunProcess(argv, {}, 15000, 3000, SIGSTOP, 3800);
  EXPECT_EQ(play.status, 0) << play.errText;
  EXPECT_NE(play.errText.find("underruns (gaps in the sound)"), std::string::npos) << play.errText;
}

// A sound server that stops playing mid-run, held up (SIGSTOP) or with its sink suspended, for
// longer than a second: the run ends with the device-stopped message and status 1 within 2 s
// of the stall's start, whatever the server does afterwards. 3 s in (past an idle sink's start
// hold of up to 2 s).
// On PulseAudio both back ends: PortAudio's stop then waits inside the pulse plugin for the
// frozen server, and the run gives it up soon after the failure.
TEST_P(SoundPathTest, ServerStalledMidPlayEndsTheRunWithin2s) {
  if (!server->paced()) GTEST_SKIP() << "the file device has no server to stop";
  std::vector<std::string> devices{GetParam().device};
  if (server->kind() == ServerKind::kPulseDefault) devices.emplace_back("alsa:default");
  for (const std::string& device : devices) {
    for (const bool suspend : {false, true}) {
      SCOPED_TRACE(std::string(suspend ? "suspend-sink " : "SIGSTOP ") + device);
      // PipeWire's pulse server takes the suspend and leaves the sink running: the stream plays
      // on at its own pace, so there is no stall to see.
      if (suspend && server->kind() == ServerKind::kPipeWire) continue;
      std::mutex m;
      std::condition_variable cv;
      bool ended = false;
      std::thread staller([&] {
        std::unique_lock lock(m);
        if (cv.wait_for(lock, std::chrono::milliseconds(3000), [&] { return ended; })) return;
        if (suspend) {
          EXPECT_TRUE(server->Suspend(true));
        } else {
          server->Freeze();
        }
        // Held for 5 s, or until the run has ended.
        cv.wait_for(lock, std::chrono::milliseconds(5000), [&] { return ended; });
        if (suspend) {
          EXPECT_TRUE(server->Suspend(false));
        } else {
          server->Thaw();
        }
      });
      std::vector<std::string> argv = Play({"--speed", "No sweep", "--seconds", "10"});
      argv[3] = device;
      const Outcome play = RunProcess(argv, {}, 15000);
      {
        std::lock_guard lock(m);
        ended = true;
      }
      cv.notify_all();
      staller.join();
      EXPECT_EQ(play.status, 1) << play.errText;
      EXPECT_GT(play.seconds, 3.0) << play.errText;
      EXPECT_LT(play.seconds, 3.0 + 2.0) << play.errText;
      RecordProperty(suspend ? "suspend_to_exit_seconds" : "stop_to_exit_seconds",
                     std::to_string(play.seconds - 3.0));
      EXPECT_EQ(Count(play.errText, "The sound output failed while playing."), 1u) << play.errText;
      EXPECT_EQ(Count(play.errText, "the sound device stopped playing"), 1u) << play.errText;
    }
  }
}

// A server held up for 0.3 s: the run plays on to its end (status 0) and reports the gap with
// its length.
TEST_P(SoundPathTest, ServerHeldUpBrieflyIsReportedAsAGapWithItsLength) {
  if (!server->paced()) GTEST_SKIP() << "the file device has no server to stop";
  std::thread staller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    server->Freeze();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server->Thaw();
  });
  const Outcome play = RunProcess(Play({"--speed", "No sweep", "--seconds", "4"}), {}, 15000);
  staller.join();
  EXPECT_EQ(play.status, 0) << play.errText;
  const std::string words = "tessimar play: 1 gap where the sound device stood still, ";
  const std::size_t at = play.errText.find(words);
  ASSERT_NE(at, std::string::npos) << play.errText;
  const double seconds = std::strtod(play.errText.c_str() + at + words.size(), nullptr);
  EXPECT_GE(seconds, 0.25) << play.errText;
  EXPECT_LE(seconds, 0.6) << play.errText;
  EXPECT_NE(play.errText.find(" s in all\n", at), std::string::npos) << play.errText;
  RecordProperty("gap_seconds", std::to_string(seconds));
}

// "Slow - loop" waits one second between passes, as heard at the monitor. The device stays open
// through the pause (the signal plays it as silence), so the file device holds both passes too,
// and there the play is `export --seconds` of the same options, byte for byte.
TEST_P(SoundPathTest, SlowLoopPausesOneSecondBetweenPasses) {
  const std::vector<std::string> args{"--speed", "Slow - loop", "--duration", "5",
                                      "--steps", "10",          "--seconds",  "7"};
  Outcome play;
  const std::vector<uint8_t> recorded = PlayRecorded(args, play);
  ASSERT_EQ(play.status, 0) << play.errText;
  if (!server->paced()) {
    const std::string wav = server->folder() + "/export.wav";
    std::vector<std::string> exportArgs{TESSIMAR_EXE, "export", wav};
    exportArgs.insert(exportArgs.end(), args.begin(), args.end());
    ASSERT_EQ(RunProcess(exportArgs).status, 0);
    const std::vector<uint8_t> exported = WaveData(wav);
    ASSERT_EQ(recorded.size(), 7u * 44100u * 4u);
    EXPECT_TRUE(recorded == exported) << "the file device differs from the export";
  }
  const auto [first, end] = SoundExtent(recorded);
  ASSERT_GT(end - first, 44100 * 6);
  const double gap = static_cast<double>(LongestSilence(recorded, first, end)) / 44100.0;
  EXPECT_NEAR(gap, 1.0, 0.15);
  RecordProperty("loop_gap_seconds", std::to_string(gap));
}

INSTANTIATE_TEST_SUITE_P(Paths, SoundPathTest, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<SoundPath>& info) {
                           return std::string(info.param.name);
                         });

// PortAudio's own underflow count on a paced ALSA device: the pulse plugin on the tuned sink
// (whose buffer gives the stream's write space back as it plays). A process stopped for 0.5 s
// mid-run leaves the device dry for far longer than its buffer, and says so at the end.
TEST(PortAudioSoundPath, StoppedProcessCountsAnUnderrunOnAnAlsaDevice) {
  SoundServer server(ServerKind::kPulseTuned, AlsaRoute::kPulsePlugin);
  ASSERT_TRUE(server.ok()) << server.problem();
  const Outcome play = RunProcess({TESSIMAR_EXE, "play", "--device", "alsa:default", "--speed",
                                   "No sweep", "--seconds", "3", "-q"},
                                  {}, 15000, 1500, SIGSTOP, 2000);
  EXPECT_EQ(play.status, 0) << play.errText;
  EXPECT_NE(play.errText.find("underruns (gaps in the sound)"), std::string::npos) << play.errText;
}

// A sound server that is there (its socket takes connections) and answers nothing, as one stopped
// with SIGSTOP: every command that would talk to it names it within 3 s and ends with status 1,
// instead of waiting inside the sound libraries (PortAudio's probing of the pulse ALSA plugin
// waits for ever); Ctrl-C and SIGTERM end play at once meanwhile.
struct FrozenServer {
  const char* name;
  ServerKind kind;
};

void PrintTo(const FrozenServer& server, std::ostream* out) { *out << server.name; }

class FrozenServerTest : public ::testing::TestWithParam<FrozenServer> {
 protected:
  void SetUp() override {
    server = std::make_unique<SoundServer>(GetParam().kind, AlsaRoute::kPulsePlugin);
    ASSERT_TRUE(server->ok()) << server->problem();
    server->Freeze();
  }
  void TearDown() override { server.reset(); }
  std::unique_ptr<SoundServer> server;
};

TEST_P(FrozenServerTest, PlayAndDevicesNameTheServerWithin3sAndStatus1) {
  const std::vector<std::vector<std::string>> commands = {
      {"play", "--seconds", "2"},
      {"play", "--seconds", "2", "--device", "alsa:default"},
      {"play", "--seconds", "2", "--device", "pulse:testsink"},
      {"devices"},
      {"devices", "--json"},
  };
  const std::string outPath = server->folder() + "/stdout";
  for (const std::vector<std::string>& args : commands) {
    // Standard output into a file, through the shell: a list that could not be read prints
    // nothing there, not even "[]" (which says the server answered with no device).
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" >\"$TESSIMAR_TEST_OUT\"",
                                  TESSIMAR_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    SCOPED_TRACE(args[0] +
                 (args.size() > 3 || args.back() == "--json" ? " " + args.back() : std::string()));
    std::remove(outPath.c_str());
    const Outcome run = RunProcess(argv, {{"TESSIMAR_TEST_OUT", outPath}}, 10000);
    EXPECT_EQ(run.status, 1) << run.errText;
    EXPECT_LT(run.seconds, 3.0) << run.errText;
    EXPECT_NE(run.errText.find("the sound server at " + server->socketPath()), std::string::npos)
        << run.errText;
    EXPECT_NE(run.errText.find("is not answering"), std::string::npos) << run.errText;
    EXPECT_TRUE(ReadBytes(outPath).empty()) << "printed on standard output";
  }
}

TEST_P(FrozenServerTest, SignalsEndPlayAtOnceWhileTheServerIsAsked) {
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const char* device : {"", "alsa:default"}) {
      SCOPED_TRACE(std::to_string(signal) + " " + device);
      const Outcome play = RunProcess({TESSIMAR_EXE, "play", "--device", device, "--seconds", "2"},
                                      {}, 10000, 300, signal);
      EXPECT_EQ(play.status, 128 + signal) << play.errText;
      EXPECT_LT(play.seconds, 0.9) << play.errText;
    }
  }
}

// ALSA's pulse plugin pointed at a frozen server of its own while the program's own server is
// none (PULSE_SERVER names an empty socket path): nothing can tell beforehand that PortAudio's
// probing will wait for ever, so its start is given up on after its own bound, and play and
// devices end with status 1 and say so; a signal meanwhile ends play at once.
TEST(PortAudioSoundPath, AlsaPluginOnAFrozenServerIsGivenUpOnWithinItsBound) {
  SoundServer server(ServerKind::kPulseDefault, AlsaRoute::kPulsePlugin);
  ASSERT_TRUE(server.ok()) << server.problem();
  const std::string conf = server.folder() + "/frozen-plugin.conf";
  const std::string where = "unix:" + server.socketPath();
  std::ofstream(conf) << "pcm.!default { type pulse server \"" << where
                      << "\" }\nctl.!default { type pulse server \"" << where << "\" }\n";
  const Environment env{{"ALSA_CONFIG_PATH", conf},
                        {"PULSE_SERVER", "unix:" + server.folder() + "/nobody"}};
  server.Freeze();
  for (const char* command : {"play", "devices"}) {
    SCOPED_TRACE(command);
    const Outcome run = RunProcess({TESSIMAR_EXE, command}, env, 15000);
    EXPECT_EQ(run.status, 1) << run.errText;
    EXPECT_LT(run.seconds, 4.0 + 2.0) << run.errText;
    EXPECT_NE(run.errText.find("the sound system did not start within 4 s"), std::string::npos)
        << run.errText;
  }
  const Outcome stopped = RunProcess({TESSIMAR_EXE, "play"}, env, 15000, 500, SIGINT);
  EXPECT_EQ(stopped.status, 130) << stopped.errText;
  EXPECT_LT(stopped.seconds, 1.2) << stopped.errText;
}

INSTANTIATE_TEST_SUITE_P(Servers, FrozenServerTest,
                         ::testing::Values(FrozenServer{"PulseAudio", ServerKind::kPulseDefault},
                                           FrozenServer{"PipeWire", ServerKind::kPipeWire}),
                         [](const ::testing::TestParamInfo<FrozenServer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tessimar::audio::test
