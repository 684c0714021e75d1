// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements of the sound output on a private PulseAudio null sink, printed, not checked:
//   - CPU time of this process while "Fast (smooth)" loops for 10 s (from 1 s after the start);
//   - time from StartOutput to the first sample at the sink's monitor, against the latency
//     PortAudio reports for the stream.
// Run: audio_output_measure (starts and stops its own server).
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "PulseSink.h"
#include "RecordingOwner.h"
#include "TestProcess.h"
#include "output/OutputRun.h"
#include "synth/ChannelMode.h"
#include "synth/Generator.h"
#include "synth/Level.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace {

using namespace tessimar;
using namespace tessimar::audio;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

int64_t FileFrames(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size / 4 : 0;
}

void MeasureCpu() {
  Generator g;
  g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
  g.selection.speedMode = kFastSmooth;
  test::RecordingOwner owner;
  output::OutputRun run(g, owner, owner.device);
  run.StartOutput();
  owner.PumpUntil(
      run, [] { return false; }, 1000);
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  // The owner's side as the window has it: idle until a report comes (none does in a loop).
  while (Clock::now() - t0 < std::chrono::seconds(10)) {
    if (!run.DispatchReports()) owner.WaitForReports(500);
  }
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  run.StopOutput();
  std::printf("cpu: Fast (smooth) looping %.2f s: %.3f s CPU = %.3f %% of a core, %lld underruns\n",
              wall, cpu, 100.0 * cpu / wall, static_cast<long long>(run.underruns()));
}

void MeasureLatency(const test::PulseSink& sink, SpeedMode mode, const char* name) {
  const std::string rec = sink.folder() + "/latency.raw";
  test::Child parec = sink.Record(rec);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Generator g;
  g.selection.leftGain = g.selection.rightGain = LevelToGain(20);
  g.selection.speedMode = mode;
  g.selection.declick = false;
  test::RecordingOwner owner;
  // 90 degrees: the right channel's first sample is not zero.
  g.selection.channelMode = ChannelMode::k90;
  output::OutputRun run(g, owner, owner.device);
  const int64_t atStart = FileFrames(rec);
  run.StartOutput();
  owner.PumpUntil(
      run, [] { return false; }, 1000);
  const double reported = run.outputLatencySeconds();
  run.StopOutput();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  parec.Stop();
  const std::vector<uint8_t> raw = test::ReadBytes(rec);
  int64_t first = -1;
  for (std::size_t k = 0; k + 4 <= raw.size(); k += 4) {
    if (raw[k] | raw[k + 1] | raw[k + 2] | raw[k + 3]) {
      first = static_cast<int64_t>(k / 4);
      break;
    }
  }
  // Silence the signal itself starts with (the silent steps ahead of a fast sweep): the block
  // of a source made as the run made its own, at the start phases.
  int64_t lead = 0;
  if (IsLoopedMode(mode)) {
    Generator same;
    CopySelection(g, same);
    SetStartPhases(same);
    const SignalSource source(same, nullptr);
    const unsigned char* block = source.blockBytes();
    const int32_t frameBytes = source.bytesPerFrame();
    auto silent = [&](int64_t frame) {
      for (int32_t b = 0; b < frameBytes; ++b) {
        if (block[frame * frameBytes + b] != 0) return false;
      }
      return true;
    };
    while (lead < source.blockFrames() && silent(lead)) ++lead;
  }
  first -= lead;
  // The recording's file lags the monitor by parec's own buffering (about 10 ms), which makes
  // the figure an upper bound.
  std::printf("latency: %-14s start to first sample at the monitor %.1f ms; reported %.1f ms\n",
              name, 1000.0 * static_cast<double>(first - atStart) / 44100.0, 1000.0 * reported);
}

}  // namespace

int main() {
  test::PulseSink sink(PULSE_SINK_SCRIPT);
  for (int i = 0; i < 3; ++i) {
    MeasureLatency(sink, kNoSweep, "No sweep");
    MeasureLatency(sink, kFastStepped, "Fast (stepped)");
  }
  MeasureCpu();
  return 0;
}
