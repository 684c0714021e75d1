/*
 * Renders a run offline by standing in for the sound device. Looped modes write one prepared block
 * over and over; stepped modes pass two headers through a local queue, where each header taken off
 * the front is counted, written and refilled. All output goes through Put, which keeps the shared
 * frame count written_ that ends both loops. Since written_ is not reset, maxFrames is a total for
 * the object's lifetime, not for one Render call.
 */
#include "synth/PlaybackRenderer.h"

#include <algorithm>
#include <array>
#include <deque>

#include "synth/BufferSubmitter.h"
#include "synth/Generator.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/StepRefill.h"

namespace tessimar {
namespace {

// The device's queue: headers play in the order submitted, each handed back once.
class QueueSubmitter final : public BufferSubmitter {
 public:
  // Only the address is kept, so a header must outlive its place in the queue; here both belong to
  // the generator.
  void Submit(WaveHeader& header) override { queue_.push_back(&header); }
  bool empty() const { return queue_.empty(); }
  // Needs a non-empty queue; RenderStepped tests empty() in its loop condition first.
  WaveHeader& Front() const { return *queue_.front(); }
  void Pop() { queue_.pop_front(); }
  void Clear() { queue_.clear(); }

 private:
  std::deque<WaveHeader*> queue_;
};

}  // namespace

PlaybackRenderer::PlaybackRenderer(Generator& g, const PlaybackSettings& settings,
                                   ManualTuning* manual)
    : g_(g),
      settings_(settings),
      manual_(manual),
      clock_(settings.phaseStepping, settings.phaseStepDegrees, settings.phaseStepPeriodSeconds) {}

int64_t PlaybackRenderer::FramesFor(int64_t maxFrames) const {
  if (g_.speedMode == kSlow) {
    // A negative step count counts as 0, and the product is 64-bit. For example, 450 steps of 100
    // ms are 450 x 4410 = 1984500 frames, 45 s.
    const int64_t plan = int64_t{std::max(g_.stepCount, 0)} * (StepBytes(g_.stepMillis) / 4);
    return std::min(plan, maxFrames);
  }
  return maxFrames;
}

bool PlaybackRenderer::Put(const int16_t* values, int64_t frames, int64_t maxFrames,
                           SampleSink& sink) {
  // Cuts the block to what is still wanted: with 57330 frames offered and 1000 left, n is 1000.
  // Only accepted frames are counted, so a refused write leaves written_ at the last good total.
  const int64_t n = std::min(frames, maxFrames - written_);
  if (n <= 0) return true;
  if (!sink.WriteSamples(values, static_cast<std::size_t>(n) * 2)) return false;
  written_ += n;
  return true;
}

bool PlaybackRenderer::Render(int64_t maxFrames, SampleSink& sink) {
  if (IsLoopedMode(g_.speedMode)) return RenderLooped(maxFrames, sink);
  if (IsSteppedMode(g_.speedMode)) return RenderStepped(maxFrames, sink);
  return true;  // an unknown code plays nothing
}

bool PlaybackRenderer::RenderLooped(int64_t maxFrames, SampleSink& sink) {
  const int32_t frames = PrepareSignal(g_, nullptr, manual_);
  // An empty block would never advance written_, and the loop below would not end.
  if (frames <= 0) return true;
  while (written_ < maxFrames) {
    if (!Put(g_.buffer1.get(), frames, maxFrames, sink)) return false;
  }
  return true;
}

void PlaybackRenderer::StartRun() {
  g_.header1.data = g_.buffer1.get();
  g_.header2.data = g_.buffer2.get();
  g_.header1.flags = g_.header2.flags = 0;
  g_.header1.loops = g_.header2.loops = 1;
  PrepareSignal(g_, nullptr, manual_);
  g_.stepIndex = 0;
  g_.buffersDone = 0;
  g_.sweepDone = false;
  g_.stopping = false;
}

bool PlaybackRenderer::RenderStepped(int64_t maxFrames, SampleSink& sink) {
  static const std::array<int16_t, 2 * 4410> kSilence{};  // 100 ms
  QueueSubmitter queue;
  StartRun();
  RefillStepBuffer(g_, g_.header1, queue);
  RefillStepBuffer(g_, g_.header2, queue);
  while (written_ < maxFrames && !queue.empty()) {
    WaveHeader& done = queue.Front();
    // done refers to the header itself, not to the queue's slot, so it stays valid after Pop and
    // can be submitted again at the back.
    queue.Pop();
    ++g_.buffersDone;
    const int64_t frames = done.bufferLength / 4;
    clock_.Played(frames, g_);
    if (!Put(done.data, frames, maxFrames, sink)) return false;
    // Leaves before the refill, so the generator does not move on once the request is full.
    if (written_ >= maxFrames) break;
    if (g_.buffersDone < g_.stepIndex) {
      RefillStepBuffer(g_, done, queue);
      continue;
    }
    // The run has ended: every submitted buffer has played.
    if (g_.speedMode != kSlowLoop) break;
    // The pause goes straight to Put in ten blocks of 4410 frames, the last one cut short if
    // maxFrames comes first.
    for (int64_t pause = kSampleRate; pause > 0 && written_ < maxFrames;) {
      const int64_t n = std::min<int64_t>(pause, kSilence.size() / 2);
      if (!Put(kSilence.data(), n, maxFrames, sink)) return false;
      pause -= n;
    }
    if (written_ >= maxFrames) break;
    // The loop timer's start: no warnings this time (the first start set the flag), the
    // frequency texts parse as before, so only the plan check and the phases are redone.
    const SlowPlan plan = CheckSlowPlan(g_.stepCount, settings_.durationSeconds, true);
    g_.stepCount = plan.stepCount;
    g_.stepMillis = plan.stepMillis;
    SetStartPhases(g_, g_.channelMode);
    queue.Clear();
    StartRun();
    ++restarts_;
    RefillStepBuffer(g_, g_.header1, queue);
    RefillStepBuffer(g_, g_.header2, queue);
  }
  return true;
}

}  // namespace tessimar
