// SPDX-License-Identifier: GPL-3.0-or-later
// 20 ms steps with every core busy (stress-ng, one worker a core) on the paced sound paths that
// report gaps, each with its own server at real-time priority as a desktop's server runs: not
// one gap in 60 s. Run alone (RUN_SERIAL): the load would upset every other timing test.
// Wall-clock bounds, so "timing"; the 5-minute figure is bench/audio_compare.sh's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SoundServer.h"
#include "TestProcess.h"

namespace tessimar::audio::test {
namespace {

struct LoadedPath {
  const char* name;
  ServerKind kind;
};

// PipeWire through its ALSA plugin is left out: PortAudio's blocking stream there reports no
// underflow, so a count of 0 would prove nothing.
const LoadedPath kLoadedPaths[] = {
    {"PulseDefault", ServerKind::kPulseDefault},
    {"PipeWirePulseServer", ServerKind::kPipeWire},
};

constexpr int kSeconds = 60;

class LoadedSoundPathTest : public ::testing::TestWithParam<LoadedPath> {};

TEST_P(LoadedSoundPathTest, TwentyMsStepsPlayAMinuteWithoutAGapWithEveryCoreBusy) {
  ::setenv("PULSE_SINK_REALTIME", "1", 1);  // PipeWire takes real-time priority by itself
  SoundServer server(GetParam().kind, AlsaRoute::kPulsePlugin);
  ASSERT_TRUE(server.ok()) << server.problem();
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  Child stress({"stress-ng", "--cpu", std::to_string(cores > 0 ? cores : 1), "--timeout",
                std::to_string(kSeconds + 15) + "s"},
               {}, "");
  std::this_thread::sleep_for(std::chrono::seconds(1));  // every worker running
  const Outcome play =
      RunProcess({TESSIMAR_EXE, "play", "--speed", "Slow", "--duration", std::to_string(kSeconds),
                  "--steps", std::to_string(kSeconds * 50), "--markers"},
                 {}, (kSeconds + 20) * 1000);
  stress.Stop();
  ASSERT_EQ(play.status, 0) << play.errText;
  EXPECT_EQ(play.errText.find("underruns"), std::string::npos) << play.errText;
  EXPECT_EQ(play.errText.find("failed"), std::string::npos) << play.errText;
}

INSTANTIATE_TEST_SUITE_P(Paths, LoadedSoundPathTest, ::testing::ValuesIn(kLoadedPaths),
                         [](const ::testing::TestParamInfo<LoadedPath>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tessimar::audio::test
