// Offline playing against slow, obvious references: the exported block or plan, hand-placed
// marker gaps, phase steps placed by the queue rule, and the loop restart.
#include "synth/PlaybackRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandOptions.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/Oscillator.h"
#include "synth/SampleFormat.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"

namespace tessimar {
namespace {

class CollectingSink final : public SampleSink {
 public:
  bool WriteSamples(const int16_t* values, std::size_t count) override {
    if (refuseAfterValues >= 0 && static_cast<int64_t>(samples.size() + count) > refuseAfterValues) {
      return false;
    }
    samples.insert(samples.end(), values, values + count);
    return true;
  }
  std::vector<int16_t> samples;
  int64_t refuseAfterValues = -1;
};

// A generator started the way `tessimar export` starts it.
struct StartedRun {
  explicit StartedRun(const std::string& line) {
    EXPECT_EQ(cli::ParseCommandLine(line, options), "");
    cli::SetUpGenerator(options, g, bars);
    EXPECT_EQ(cli::ApplyStart(options, g).problem, "");
    settings.durationSeconds = options.durationSeconds;
    settings.phaseStepping = options.phaseStepping;
    settings.phaseStepDegrees = options.phaseStep;
    settings.phaseStepPeriodSeconds = options.phasePeriod;
  }
  // Renders frames frames of playing; the renderer stays for inspection.
  std::vector<int16_t> Play(int64_t frames) {
    renderer = std::make_unique<PlaybackRenderer>(g, settings, &bars);
    CollectingSink sink;
    EXPECT_TRUE(renderer->Render(frames, sink));
    EXPECT_EQ(renderer->framesWritten() * 2, static_cast<int64_t>(sink.samples.size()));
    return sink.samples;
  }
  cli::CommandOptions options;
  Generator g;
  ManualBars bars;
  PlaybackSettings settings;
  std::unique_ptr<PlaybackRenderer> renderer;
};

// What one Save As pass writes for the same command line.
std::vector<int16_t> SaveAsPass(const std::string& line) {
  StartedRun r(line);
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
TEST(PlaybackRenderer, LoopedModesRepeatTheBlock) {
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
TEST(PlaybackRenderer, SlowSweepPlaysTheExportedPlan) {
  for (const char* line : {"--speed slow", "--speed slow --sweep linear --range wide",
                           "--speed slow --duration 5 --channels 90",
                           "--speed slow --duration 10 --steps 7 --waveform square"}) {
    const std::vector<int16_t> plan = SaveAsPass(line);
    StartedRun r(line);
    const int64_t planFrames = static_cast<int64_t>(plan.size() / 2);
    {
      PlaybackRenderer probe(r.g, r.settings, &r.bars);
      EXPECT_EQ(probe.FramesFor(int64_t{1} << 40), planFrames) << line;
      EXPECT_EQ(probe.FramesFor(100), 100) << line;
    }
    const std::vector<int16_t> out = r.Play(planFrames + 44100 * 10);
    EXPECT_EQ(out, plan) << line;
    EXPECT_EQ(r.renderer->restarts(), 0);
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
TEST(PlaybackRenderer, MarkerGapsOfAWideSweep) {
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
TEST(PlaybackRenderer, PhaseStepsLandTwoBuffersAfterThePeriod) {
  for (const char* channels : {"in-phase", "90"}) {
    StartedRun r(std::string("--speed no-sweep --f1 1000 --phase-step 90 --phase-period 5 --channels ") +
          channels);
    const std::vector<int16_t> out = r.Play(45 * 11025);
    const std::vector<int16_t> want = SteadyReference(
        r.g, 1000.0L, 45, 11025, {21, 41}, 90, std::string(channels) == "90" ? kQuarterCycle : 0);
    ASSERT_EQ(out.size(), want.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], want[i]) << channels << " value " << i << " (buffer "
                                 << i / (2 * 11025) << ")";
    }
    EXPECT_EQ(r.renderer->clock().playedFrames(), 45 * 11025);
  }
  // Without phase stepping the tone runs on unbroken.
  StartedRun r("--speed no-sweep --f1 1000");
  const std::vector<int16_t> out = r.Play(45 * 11025);
  EXPECT_EQ(out, SteadyReference(r.g, 1000.0L, 45, 11025, {}, 0, 0));
}

// "Slow - loop": the plan, one second of silence, the plan again from its first step with the
// start phases; the pause is not played time for the phase-step clock.
TEST(PlaybackRenderer, SlowLoopRestartsAfterOneSecond) {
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
  EXPECT_EQ(r.renderer->restarts(), 2);

  StartedRun stepped(line + " --phase-step 30 --phase-period 5");
  stepped.Play(2 * planFrames + 44100);
  EXPECT_EQ(stepped.renderer->clock().playedFrames(), 2 * planFrames);
}

// A sink that refuses stops the render at once and says so.
TEST(PlaybackRenderer, RefusingSinkStopsTheRender) {
  for (const char* line : {"--speed slow", "--speed fast-stepped", "--speed no-sweep"}) {
    StartedRun r(line);
    PlaybackRenderer p(r.g, r.settings, &r.bars);
    CollectingSink sink;
    sink.refuseAfterValues = 2 * 100000;
    EXPECT_FALSE(p.Render(44100 * 20, sink)) << line;
    EXPECT_LE(p.framesWritten(), 100000) << line;
    EXPECT_EQ(p.framesWritten() * 2, static_cast<int64_t>(sink.samples.size())) << line;
  }
}

}  // namespace
}  // namespace tessimar
