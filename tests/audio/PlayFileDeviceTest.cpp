// SPDX-License-Identifier: GPL-3.0-or-later
// `tessimar play` into the ALSA file device (byte-exact, unpaced) against `tessimar export`
// of the same settings, and the device-less configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TestProcess.h"

namespace tessimar::audio::test {
namespace {

class PlayFileDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::string(MakeTempFolder());
    std::ofstream conf(*folder_ + "/asound.conf");
    conf << "pcm.null { type null }\n"
            "pcm.!default { type file slave.pcm \"null\" file \""
         << *folder_ << "/capture.raw\" format \"raw\" }\n";
    std::ofstream discard(*folder_ + "/discard.conf");  // unpaced and kept nowhere
    discard << "pcm.null { type null }\n"
               "pcm.!default { type file slave.pcm \"null\" file \"/dev/null\" format \"raw\" }\n";
    // ALSA's a52 plugin (libasound2-plugins) takes 48000 Hz only: a real device that refuses
    // the other rates. What it makes goes nowhere.
    std::ofstream a52(*folder_ + "/a52.conf");
    a52 << "pcm.null { type null }\n"
           "pcm.!default { type a52 slavepcm \"null\" rate 48000 channels 2 }\n";
    std::ofstream none(*folder_ + "/none.conf");
    none << "pcm.null { type null }\n";  // no sound card, no default PCM
  }
  static void TearDownTestSuite() {
    std::system(("rm -rf '" + *folder_ + "'").c_str());
    delete folder_;
  }

  static Environment Env(const std::string& conf = "asound.conf") {
    return {{"ALSA_CONFIG_PATH", *folder_ + "/" + conf}};
  }
  static std::vector<std::string> Command(const char* sub, const std::vector<std::string>& args,
                                          const std::string& file = "") {
    std::vector<std::string> argv{TESSIMAR_EXE, sub};
    if (!file.empty()) argv.push_back(file);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  static std::vector<uint8_t> Capture() { return ReadBytes(*folder_ + "/capture.raw"); }
  // Plays and exports the same settings; returns the capture and the export's data chunk.
  static void PlayAndExport(const std::vector<std::string>& args, std::vector<uint8_t>& played,
                            std::vector<uint8_t>& exported) {
    const Outcome play = RunProcess(Command("play", args), Env(), 60000);
    ASSERT_EQ(play.status, 0) << play.errText;
    EXPECT_EQ(play.errText.find("underrun"), std::string::npos) << play.errText;
    played = Capture();
    const std::string wav = *folder_ + "/export.wav";
    const Outcome exp = RunProcess(Command("export", args, wav), {}, 60000);
    ASSERT_EQ(exp.status, 0) << exp.errText;
    exported = WaveData(wav);
    ASSERT_FALSE(exported.empty());
  }

  static std::string* folder_;
};
std::string* PlayFileDevice::folder_ = nullptr;

// Every step once, in order, the last one whole; only silence may follow.
TEST_F(PlayFileDevice, SlowSweepPutsExactlyTheExportedStepsIntoTheDevice) {
  struct Case {
    const char* duration;
    const char* sweep;
    const char* channels;
  };
  // Every relation and sweep mode with the short steps; the long plan once per relation.
  const Case cases[] = {
      {"5", "log", "in-phase"},    {"5", "log", "180"},     {"5", "log", "90"},
      {"5", "linear", "in-phase"}, {"5", "linear", "180"},  {"5", "linear", "90"},
      {"45", "log", "in-phase"},   {"45", "linear", "180"}, {"45", "log", "90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.duration) + " s " + c.sweep + " " + c.channels);
    std::vector<uint8_t> played, exported;
    PlayAndExport(
        {"--speed", "Slow", "--duration", c.duration, "--sweep", c.sweep, "--channels", c.channels},
        played, exported);
    ASSERT_GE(played.size(), exported.size());
    EXPECT_EQ(std::memcmp(exported.data(), played.data(), exported.size()), 0);
    EXPECT_EQ(std::count(played.begin() + static_cast<std::ptrdiff_t>(exported.size()),
                         played.end(), uint8_t{0}),
              static_cast<std::ptrdiff_t>(played.size() - exported.size()));
  }
}

TEST_F(PlayFileDevice, SecondsOfPlayingEqualExportSecondsWithMarkersAndPhaseSteps) {
  const std::vector<std::vector<std::string>> cases = {
      {"--speed", "Slow", "--markers", "--phase-step", "30", "--phase-period", "5", "--range",
       "wide", "--seconds", "20.5"},
      // 20 ms steps: several step buffers in flight, and phase steps and markers where the
      // export has them.
      {"--speed", "Slow", "--duration", "12", "--steps", "600", "--markers", "--phase-step", "45",
       "--phase-period", "5", "--range", "wide", "--seconds", "11"},
      {"--speed", "Slow - loop", "--duration", "5", "--markers", "--seconds", "4"},
      // Two passes and part of a third, with the one-second pause between them played by the
      // open device: the phase-step clock counts the steps, not the pauses, and each pass
      // begins again at the start phases with its markers.
      {"--speed", "Slow - loop", "--duration", "5", "--markers", "--phase-step", "30",
       "--phase-period", "5", "--seconds", "13"},
      {"--speed", "No sweep", "--phase-step", "90", "--phase-period", "5", "--seconds", "11"},
      {"--speed", "Manual", "--channels", "90", "--seconds", "3.3"},
      {"--speed", "Fast (stepped)", "--trigger", "--seconds", "4"},
      {"--speed", "Pink noise", "--seconds", "2"},
      // The test signals' blocks looped on the device (the bursts past their 7.2 s), and a
      // band-limited table moving with the steps.
      {"--signal", "bursts", "--seconds", "8"},
      {"--signal", "multitone", "--channels", "90", "--seconds", "3"},
      {"--speed", "Slow", "--waveform", "sawtooth", "--duration", "5", "--seconds", "5"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1]);
    std::vector<uint8_t> played, exported;
    PlayAndExport(args, played, exported);
    ASSERT_EQ(played.size(), exported.size());
    EXPECT_EQ(std::memcmp(exported.data(), played.data(), exported.size()), 0);
  }
}

// Outside the default format the device opens in the format's rate and encoding; the looped
// speeds play the format path's block looped, the stepped ones its steps one buffer at a time
// (markers, phase steps and several buffers in flight included): the capture is what
// `export --seconds` writes, sample for sample, fractional hertz and fine levels included.
TEST_F(PlayFileDevice, EveryFormatPlaysWhatExportWrites) {
  const std::vector<std::vector<std::string>> cases = {
      {"--rate", "96000", "--format", "s24", "--oscillator", "precise", "--speed", "fast-smooth",
       "--f1", "20.5", "--f2", "20000.125", "--left-level", "3.7", "--seconds", "3.5"},
      {"--rate", "96000", "--format", "s24", "--oscillator", "precise", "--speed", "fast-stepped",
       "--trigger", "--channels", "180", "--seconds", "2.7"},
      {"--rate", "48000", "--format", "f32", "--speed", "white", "--seed", "7", "--seconds", "2"},
      {"--rate", "192000", "--format", "f32", "--oscillator", "precise", "--signal", "multitone",
       "--channels", "90", "--seconds", "2"},
      {"--rate", "88200", "--format", "s16", "--speed", "pink", "--seconds", "2"},
      {"--rate", "44100", "--format", "s16", "--oscillator", "precise", "--dither", "tpdf",
       "--speed", "impulse", "--seconds", "1.5"},
      {"--rate", "48000", "--format", "s24", "--signal", "bursts", "--seconds", "8"},
      // The stepped speeds.
      {"--rate", "96000", "--format", "s24", "--oscillator", "precise", "--speed", "slow",
       "--duration", "5", "--markers", "--f1", "100.25", "--seconds", "5"},
      {"--rate", "48000", "--format", "f32", "--speed", "slow", "--duration", "12", "--steps",
       "600", "--markers", "--phase-step", "45", "--phase-period", "5", "--range", "wide",
       "--seconds", "11"},
      {"--rate", "44100", "--format", "s16", "--oscillator", "precise", "--dither", "tpdf",
       "--speed", "slow", "--duration", "5", "--steps", "250", "--markers", "--seconds", "5"},
      {"--rate", "192000", "--format", "f32", "--oscillator", "precise", "--speed", "no-sweep",
       "--f1", "997.5", "--phase-step", "90", "--phase-period", "5", "--seconds", "11"},
      {"--rate", "88200", "--format", "s24", "--speed", "manual", "--channels", "90", "--seconds",
       "3.3"},
      {"--rate", "96000", "--format", "s24", "--speed", "slow-loop", "--duration", "5", "--markers",
       "--seconds", "4"},
      // Through two pauses into a third pass with 20 ms steps: the pauses and the restarts keep
      // their place with several buffers in flight.
      {"--rate", "48000", "--format", "f32", "--speed", "slow-loop", "--duration", "5", "--steps",
       "250", "--markers", "--phase-step", "45", "--phase-period", "5", "--seconds", "12.5"},
  };
  for (const auto& args : cases) {
    std::string trace;
    for (const std::string& a : args) trace += a + " ";
    SCOPED_TRACE(trace);
    std::vector<uint8_t> played, exported;
    PlayAndExport(args, played, exported);
    ASSERT_EQ(played.size(), exported.size());
    EXPECT_EQ(std::memcmp(exported.data(), played.data(), exported.size()), 0);
  }
}

// Outside the default format `export --seconds` of a looped speed is its one-pass export again
// and again, cut at the end: the pass is encoded once, so TPDF dither repeats with it as the
// device's loop repeats it.
TEST_F(PlayFileDevice, ExportSecondsOfALoopedSpeedIsTheOnePassRepeatedInEveryFormat) {
  const std::vector<std::vector<std::string>> cases = {
      {"--rate", "44100", "--format", "s16", "--oscillator", "precise", "--dither", "tpdf",
       "--speed", "fast-smooth"},
      {"--rate", "96000", "--format", "s24", "--oscillator", "precise", "--signal", "ccif"},
      {"--rate", "192000", "--format", "f32", "--speed", "impulse"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[1] + " " + args[3] + " " + args.back());
    const std::string pass = *folder_ + "/pass.wav";
    const std::string played = *folder_ + "/seconds.wav";
    std::vector<std::string> seconds = args;
    seconds.insert(seconds.end(), {"--seconds", "3.3"});
    ASSERT_EQ(RunProcess(Command("export", args, pass), {}, 60000).status, 0);
    ASSERT_EQ(RunProcess(Command("export", seconds, played), {}, 60000).status, 0);
    const std::vector<uint8_t> one = WaveData(pass);
    const std::vector<uint8_t> many = WaveData(played);
    ASSERT_FALSE(one.empty());
    const std::size_t frame = args[3] == "s16" ? 4 : args[3] == "s24" ? 6 : 8;
    const std::size_t rate = std::stoul(args[1]);
    ASSERT_EQ(many.size(), frame * static_cast<std::size_t>(std::llround(3.3 * rate)));
    ASSERT_GT(many.size(), 2 * one.size());  // at least two whole passes and a part
    for (std::size_t at = 0; at < many.size(); at += one.size()) {
      const std::size_t n = std::min(one.size(), many.size() - at);
      ASSERT_EQ(std::memcmp(many.data() + at, one.data(), n), 0) << "at byte " << at;
    }
  }
}

// A device that refuses the format (at 44.1 kHz too): the refused-format message names it, with the
// sound system's words after it, and play ends with status 1; the rate the device has plays.
TEST_F(PlayFileDevice, ADeviceThatRefusesTheFormatGetsTheMessageNamingIt) {
  const struct {
    std::vector<std::string> format;
    const char* caption;
  } refused[] = {
      {{"--rate", "96000", "--format", "s24", "--speed", "fast-smooth"}, "96 kHz 24-bit"},
      {{"--rate", "192000", "--format", "f32", "--speed", "slow", "--duration", "5"},
       "192 kHz float"},
      // The device's format is the original one: the original words.
      {{"--rate", "44100", "--format", "s16", "--oscillator", "precise", "--speed", "no-sweep"},
       "16-bit, 44.1KHz"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.caption);
    std::vector<std::string> args{"--device", "alsa:default", "--seconds", "0.3"};
    args.insert(args.end(), r.format.begin(), r.format.end());
    const Outcome play = RunProcess(Command("play", args), Env("a52.conf"), 10000);
    EXPECT_EQ(play.status, 1) << play.errText;
    EXPECT_NE(play.errText.find(std::string("play: Sorry, your sound card does not support\n") +
                                "stereo, " + r.caption + " audio\n"),
              std::string::npos)
        << play.errText;
  }
  // The a52 plugin (through libavcodec) leaks a few bytes once it has played, from code already
  // unloaded when the leak check runs, so no suppression can name it: this run goes without
  // the check in the sanitizer build.
  Environment env = Env("a52.conf");
  env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
  const Outcome play = RunProcess(Command("play", {"--device", "alsa:default", "--rate", "48000",
                                                   "--format", "f32", "--seconds", "0.3"}),
                                  env, 10000);
  EXPECT_EQ(play.status, 0) << play.errText;
}

// The phase runs on from buffer to buffer: no sample-to-sample jump at a buffer boundary is
// bigger than the steepest step inside a buffer.
TEST_F(PlayFileDevice, SteadyTonesRunTheirPhaseOnAcrossBuffers) {
  for (const char* speed : {"Manual", "No sweep"}) {
    SCOPED_TRACE(speed);
    const Outcome play =
        RunProcess(Command("play", {"--speed", speed, "--f1", "997", "--seconds", "2"}), Env());
    ASSERT_EQ(play.status, 0) << play.errText;
    const std::vector<uint8_t> raw = Capture();
    ASSERT_EQ(raw.size(), 2u * 44100u * 4u);
    auto left = [&](std::size_t frame) {
      return static_cast<int16_t>(raw[4 * frame] | (raw[4 * frame + 1] << 8));
    };
    const std::size_t stepFrames = 11025;  // 250 ms steps of the default 45 s / 180 plan
    int insideMax = 0;
    for (std::size_t j = 1; j < stepFrames; ++j) {
      insideMax = std::max(insideMax, std::abs(left(j) - left(j - 1)));
    }
    ASSERT_GT(insideMax, 100);
    for (std::size_t boundary = stepFrames; boundary < raw.size() / 4; boundary += stepFrames) {
      EXPECT_LE(std::abs(left(boundary) - left(boundary - 1)), insideMax + 1)
          << "at frame " << boundary;
    }
  }
}

TEST_F(PlayFileDevice, NoDeviceAtAllFailsWithTheOpenMessage) {
  const Outcome play = RunProcess(Command("play", {"--speed", "Slow"}), Env("none.conf"), 10000);
  EXPECT_EQ(play.status, 1);
  EXPECT_NE(play.errText.find("Error opening waveform audio.\nno device driver present"),
            std::string::npos)
      << play.errText;
}

// A name that is no device is refused, naming it, and nothing plays on the default instead.
TEST_F(PlayFileDevice, UnknownDeviceNameIsRefusedAndNothingPlays) {
  std::remove((*folder_ + "/capture.raw").c_str());
  const Outcome play = RunProcess(
      Command("play", {"--device", "typo", "--speed", "No sweep", "--seconds", "1"}), Env(), 10000);
  EXPECT_EQ(play.status, 1) << play.errText;
  EXPECT_NE(play.errText.find("tessimar play: no output device named \"typo\""), std::string::npos)
      << play.errText;
  EXPECT_TRUE(Capture().empty()) << "the default output was opened";
}

// No server and no ALSA output: the list says so on standard error with status 1, in both forms.
TEST_F(PlayFileDevice, DevicesWithNoDeviceAtAllSaySoWithStatus1) {
  for (const char* form : {"", "--json"}) {
    SCOPED_TRACE(form);
    std::vector<std::string> args;
    if (*form != 0) args.push_back(form);
    const Outcome list = RunProcess(Command("devices", args), Env("none.conf"), 10000);
    EXPECT_EQ(list.status, 1) << list.errText;
    EXPECT_NE(list.errText.find("tessimar devices: no output device"), std::string::npos)
        << list.errText;
  }
}

// `tessimar measure` where nothing can be measured, each said in words before a figure could be
// made: a signal it cannot read (nothing is opened), no input at all, and ALSA's file device,
// whose capture side has no clock and delivers as fast as it is read.
TEST_F(PlayFileDevice, MeasureRefusesWhatCannotBeMeasured) {
  struct Case {
    std::vector<std::string> args;
    const char* conf;
    int status;
    const char* words;
  };
  const Case cases[] = {
      {{"--speed", "fast-smooth"}, "asound.conf", 2, "measure reads the synchronized sweep"},
      {{"--speed", "no-sweep", "--seconds", "1"},
       "none.conf",
       1,
       "cannot record from the default input: no sound card and no default input device"},
      {{"--speed", "no-sweep", "--seconds", "1"},
       "asound.conf",
       1,
       "delivers sound faster than real time"},
      {{"--speed", "no-sweep", "--seconds", "1", "--input", "alsa:nothere"},
       "asound.conf",
       1,
       "no input device named \"alsa:nothere\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1] + " " + c.conf);
    std::remove((*folder_ + "/capture.raw").c_str());
    std::vector<std::string> args = c.args;
    const std::string kept = *folder_ + "/kept.wav";
    args.insert(args.end(), {"--recording", kept});
    Environment env = Env(c.conf);
    env.emplace_back("PULSE_SERVER", "unix:" + *folder_ + "/no-server");
    const Outcome run = RunProcess(Command("measure", args), env, 10000);
    EXPECT_EQ(run.status, c.status) << run.errText;
    EXPECT_NE(run.errText.find(c.words), std::string::npos) << run.errText;
    EXPECT_TRUE(ReadBytes(kept).empty()) << "a recording was kept";
    EXPECT_LT(run.seconds, 5.0);
    if (c.status == 2) {
      EXPECT_TRUE(Capture().empty()) << "the output was opened";
    }
  }
}

TEST_F(PlayFileDevice, CtrlCStopsCleanlyWithStatus130) {
  // Exit status 130 from the program itself, not death by the signal.
  const Outcome play =
      RunProcess(Command("play", {"--speed", "No sweep"}), Env("discard.conf"), 10000, 300, SIGINT);
  EXPECT_EQ(play.status, 130) << play.errText;
  EXPECT_LT(play.seconds, 1.0);
}

TEST_F(PlayFileDevice, FrequencyThatCannotBePlayedIsAUsageError) {
  const Outcome play = RunProcess(Command("play", {"--speed", "Slow", "--f1", "0"}), Env(), 10000);
  EXPECT_EQ(play.status, 2) << play.errText;
}

}  // namespace
}  // namespace tessimar::audio::test
