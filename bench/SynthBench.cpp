// SPDX-License-Identifier: GPL-3.0-or-later
// CPU cost of the synthesis the output run and the export depend on: one looped block per
// start, one step per refilled buffer, the longest Save As plan written to disk, and a plain
// table oscillator written the obvious way, the floor the renderer's steps are held to.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "WideSweep.h"
#include "synth/BandLimitedTable.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/NoiseSource.h"
#include "synth/PreciseOscillator.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/ToneTable.h"
#include "synth/ToneVoice.h"
#include "wavfile/WavExport.h"

namespace tessimar {
namespace {

void WideSweep(Generator& g, SpeedMode code) {
  testing::SetUpWideSweep(g, code);
  g.selection.trigger = true;
  g.run.nudgeDirection = 2;
  SetStartPhases(g);
}

SignalFormat FormatOf(int64_t index) {
  switch (index) {
    case 1: return {192000, SampleEncoding::kF32, OscillatorKind::kTable};
    case 2: return {192000, SampleEncoding::kF32, OscillatorKind::kPrecise};
    case 3: return {96000, SampleEncoding::kS24, OscillatorKind::kPrecise};
    default: return {};
  }
}

// One looped block, as the device-open handler makes it (tables already built): the source
// renders the block when it is made.
void BM_LoopedBlock(benchmark::State& state) {
  const auto code = static_cast<SpeedMode>(state.range(0));
  Generator g;
  WideSweep(g, code);
  SeedProgramNoise(1);
  { const SignalSource first(g, nullptr); }  // builds the tables once, as the first start does
  for (auto _ : state) {
    const SignalSource source(g, nullptr);
    benchmark::DoNotOptimize(source.blockBytes());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoopedBlock)
    ->ArgName("code")
    ->Arg(static_cast<int>(kFastStepped))
    ->Arg(static_cast<int>(kFastSmooth))
    ->Arg(static_cast<int>(kWhiteNoise))
    ->Arg(static_cast<int>(kPinkNoise))
    ->Arg(static_cast<int>(kImpulse))
    ->Arg(static_cast<int>(kSmpte))
    ->Arg(static_cast<int>(kMultitone))
    ->Arg(static_cast<int>(kToneBursts))
    ->Unit(benchmark::kMicrosecond);

// A fast sweep of a band-limited waveform: the table follows each of the 1000 steps from 20 Hz
// (1102 partials) to 20 kHz, starting from tables made for the last pass's end, as every restart
// after the first does.
void BM_BandLimitedSweep(benchmark::State& state) {
  Generator g;
  WideSweep(g, kFastSmooth);
  g.selection.waveform = static_cast<Waveform>(state.range(0));
  { const SignalSource first(g, nullptr); }
  for (auto _ : state) {
    const SignalSource source(g, nullptr);
    benchmark::DoNotOptimize(source.blockBytes());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BandLimitedSweep)
    ->ArgName("waveform")
    ->Arg(static_cast<int>(Waveform::kTriangle))
    ->Arg(static_cast<int>(Waveform::kSawtooth))
    ->Unit(benchmark::kMillisecond);

// The worst single table: a sawtooth for 10 Hz made from nothing (2205 partials), as the first
// step of a sweep from 10 Hz or a jump there makes it.
void BM_BandLimitedTableFromNothing(benchmark::State& state) {
  BandLimitedTable table;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.For(Waveform::kSawtooth, 1.0L, 10.0L));
    benchmark::DoNotOptimize(table.For(Waveform::kSawtooth, 1.0L, 30000.0L));  // back to none
  }
}
BENCHMARK(BM_BandLimitedTableFromNothing)->Unit(benchmark::kMillisecond);

// One step of a steady 1000 Hz tone of the given length, as a refill renders it into a device
// buffer; the counter "realtime" is how many times faster than the step plays. The format
// (second argument): 0 the default, 1 192 kHz float table, 2 192 kHz float precise, 3 96 kHz
// 24-bit precise.
void BM_RefillStepBuffer(benchmark::State& state) {
  const auto millis = static_cast<int32_t>(state.range(0));
  Generator g;
  WideSweep(g, kNoSweep);
  g.selection.format = FormatOf(state.range(1));
  g.selection.f1 = 1000;
  g.selection.stepMillis = millis;
  SignalSource source(g, nullptr);
  std::vector<unsigned char> room(
      static_cast<std::size_t>(source.stepFrames() * source.bytesPerFrame()));
  for (auto _ : state) {
    benchmark::DoNotOptimize(source.Render(source.stepFrames(), room.data(), nullptr));
    benchmark::ClobberMemory();
  }
  const double stepSeconds =
      static_cast<double>(source.stepFrames()) / g.selection.format.sampleRate;
  state.counters["realtime"] = benchmark::Counter(
      stepSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefillStepBuffer)
    ->ArgNames({"ms", "format"})
    ->Args({250, 0})
    ->Args({1300, 0})
    ->Args({1300, 1})
    ->Args({1300, 2})
    ->Args({1300, 3})
    ->Unit(benchmark::kMicrosecond);

// The same 1300 ms step of 1000 Hz written by the plainest table oscillator there is: both
// channels' values read from their 16-bit tables with a 30-bit phase, no renderer around it;
// one channel after the other (interleaved:0, as the renderer's voices do) or both in one loop
// (interleaved:1). BM_RefillStepBuffer/ms:1300/format:0 over the faster of the two is the
// renderer's overhead.
void BM_PlainTableOscillator(benchmark::State& state) {
  const bool interleaved = state.range(0) != 0;
  Generator g;
  WideSweep(g, kNoSweep);
  BuildLeftTable(g);
  BuildRightTable(g);
  const int16_t* left = g.tables16.left.get();
  const int16_t* right = g.tables16.right.get();
  constexpr int32_t kFrames = 57330;
  std::vector<int16_t> out(2 * kFrames);
  const uint32_t increment = 24347887;  // 1000 Hz at 44.1 kHz
  uint32_t leftPhase = 0;
  uint32_t rightPhase = 0;
  for (auto _ : state) {
    int16_t* o = out.data();
    if (interleaved) {
      uint32_t p = leftPhase;
      uint32_t q = rightPhase;
      for (int32_t n = 0; n < kFrames; ++n) {
        o[2 * n] = left[p >> 15];
        o[2 * n + 1] = right[q >> 15];
        p = (p + increment) & 0x3FFFFFFF;
        q = (q + increment) & 0x3FFFFFFF;
      }
      leftPhase = p;
      rightPhase = q;
    } else {
      uint32_t p = leftPhase;
      for (int32_t n = 0; n < kFrames; ++n) {
        o[2 * n] = left[p >> 15];
        p = (p + increment) & 0x3FFFFFFF;
      }
      leftPhase = p;
      p = rightPhase;
      for (int32_t n = 0; n < kFrames; ++n) {
        o[2 * n + 1] = right[p >> 15];
        p = (p + increment) & 0x3FFFFFFF;
      }
      rightPhase = p;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainTableOscillator)
    ->ArgName("interleaved")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// Steps of a slow sawtooth sweep, 20 Hz to 20 kHz in 180 steps of 250 ms, started again when it
// ends: each step moves the band-limited table on by the partials that crossed 22050 Hz.
// "realtime" as above.
void BM_RefillBandLimitedSweep(benchmark::State& state) {
  Generator g;
  WideSweep(g, kSlow);
  g.selection.waveform = Waveform::kSawtooth;
  g.selection.stepCount = 180;
  g.selection.stepMillis = 250;
  auto source = std::make_unique<SignalSource>(g, nullptr);
  std::vector<unsigned char> room(static_cast<std::size_t>(source->stepFrames() * 4));
  for (auto _ : state) {
    if (source->Render(source->stepFrames(), room.data(), nullptr) == 0) {
      state.PauseTiming();
      source = std::make_unique<SignalSource>(g, nullptr);
      state.ResumeTiming();
    }
    benchmark::ClobberMemory();
  }
  const double stepSeconds = static_cast<double>(source->stepFrames()) / 44100.0;
  state.counters["realtime"] = benchmark::Counter(
      stepSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefillBandLimitedSweep)->Unit(benchmark::kMicrosecond);

// The precise oscillator per sample: one channel of a 997 Hz tone at 96 kHz in 24-bit, 4096
// frames a call, as a step's render writes it (every second value of an interleaved buffer).
// sine:0 is the library sine of the phase in double, as the oscillator computed it before
// (std::sin of the phase taken as -pi .. pi), written here the obvious way; sine:1 is the
// oscillator's ToneVoice (PreciseSine.h, a table and a series). The rate is samples per second.
void BM_PreciseOscillator(benchmark::State& state) {
  constexpr int64_t kFrames = 4096;
  constexpr long double kHz = 997.0L;
  Generator g;
  g.selection.format = {96000, SampleEncoding::kS24, OscillatorKind::kPrecise};
  g.selection.leftGain = LevelToGain(20);
  SampleRounder<int32_t> rounder(g.selection.format, kLeftDitherSeed);
  ToneVoice<int32_t> voice;
  voice.PrepareChannel(g, Channel::kLeft, rounder);
  std::vector<int32_t> out(2 * kFrames);
  uint32_t phase30 = 0;
  uint64_t phase64 = 0;
  const bool library = state.range(0) == 0;
  const uint64_t increment = PrecisePhaseIncrement(kHz, 96000);
  const auto gain = static_cast<double>(g.selection.leftGain);
  constexpr auto kScale = static_cast<double>(SampleGrid<int32_t>::kFullScale);
  constexpr double kRadiansPerUnit = 2.0 * std::numbers::pi / 18446744073709551616.0;
  for (auto _ : state) {
    if (library) {
      uint64_t p = phase64;
      for (int64_t n = 0; n < kFrames; ++n) {
        const double sine =
            std::sin(static_cast<double>(static_cast<int64_t>(p)) * kRadiansPerUnit);
        out[static_cast<std::size_t>(2 * n)] = rounder(gain * sine * kScale);
        p += increment;
      }
      phase64 = p;
    } else {
      voice.Render(out.data(), kFrames, kHz, phase30, phase64);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_PreciseOscillator)->ArgName("sine")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Both channels of a 997 Hz precise tone at 96 kHz in 24-bit, in phase at one level, 2048
// frames a call as a step's render makes them into its scratch room: pair:0 renders each
// channel on its own (Render twice), pair:1 both from one sine (ToneVoice::RenderPair). The
// rate is frames per second.
void BM_PrecisePair(benchmark::State& state) {
  constexpr int64_t kFrames = 2048;
  constexpr long double kHz = 997.0L;
  Generator g;
  g.selection.format = {96000, SampleEncoding::kS24, OscillatorKind::kPrecise};
  g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
  SampleRounder<int32_t> leftRounder(g.selection.format, kLeftDitherSeed);
  SampleRounder<int32_t> rightRounder(g.selection.format, kRightDitherSeed);
  ToneVoice<int32_t> left;
  ToneVoice<int32_t> right;
  left.PrepareChannel(g, Channel::kLeft, leftRounder);
  right.PrepareChannel(g, Channel::kRight, rightRounder);
  std::vector<int32_t> out(2 * kFrames);
  uint32_t phase30 = 0;
  uint64_t leftPhase = 0;
  uint64_t rightPhase = 0;
  const bool pair = state.range(0) == 1;
  for (auto _ : state) {
    if (!pair || !ToneVoice<int32_t>::RenderPair(left, right, out.data(), kFrames, kHz, kHz,
                                                 leftPhase, rightPhase)) {
      left.Render(out.data(), kFrames, kHz, phase30, leftPhase);
      right.Render(out.data() + 1, kFrames, kHz, phase30, rightPhase);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
}
BENCHMARK(BM_PrecisePair)->ArgName("pair")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
  SourceOptions onePass;
  onePass.onePass = true;
  for (auto _ : state) {
    SetStartPhases(g);
    SignalSource source(g, nullptr, onePass);
    const wavfile::ExportResult r =
        wavfile::ExportSignal(source, source.endFrame(), target, nullptr);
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
