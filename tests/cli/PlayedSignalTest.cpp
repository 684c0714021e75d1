// SPDX-License-Identifier: GPL-3.0-or-later
// What playing puts out (`tessimar play`, and `tessimar export --seconds`, which writes the same
// frames): the signal source over a generator started as the command line starts it, with the
// pause of "Slow - loop" in the stream and the phase steps on the source's own clock. Checked
// against slow, obvious references: the exported block or plan, hand-placed marker gaps, tones
// computed from the oscillator's definition with the phase steps placed by the clock's rule, the
// loop restart, and the start's checks. A write that fails stops a played export.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildReport.h"
#include "RenderedSignal.h"
#include "cli/CommandOptions.h"
#include "command/SelectionFromOptions.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/SignalEvent.h"
#include "synth/SignalFormat.h"
#include "synth/SignalSource.h"
#include "synth/StartPlan.h"
#include "wavfile/WavExport.h"

namespace tessimar {
namespace {

using testing::RenderedSignal;
using Kind = SignalEvent::Kind;

// A generator started as `tessimar play` (and `export --seconds`) starts it, and its signal as
// playing puts it out.
struct Started {
  explicit Started(const std::string& line, StartPurpose purpose = StartPurpose::kPlay) {
    EXPECT_EQ(cli::ParseCommandLine(line, options), "") << line;
    command::SetUpGenerator(options, g, bars);
    plan = Plan(g.selection, command::StartInputsFor(options), purpose);
    EXPECT_EQ(plan.problem, "") << line;
    ApplyStart(g, plan);
  }
  // The command line's source: the pause in the stream, its own phase-step clock.
  SourceOptions Playing() const {
    SourceOptions o;
    o.pauseInStream = true;
    o.phaseStepping = command::PhaseSteppingFor(options);
    return o;
  }
  // Makes the source and pulls up to frames frames of it, at most chunk frames at a time
  // (0: as many as are left); the source stays for inspection.
  RenderedSignal Play(int64_t frames, int64_t chunk = 0) {
    source = std::make_unique<SignalSource>(g, &bars, Playing());
    return testing::RenderFrom(*source, frames, chunk);
  }

  cli::CommandOptions options;
  Generator g;
  ManualBars bars;
  StartPlan plan;
  std::unique_ptr<SignalSource> source;
};

// What one Save As pass (a plain `tessimar export`) writes for the same command line.
std::vector<int16_t> SaveAsPass(const std::string& line) {
  Started s(line, StartPurpose::kOnePass);
  return testing::RenderPass(s.g, &s.bars).Samples();
}

bool AllZero(const std::vector<int16_t>& v, std::size_t from, std::size_t count) {
  return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from),
                     v.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [](int16_t x) { return x == 0; });
}

std::vector<int64_t> FramesOf(const std::vector<SignalEvent>& events) {
  std::vector<int64_t> frames;
  for (const SignalEvent& e : events) frames.push_back(e.frame);
  return frames;
}

// Pull sizes: all that is left (the source still stops at the end of each step or pass, one
// device buffer's worth), and an odd size that cuts steps and blocks.
constexpr int64_t kChunks[] = {0, 4099};

// The looped modes repeat exactly the block a Save As writes, cut at the requested length, each
// pass of it an event, however the frames are pulled.
TEST(PlayedSignal, LoopedModesRepeatTheBlock) {
  for (const char* line : {"", "--speed fast-stepped --trigger", "--speed pink",
                           "--speed impulse --channels 180", "--speed white --seed 9"}) {
    const std::vector<int16_t> block = SaveAsPass(line);
    ASSERT_FALSE(block.empty()) << line;
    const auto blockFrames = static_cast<int64_t>(block.size() / 2);
    const int64_t frames = 3 * blockFrames + 1234;
    for (const int64_t chunk : kChunks) {
      Started r(line);
      const RenderedSignal played = r.Play(frames, chunk);
      EXPECT_TRUE(r.source->looped()) << line;
      EXPECT_EQ(r.source->blockFrames(), blockFrames) << line;
      EXPECT_EQ(r.source->endFrame(), -1) << line;
      const std::vector<int16_t> out = played.Samples();
      ASSERT_EQ(static_cast<int64_t>(out.size()), 2 * frames) << line;
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], block[i % block.size()]) << line << " value " << i << " chunk " << chunk;
      }
      const std::vector<SignalEvent> passes = played.EventsOf(Kind::kBlock);
      ASSERT_EQ(passes.size(), 4u) << line;
      for (std::size_t k = 0; k < passes.size(); ++k) {
        EXPECT_EQ(passes[k].frame, static_cast<int64_t>(k) * blockFrames) << line;
        EXPECT_EQ(passes[k].count, static_cast<int32_t>(k + 1)) << line;
        EXPECT_EQ(passes[k].length, blockFrames) << line;
      }
    }
  }
}

// Without markers or phase steps, playing a slow sweep gives the Save As samples, and it ends by
// itself at the end of the plan.
TEST(PlayedSignal, SlowSweepPlaysTheExportedPlan) {
  for (const char* line : {"--speed slow", "--speed slow --sweep linear --range wide",
                           "--speed slow --duration 5 --channels 90",
                           "--speed slow --duration 10 --steps 7 --waveform square"}) {
    const std::vector<int16_t> plan = SaveAsPass(line);
    const auto planFrames = static_cast<int64_t>(plan.size() / 2);
    for (const int64_t chunk : kChunks) {
      Started r(line);
      const RenderedSignal played = r.Play(planFrames + 44100 * 10, chunk);
      EXPECT_EQ(r.source->endFrame(), planFrames) << line;
      EXPECT_EQ(played.Samples(), plan) << line << " chunk " << chunk;
      EXPECT_EQ(r.source->framesRendered(), planFrames) << line;
      EXPECT_EQ(r.source->restarts(), 0) << line;
      // Ended: nothing more however often it is asked.
      unsigned char room[64];
      EXPECT_EQ(r.source->Render(16, room, nullptr), 0) << line;
      EXPECT_EQ(played.EventsOf(Kind::kStep).size(),
                static_cast<std::size_t>(r.g.selection.stepCount))
          << line;
    }
  }
  // Cut in the middle of a step: the same samples, only fewer.
  const std::vector<int16_t> plan = SaveAsPass("--speed slow");
  Started r("--speed slow");
  const std::vector<int16_t> part = r.Play(11025 * 3 + 17).Samples();
  ASSERT_EQ(part.size(), 2u * (11025 * 3 + 17));
  EXPECT_TRUE(std::equal(part.begin(), part.end(), plan.begin()));
}

std::vector<int> SilentSteps(const std::vector<int16_t>& out, int steps, int stepFrames) {
  std::vector<int> silent;
  for (int k = 0; k < steps; ++k) {
    if (AllZero(out, static_cast<std::size_t>(k) * stepFrames * 2,
                static_cast<std::size_t>(stepFrames) * 2)) {
      silent.push_back(k);
    }
  }
  return silent;
}

// 180 steps of 250 ms.
constexpr int64_t kWidePlanFrames = 180 * 11025;

// Markers silence the first step of each new half-octave band; the plan still advances.
TEST(PlayedSignal, MarkerGapsOfAWideSweep) {
  {
    Started r("--speed slow --range wide --markers");
    const RenderedSignal played = r.Play(kWidePlanFrames + 44100);
    const std::vector<int16_t> out = played.Samples();
    ASSERT_EQ(out.size(), 2u * kWidePlanFrames);
    const std::vector<int> silent = SilentSteps(out, 180, 11025);
    ASSERT_EQ(silent.size(), 20u);
    EXPECT_EQ(silent[0], 4);
    EXPECT_EQ(silent[1], 13);
    EXPECT_EQ(silent[2], 22);
    EXPECT_EQ(silent.back(), 174);
    // Each silent step is told as a marker gap at its start, and the others as plan steps.
    std::vector<int64_t> gapFrames;
    for (const int k : silent) gapFrames.push_back(int64_t{k} * 11025);
    EXPECT_EQ(FramesOf(played.EventsOf(Kind::kMarkerGap)), gapFrames);
    EXPECT_EQ(played.EventsOf(Kind::kStep).size(), 160u);
    // Away from the gaps the samples are the exported plan's.
    const std::vector<int16_t> plan = SaveAsPass("--speed slow --range wide");
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4 * 11025 * 2, plan.begin()));
  }
  {
    Started r("--speed slow --range wide --markers --sweep linear");
    const std::vector<int> silent =
        SilentSteps(r.Play(kWidePlanFrames + 44100).Samples(), 180, 11025);
    ASSERT_EQ(silent.size(), 15u);
    EXPECT_EQ(std::vector<int>(silent.begin(), silent.begin() + 5),
              (std::vector<int>{1, 2, 3, 4, 5}));
  }
  {
    Started r("--speed slow --range wide");
    const RenderedSignal played = r.Play(kWidePlanFrames + 44100);
    EXPECT_EQ(played.frames(), kWidePlanFrames);
    EXPECT_TRUE(SilentSteps(played.Samples(), 180, 11025).empty());
    EXPECT_TRUE(played.EventsOf(Kind::kMarkerGap).empty());
  }
}

// The table oscillator from its definition, for one channel of a 44.1 kHz 16-bit tone at gain:
// a 30-bit phase starting at phase, advanced by round(hz x 2^30 / 44100) per frame, moved on by
// jump at each frame listed in jumpsAt; the sample is round(gain x 32767 x sin(2 pi i / 32768))
// for the table entry i = phase >> 15.
std::vector<int16_t> DefinedTone(long double hz, int64_t frames, uint32_t phase, long double gain,
                                 const std::vector<int64_t>& jumpsAt, uint32_t jump) {
  constexpr uint32_t kCycle = uint32_t{1} << 30;
  const auto increment = static_cast<uint32_t>(std::llround(hz * kCycle / 44100.0L));
  std::vector<int16_t> out(static_cast<std::size_t>(frames));
  for (int64_t n = 0; n < frames; ++n) {
    if (std::find(jumpsAt.begin(), jumpsAt.end(), n) != jumpsAt.end()) {
      phase = (phase + jump) % kCycle;
    }
    const long double entry = phase >> 15;
    const long double v =
        gain * 32767.0L * std::sin(2.0L * 3.14159265358979323846264L * entry / 32768.0L);
    out[static_cast<std::size_t>(n)] = static_cast<int16_t>(std::lround(v));
    phase = (phase + increment) % kCycle;
  }
  return out;
}

// The first frame (counted from from) where one channel (0 left, 1 right) of interleaved
// samples differs from the defined tone, or -1 when every value is the tone's.
int64_t FirstFrameApart(const std::vector<int16_t>& interleaved, int channel,
                        const std::vector<int16_t>& want, int64_t from = 0) {
  for (std::size_t n = 0; n < want.size(); ++n) {
    if (interleaved.at(2 * (static_cast<std::size_t>(from) + n) + channel) != want[n]) {
      return static_cast<int64_t>(n);
    }
  }
  return -1;
}

constexpr uint32_t kQuarter = uint32_t{1} << 28;  // a quarter of the 2^30 cycle
constexpr uint32_t kUnitsPerDegree = ((uint32_t{1} << 30) - 1) / 360;  // phase units
const long double kMinus20dB = std::pow(10.0L, -1.0L);

// Phase steps follow the played frames: a step's frames are counted just before the step two
// places later is made (as a device with two buffers in flight hands one back), and a step that
// falls due is made at the start of the next step. 250 ms steps, 5 s period: steps 0..19 make
// the first period, counted when step 21 is made, so steps 21 and 41 begin with the jump.
TEST(PlayedSignal, PhaseStepsLandTwoStepsAfterThePeriod) {
  for (const char* channels : {"in-phase", "90"}) {
    const std::string line =
        std::string("--speed no-sweep --f1 1000 --phase-step 90 --phase-period 5 --channels ") +
        channels;
    const uint32_t rightStart = std::string(channels) == "90" ? kQuarter : 0;
    std::vector<int16_t> first;
    for (const int64_t chunk : kChunks) {
      Started r(line);
      const RenderedSignal played = r.Play(45 * 11025, chunk);
      const std::vector<int16_t> out = played.Samples();
      ASSERT_EQ(out.size(), 2u * 45 * 11025) << line;
      EXPECT_EQ(r.source->stepFrames(), 11025);
      EXPECT_EQ(r.source->endFrame(), -1);
      const std::vector<int64_t> at = {21 * 11025, 41 * 11025};
      const std::vector<SignalEvent> steps = played.EventsOf(Kind::kPhaseStep);
      EXPECT_EQ(FramesOf(steps), at) << line;
      for (const SignalEvent& e : steps) EXPECT_EQ(e.degrees, 90) << line;
      EXPECT_EQ(played.EventsOf(Kind::kTone).size(), 45u) << line;
      const uint32_t jump = 90 * kUnitsPerDegree;
      EXPECT_EQ(FirstFrameApart(out, 0, DefinedTone(1000, 45 * 11025, 0, kMinus20dB, at, jump)), -1)
          << line << " left, chunk " << chunk;
      EXPECT_EQ(
          FirstFrameApart(out, 1, DefinedTone(1000, 45 * 11025, rightStart, kMinus20dB, at, jump)),
          -1)
          << line << " right, chunk " << chunk;
      // Exactly the same samples however the frames are pulled.
      if (first.empty()) {
        first = out;
      } else {
        EXPECT_EQ(out, first) << line;
      }
    }
  }
  // Without phase stepping the tone runs on unbroken.
  Started r("--speed no-sweep --f1 1000");
  const RenderedSignal played = r.Play(45 * 11025);
  EXPECT_TRUE(played.EventsOf(Kind::kPhaseStep).empty());
  const std::vector<int16_t> out = played.Samples();
  for (const int channel : {0, 1}) {
    EXPECT_EQ(FirstFrameApart(out, channel, DefinedTone(1000, 45 * 11025, 0, kMinus20dB, {}, 0)),
              -1)
        << "channel " << channel;
  }
}

// "Slow - loop": the plan, one second of silence, the plan again from its first step with the
// start phases; the pause is not played time for the phase-step clock.
TEST(PlayedSignal, SlowLoopRestartsAfterOneSecond) {
  const std::string line = "--speed slow-loop --duration 5 --steps 10 --channels 90";
  const std::vector<int16_t> plan = SaveAsPass(line);
  ASSERT_EQ(plan.size(), 2u * 10 * 22050);
  const int64_t planFrames = 10 * 22050;
  for (const int64_t chunk : kChunks) {
    Started r(line);
    const RenderedSignal played = r.Play(3 * planFrames + 2 * 44100 - 500, chunk);
    const std::vector<int16_t> out = played.Samples();
    ASSERT_EQ(out.size(), 2u * (3 * planFrames + 2 * 44100 - 500));
    const std::size_t planValues = plan.size();
    const std::size_t pause = 2 * 44100;
    EXPECT_TRUE(std::equal(plan.begin(), plan.end(), out.begin()));
    EXPECT_TRUE(AllZero(out, planValues, pause));
    EXPECT_TRUE(std::equal(plan.begin(), plan.end(), out.begin() + planValues + pause));
    EXPECT_TRUE(AllZero(out, 2 * planValues + pause, pause));
    EXPECT_TRUE(std::equal(out.begin() + 2 * (planValues + pause), out.end(), plan.begin()));
    EXPECT_EQ(r.source->restarts(), 2);
    EXPECT_EQ(r.source->endFrame(), -1);
    const std::vector<SignalEvent> restarts = played.EventsOf(Kind::kRestart);
    EXPECT_EQ(FramesOf(restarts),
              (std::vector<int64_t>{planFrames + 44100, 2 * (planFrames + 44100)}));
    ASSERT_EQ(restarts.size(), 2u);
    EXPECT_EQ(restarts[0].count, 1);
    EXPECT_EQ(restarts[1].count, 2);
  }

  // A 5 s period over a 5 s plan: each pass's steps make one period, the pause adds nothing, so
  // each new pass begins with the step (pauses counted, the second would fall inside a pass).
  Started stepped(line + " --phase-step 30 --phase-period 5");
  const int64_t pass = planFrames + 44100;
  const RenderedSignal played = stepped.Play(3 * pass);
  EXPECT_EQ(FramesOf(played.EventsOf(Kind::kPhaseStep)), (std::vector<int64_t>{pass, 2 * pass}));
  const std::vector<int16_t> out = played.Samples();
  // The first pass as exported; the second begins 30 degrees on from the start phases: its
  // first step, the plan's 300 Hz, from the oscillator's definition.
  EXPECT_TRUE(std::equal(plan.begin(), plan.end(), out.begin()));
  const uint32_t jump = 30 * kUnitsPerDegree;
  EXPECT_EQ(FirstFrameApart(out, 0, DefinedTone(300, 22050, jump, kMinus20dB, {}, 0), pass), -1);
  EXPECT_EQ(
      FirstFrameApart(out, 1, DefinedTone(300, 22050, kQuarter + jump, kMinus20dB, {}, 0), pass),
      -1);
  EXPECT_EQ(FirstFrameApart(out, 0, DefinedTone(300, 22050, 0, kMinus20dB, {}, 0), 0), -1);
  EXPECT_EQ(FirstFrameApart(out, 1, DefinedTone(300, 22050, kQuarter, kMinus20dB, {}, 0), 0), -1);
}

// The start's checks, the same for every way of starting: frequencies refused in the mode, the
// plan warnings until they have been shown, the plan raised for steps over 1.3 s, and a steady
// tone refused for one pass only.
TEST(PlayedSignal, StartMakesTheChecks) {
  {
    cli::CommandOptions o;
    // The command line refuses F1 0 itself; the field's value reaches the start as the window's
    // would.
    ASSERT_EQ(cli::ParseCommandLine("--speed slow", o), "");
    o.f1Text = "0";
    o.f1 = ParsedFrequency::Of(0);
    const StartPlan plan =
        Plan(command::SelectionFor(o), command::StartInputsFor(o), StartPurpose::kPlay);
    EXPECT_EQ(plan.problem, "F1 must be at least 1 Hz");
    EXPECT_EQ(cli::StartProblemUsage(plan.problem, o), "--f1: F1 must be at least 1 Hz (\"0\")");
  }
  {
    Started r("--speed slow-loop --duration 1 --steps 180");
    ASSERT_EQ(r.plan.warnings.size(), 1u);
    EXPECT_EQ(r.plan.warnings[0].caption, "Sweep too short or too many steps");
    // 180 steps of 27 ms (1190 frames): a 5 s plan and its pause, again and again.
    const RenderedSignal played = r.Play(int64_t{44100} * 30);
    EXPECT_EQ(played.frames(), 44100 * 30);
    EXPECT_GE(r.source->restarts(), 4);
    EXPECT_EQ(played.EventsOf(Kind::kRestart).size(),
              static_cast<std::size_t>(r.source->restarts()));
    // Once shown, the same plan comes without its warnings.
    StartInputs again = command::StartInputsFor(r.options);
    again.stepWarningShown = true;
    const StartPlan quiet = Plan(command::SelectionFor(r.options), again);
    EXPECT_TRUE(quiet.warnings.empty());
    EXPECT_EQ(quiet.selection.stepCount, r.g.selection.stepCount);
    EXPECT_EQ(quiet.selection.stepMillis, r.g.selection.stepMillis);
  }
  {
    Started r("--speed slow --duration 3600");
    EXPECT_EQ(r.g.selection.stepCount, 2769);
    EXPECT_EQ(r.g.selection.stepMillis, 1300);
  }
  for (const char* line : {"--speed no-sweep", "--speed manual"}) {
    cli::CommandOptions o;
    ASSERT_EQ(cli::ParseCommandLine(line, o), "");
    const Selection s = command::SelectionFor(o);
    const StartInputs in = command::StartInputsFor(o);
    EXPECT_EQ(Plan(s, in, StartPurpose::kOnePass).problem, kNoPassText) << line;
    EXPECT_EQ(Plan(s, in, StartPurpose::kPlay).problem, "") << line;
  }
}

// A played export whose writes fail part-way (a file-size limit, as a full disk would) stops
// there: the export fails with the system's reason, no file is left, and the source has been
// asked for little more than the writer's blocks in flight beyond the failure, far less than
// the 600 s asked. In a child process, whose limit stays its own.
TEST(PlayedSignal, FailedWriteStopsAPlayedExport) {
  const struct {
    const char* line;
    int64_t failAtFrame;  // the first frame that does not fit under the limit
  } cases[] = {
      {"--speed slow --duration 600", 100000},  // 461 steps of 1.3 s
      {"--speed fast-stepped", 100000},
      {"--speed no-sweep", 100000},
      // Inside the second of silence after the first 220500-frame plan.
      {"--speed slow-loop --duration 5 --steps 10", 250000},
  };
  constexpr int64_t kInFlightBytes = int64_t{16} << 20;  // the writer's blocks, and one more
  for (const auto& c : cases) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tessimar-played-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const int64_t limit = 44 + 4 * c.failAtFrame;  // the header, then the frames that fit
    const testing::ChildReport child = testing::ReportFromChild([&] {
      Started r(c.line);
      r.source = std::make_unique<SignalSource>(r.g, &r.bars, r.Playing());
      // As the command line asks: 600 s, or a plan that ends by itself sooner.
      int64_t frames = FramesAtRate(44100, 600.0L);
      if (r.source->endFrame() >= 0) frames = std::min(frames, r.source->endFrame());
      const struct rlimit fileSize { static_cast<rlim_t>(limit), static_cast<rlim_t>(limit) };
      ::setrlimit(RLIMIT_FSIZE, &fileSize);
      const wavfile::ExportResult result =
          wavfile::ExportSignal(*r.source, frames, dir / "played.wav", nullptr);
      const std::string report = std::to_string(static_cast<int>(result.status)) + " " +
                                 std::to_string(result.errorNumber) + " " +
                                 std::to_string(r.source->framesRendered()) + " " +
                                 std::to_string(frames) + " " + result.message;
      return report;
    });
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << c.line;
    const std::string& report = child.text;
    int resultStatus = -1;
    int errorNumber = 0;
    long long rendered = 0;
    long long asked = 0;
    int messageAt = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "%d %d %lld %lld %n", &resultStatus, &errorNumber,
                          &rendered, &asked, &messageAt),
              4)
        << report;
    EXPECT_EQ(resultStatus, static_cast<int>(wavfile::ExportResult::Status::kFailed)) << c.line;
    EXPECT_EQ(errorNumber, EFBIG) << c.line;
    EXPECT_EQ(report.substr(static_cast<std::size_t>(messageAt)),
              "cannot write " + (dir / "played.wav").string() + ": File too large")
        << c.line;
    EXPECT_GE(rendered, c.failAtFrame) << c.line;
    EXPECT_LE(rendered * 4, limit + kInFlightBytes) << c.line;
    EXPECT_GT(asked * 4, 4 * (limit + kInFlightBytes)) << c.line;
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.line;
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace tessimar
