// Offline playing (the output run over the offline device, as `tessimar export --seconds`
// drives it) against slow, obvious references: the exported block or plan, hand-placed marker
// gaps, phase steps placed by the queue rule, and the loop restart.
#include "output/OfflineRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CollectingSink.h"
#include "cli/CommandOptions.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/Oscillator.h"
#include "synth/SampleFormat.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"

namespace tessimar {
namespace {

using testing::CollectingSink;

// A generator set up the way `tessimar export` sets it up, and its offline run.
struct StartedRun {
  explicit StartedRun(const std::string& line) {
    EXPECT_EQ(cli::ParseCommandLine(line, options), "");
    cli::SetUpGenerator(options, g, bars);
    settings = cli::StartSettings(options);
  }
  // Starts an offline run of frames frames in all; the run stays for inspection.
  void Start(int64_t frames) {
    run = std::make_unique<output::OfflineRun>(g, settings, &bars);
    EXPECT_TRUE(run->Start(frames)) << run->refusal() << run->openError();
  }
  // Plays frames frames of playing.
  std::vector<int16_t> Play(int64_t frames) {
    Start(frames);
    CollectingSink sink;
    EXPECT_TRUE(run->Play(sink));
    EXPECT_EQ(run->framesWritten() * 2, static_cast<int64_t>(sink.samples.size()));
    EXPECT_EQ(run->FramesFor() * 2, static_cast<int64_t>(sink.samples.size()));
    return sink.samples;
  }
  cli::CommandOptions options;
  Generator g;
  ManualBars bars;
  output::OfflineSettings settings;
  std::unique_ptr<output::OfflineRun> run;
};

// What one Save As pass writes for the same command line.
std::vector<int16_t> SaveAsPass(const std::string& line) {
  StartedRun r(line);
  std::string usage;
  cli::StartOnePass(r.options, r.g, usage);
  EXPECT_EQ(usage, "");
  CollectingSink sink;
  PrepareSignal(r.g, &sink, &r.bars);
  return sink.samples;
}

bool AllZero(const std::vector<int16_t>& v, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (v[i] != 0) return false;
  }
  return true;
}

// The looped modes repeat exactly the block a Save As writes, cut at the requested length.
TEST(OfflinePlay, LoopedModesRepeatTheBlock) {
  for (const char* line : {"", "--speed fast-stepped --trigger", "--speed pink",
                           "--speed impulse --channels 180", "--speed white --seed 9"}) {
    const std::vector<int16_t> block = SaveAsPass(line);
    ASSERT_FALSE(block.empty());
    StartedRun r(line);
    const int64_t blockFrames = static_cast<int64_t>(block.size() / 2);
    const int64_t frames = 3 * blockFrames + 1234;
    const std::vector<int16_t> out = r.Play(frames);
    ASSERT_EQ(static_cast<int64_t>(out.size()), 2 * frames) << line;
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], block[i % block.size()]) << line << " value " << i;
    }
  }
}

// Without markers or phase steps, playing a slow sweep gives the Save As bytes, and it ends by
// itself at the end of the plan.
TEST(OfflinePlay, SlowSweepPlaysTheExportedPlan) {
  for (const char* line : {"--speed slow", "--speed slow --sweep linear --range wide",
                           "--speed slow --duration 5 --channels 90",
                           "--speed slow --duration 10 --steps 7 --waveform square"}) {
    const std::vector<int16_t> plan = SaveAsPass(line);
    StartedRun r(line);
    const int64_t planFrames = static_cast<int64_t>(plan.size() / 2);
    {
      StartedRun probe(line);
      probe.Start(int64_t{1} << 40);
      EXPECT_EQ(probe.run->FramesFor(), planFrames) << line;
      StartedRun shortProbe(line);
      shortProbe.Start(100);
      EXPECT_EQ(shortProbe.run->FramesFor(), 100) << line;
    }
    const std::vector<int16_t> out = r.Play(planFrames + 44100 * 10);
    EXPECT_EQ(out, plan) << line;
    EXPECT_EQ(r.run->restarts(), 0);
  }
  // Cut in the middle of a step: the same samples, only fewer.
  const std::vector<int16_t> plan = SaveAsPass("--speed slow");
  StartedRun r("--speed slow");
  const std::vector<int16_t> part = r.Play(11025 * 3 + 17);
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

// Markers silence the first step of each new half-octave band; the plan still advances.
TEST(OfflinePlay, MarkerGapsOfAWideSweep) {
  {
    StartedRun r("--speed slow --range wide --markers");
    const std::vector<int16_t> out = r.Play(int64_t{1} << 30);
    ASSERT_EQ(out.size(), 2u * 180 * 11025);
    const std::vector<int> silent = SilentSteps(out, 180, 11025);
    ASSERT_EQ(silent.size(), 20u);
    EXPECT_EQ(silent[0], 4);
    EXPECT_EQ(silent[1], 13);
    EXPECT_EQ(silent[2], 22);
    EXPECT_EQ(silent.back(), 174);
    // Away from the gaps the samples are the exported plan's.
    const std::vector<int16_t> plan = SaveAsPass("--speed slow --range wide");
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4 * 11025 * 2, plan.begin()));
  }
  {
    StartedRun r("--speed slow --range wide --markers --sweep linear");
    const std::vector<int> silent = SilentSteps(r.Play(int64_t{1} << 30), 180, 11025);
    ASSERT_EQ(silent.size(), 15u);
    EXPECT_EQ(std::vector<int>(silent.begin(), silent.begin() + 5),
              (std::vector<int>{1, 2, 3, 4, 5}));
  }
  {
    StartedRun r("--speed slow --range wide");
    EXPECT_TRUE(SilentSteps(r.Play(int64_t{1} << 30), 180, 11025).empty());
  }
}

// A steady tone built by hand: buffers of stepFrames, both phases moved by the step at the start
// of the buffers listed.
std::vector<int16_t> SteadyReference(const Generator& g, long double hz, int buffers,
                                     int stepFrames, const std::vector<int>& stepAt,
                                     int32_t degrees, uint32_t rightStart) {
  std::vector<int16_t> out(static_cast<std::size_t>(buffers) * stepFrames * 2);
  uint32_t left = 0;
  uint32_t right = rightStart;
  const uint32_t d = static_cast<uint32_t>(degrees * kPhaseUnitsPerDegree);
  for (int b = 0; b < buffers; ++b) {
    if (std::find(stepAt.begin(), stepAt.end(), b) != stepAt.end()) {
      left = (left + d) & kPhaseMask;
      right = (right + d) & kPhaseMask;
    }
    int16_t* at = out.data() + static_cast<std::size_t>(b) * stepFrames * 2;
    RenderTone(g.leftTable.get(), Channel::kLeft, at, stepFrames, 0, left, hz);
    RenderTone(g.rightTable.get(), Channel::kRight, at, stepFrames, 0, right, hz);
  }
  return out;
}

// Phase steps follow the played audio: when the frames handed back reach a multiple of the
// period, the step is pending, and the buffer refilled next (two buffers later, since one is
// always queued ahead) starts with it. 250 ms buffers, 5 s period: buffers 19 and 39 complete
// the periods, so buffers 21 and 41 carry the steps.
TEST(OfflinePlay, PhaseStepsLandTwoBuffersAfterThePeriod) {
  for (const char* channels : {"in-phase", "90"}) {
    StartedRun r(
        std::string("--speed no-sweep --f1 1000 --phase-step 90 --phase-period 5 --channels ") +
        channels);
    const std::vector<int16_t> out = r.Play(45 * 11025);
    const std::vector<int16_t> want = SteadyReference(
        r.g, 1000.0L, 45, 11025, {21, 41}, 90, std::string(channels) == "90" ? kQuarterCycle : 0);
    ASSERT_EQ(out.size(), want.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], want[i]) << channels << " value " << i << " (buffer " << i / (2 * 11025)
                                 << ")";
    }
    EXPECT_EQ(r.run->clock().playedFrames(), 45 * 11025);
  }
  // Without phase stepping the tone runs on unbroken.
  StartedRun r("--speed no-sweep --f1 1000");
  const std::vector<int16_t> out = r.Play(45 * 11025);
  EXPECT_EQ(out, SteadyReference(r.g, 1000.0L, 45, 11025, {}, 0, 0));
}

// "Slow - loop": the plan, one second of silence, the plan again from its first step with the
// start phases; the pause is not played time for the phase-step clock.
TEST(OfflinePlay, SlowLoopRestartsAfterOneSecond) {
  const std::string line = "--speed slow-loop --duration 5 --steps 10 --channels 90";
  const std::vector<int16_t> plan = SaveAsPass(line);
  ASSERT_EQ(plan.size(), 2u * 10 * 22050);
  StartedRun r(line);
  const int64_t planFrames = 10 * 22050;
  const std::vector<int16_t> out = r.Play(3 * planFrames + 2 * 44100 - 500);
  ASSERT_EQ(out.size(), 2u * (3 * planFrames + 2 * 44100 - 500));
  const std::size_t planValues = plan.size();
  const std::size_t pause = 2 * 44100;
  EXPECT_TRUE(std::equal(plan.begin(), plan.end(), out.begin()));
  EXPECT_TRUE(AllZero(out, planValues, pause));
  EXPECT_TRUE(std::equal(plan.begin(), plan.end(), out.begin() + planValues + pause));
  EXPECT_TRUE(AllZero(out, 2 * planValues + pause, pause));
  EXPECT_TRUE(std::equal(out.begin() + 2 * (planValues + pause), out.end(), plan.begin()));
  EXPECT_EQ(r.run->restarts(), 2);

  StartedRun stepped(line + " --phase-step 30 --phase-period 5");
  stepped.Play(2 * planFrames + 44100);
  EXPECT_EQ(stepped.run->clock().playedFrames(), 2 * planFrames);
}

// A sink that refuses stops the run at once (a device failure) and says so; the run is idle.
TEST(OfflinePlay, RefusingSinkStopsTheRun) {
  const struct {
    const char* line;
    int64_t refuseAfterFrames;
  } cases[] = {
      {"--speed slow", 100000},
      {"--speed fast-stepped", 100000},
      {"--speed no-sweep", 100000},
      // Inside the second of silence after the first 220500-frame plan.
      {"--speed slow-loop --duration 5 --steps 10", 250000},
  };
  for (const auto& [line, refuseAfterFrames] : cases) {
    StartedRun r(line);
    r.Start(44100 * 20);
    CollectingSink sink;
    sink.refuseBeyondValues = 2 * refuseAfterFrames;
    EXPECT_FALSE(r.run->Play(sink)) << line;
    EXPECT_LE(r.run->framesWritten() * 2, sink.refuseBeyondValues) << line;
    EXPECT_GT(r.run->framesWritten(), 0) << line;
    EXPECT_EQ(r.run->framesWritten() * 2, static_cast<int64_t>(sink.samples.size())) << line;
    EXPECT_FALSE(r.g.run.running) << line;
  }
}

// The start's checks are the run's own: frequencies refused in the mode, the plan warnings
// once, the plan raised for steps over 1.3 s.
TEST(OfflinePlay, StartMakesTheRunsChecks) {
  {
    StartedRun r("--speed slow --f1 0");
    output::OfflineRun run(r.g, r.settings, &r.bars);
    EXPECT_FALSE(run.Start(44100));
    EXPECT_EQ(run.refusal(), "F1 must be at least 1 Hz");
    EXPECT_EQ(cli::StartProblemUsage(run.refusal(), r.settings),
              "--f1: F1 must be at least 1 Hz (\"0\")");
  }
  {
    StartedRun r("--speed slow-loop --duration 1 --steps 180");
    r.Start(int64_t{44100} * 30);
    ASSERT_EQ(r.run->warnings().size(), 1u);
    EXPECT_EQ(r.run->warnings()[0].caption, "Sweep too short or too many steps");
    CollectingSink sink;
    EXPECT_TRUE(r.run->Play(sink));
    EXPECT_GE(r.run->restarts(), 4);
    EXPECT_EQ(r.run->warnings().size(), 1u);  // the restarts do not warn again
  }
  {
    StartedRun r("--speed slow --duration 3600");
    r.Start(100);
    EXPECT_EQ(r.g.selection.stepCount, 2769);
    EXPECT_EQ(r.g.selection.stepMillis, 1300);
  }
}

}  // namespace
}  // namespace tessimar
