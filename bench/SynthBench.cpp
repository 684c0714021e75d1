// CPU cost of the synthesis the output run and the export depend on: one looped block per
// start, one step refill per returned buffer, and the longest Save As plan written to disk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "WideSweep.h"
#include "synth/BandLimitedTable.h"
#include "synth/BufferSubmitter.h"
#include "synth/Generator.h"
#include "synth/Noise.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/StepRefill.h"
#include "wavfile/WavExport.h"

namespace tessimar {
namespace {

void WideSweep(Generator& g, uint8_t code) {
  testing::SetUpWideSweep(g, code);
  g.selection.trigger = true;
  SetStartPhases(g, 0);
}

// One looped block, as the device-open handler makes it (tables already built).
void BM_PrepareSignal(benchmark::State& state) {
  const auto code = static_cast<uint8_t>(state.range(0));
  Generator g;
  WideSweep(g, code);
  SeedProgramNoise(1);
  PrepareSignal(g, nullptr);  // builds the tables once, as the first start does
  for (auto _ : state) {
    benchmark::DoNotOptimize(PrepareSignal(g, nullptr));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrepareSignal)
    ->ArgName("code")
    ->Arg(kFastStepped)
    ->Arg(kFastSmooth)
    ->Arg(kWhiteNoise)
    ->Arg(kPinkNoise)
    ->Arg(kImpulse)
    ->Arg(kSmpte)
    ->Arg(kMultitone)
    ->Arg(kToneBursts)
    ->Unit(benchmark::kMicrosecond);

// A fast sweep of a band-limited waveform (2 triangle, 3 sawtooth): the table follows each of
// the 1000 steps from 20 Hz (1102 partials) to 20 kHz, starting from tables made for the last
// pass's end, as every restart after the first does.
void BM_PrepareBandLimitedSweep(benchmark::State& state) {
  Generator g;
  WideSweep(g, kFastSmooth);
  g.selection.waveform = static_cast<int32_t>(state.range(0));
  PrepareSignal(g, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PrepareSignal(g, nullptr));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PrepareBandLimitedSweep)
    ->ArgName("waveform")
    ->Arg(kTriangleItem)
    ->Arg(kSawtoothItem)
    ->Unit(benchmark::kMillisecond);

// The worst single table: a sawtooth for 10 Hz made from nothing (2205 partials), as the first
// step of a sweep from 10 Hz or a jump there makes it.
void BM_BandLimitedTableFromNothing(benchmark::State& state) {
  BandLimitedTable table;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.For(kSawtoothItem, 1.0L, 10.0L));
    benchmark::DoNotOptimize(table.For(kSawtoothItem, 1.0L, 30000.0L));  // back to none
  }
}
BENCHMARK(BM_BandLimitedTableFromNothing)->Unit(benchmark::kMillisecond);

class DiscardSubmitter final : public BufferSubmitter {
 public:
  void Submit(WaveHeader& header) override { benchmark::DoNotOptimize(header.data); }
};

// One refill of a step buffer of the given length; the counter "realtime" is how many times
// faster than the step plays.
void BM_RefillStepBuffer(benchmark::State& state) {
  const auto millis = static_cast<int32_t>(state.range(0));
  Generator g;
  WideSweep(g, kNoSweep);
  g.selection.f1 = 1000;
  g.selection.stepMillis = millis;
  PrepareSignal(g, nullptr);
  DiscardSubmitter submitter;
  for (auto _ : state) {
    RefillStepBuffer(g, g.header1, submitter);
    benchmark::ClobberMemory();
  }
  const double stepSeconds = static_cast<double>(StepBytes(millis) / 4) / kSampleRate;
  state.counters["realtime"] = benchmark::Counter(
      stepSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefillStepBuffer)->ArgName("ms")->Arg(250)->Arg(1300)->Unit(benchmark::kMicrosecond);

// Refills of a slow sawtooth sweep, 20 Hz to 20 kHz in 180 steps of 250 ms, started again
// when it ends: each step moves the band-limited table on by the partials that crossed
// 22050 Hz. "realtime" as above.
void BM_RefillBandLimitedSweep(benchmark::State& state) {
  Generator g;
  WideSweep(g, kSlow);
  g.selection.waveform = kSawtoothItem;
  g.selection.stepCount = 180;
  g.selection.stepMillis = 250;
  PrepareSignal(g, nullptr);
  DiscardSubmitter submitter;
  for (auto _ : state) {
    if (g.run.sweepDone) {
      state.PauseTiming();
      g.run.stepIndex = 0;
      g.run.sweepDone = false;
      PrepareSignal(g, nullptr);
      state.ResumeTiming();
    }
    RefillStepBuffer(g, g.header1, submitter);
    benchmark::ClobberMemory();
  }
  const double stepSeconds = static_cast<double>(StepBytes(250) / 4) / kSampleRate;
  state.counters["realtime"] = benchmark::Counter(
      stepSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefillBandLimitedSweep)->Unit(benchmark::kMicrosecond);

// Save As of the longest plan: 3600 s as 2769 steps of 1300 ms, 634987080 data bytes, written,
// synced and renamed into TESSIMAR_BENCH_DIR (default: the working folder).
void BM_ExportLongestPlan(benchmark::State& state) {
  const char* dir = std::getenv("TESSIMAR_BENCH_DIR");
  const std::filesystem::path target =
      std::filesystem::path(dir && *dir ? dir : ".") / "bench-longest.wav";
  Generator g;
  WideSweep(g, kSlow);
  const SlowPlan plan = CheckSlowPlan(180, 3600, true);
  g.selection.stepCount = plan.stepCount;
  g.selection.stepMillis = plan.stepMillis;
  int64_t bytes = 0;
  for (auto _ : state) {
    SetStartPhases(g, 0);
    const wavfile::ExportResult r = wavfile::ExportWave(g, target, nullptr, nullptr);
    if (!r.ok()) {
      state.SkipWithError(r.message.c_str());
      break;
    }
    bytes = r.dataBytes;
  }
  std::filesystem::remove(target);
  state.counters["data_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_ExportLongestPlan)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
}  // namespace tessimar

BENCHMARK_MAIN();
