#include "output/OfflineRun.h"

#include <algorithm>
#include <array>

#include "synth/Captions.h"
#include "synth/FormatRender.h"
#include "synth/Generator.h"
#include "synth/SampleFormat.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"

namespace tessimar::output {

OfflineRun::OfflineRun(Generator& g, const OfflineSettings& settings, ManualTuning* manual)
    : g_(g),
      settings_(settings),
      clock_(settings.phaseStepping, settings.phaseStepDegrees, settings.phaseStepPeriodSeconds,
             g.selection.format.sampleRate),
      run_(g, *this, device_, manual, &clock_) {
  device_.SetSubmitObserver(this);
  // The refills compute each step in the file writer's memory: no copy per step.
  device_.SetWriteAhead(true);
}

OfflineRun::~OfflineRun() = default;

int64_t OfflineRun::framesPlayed() const {
  return closedFrames_ + silence_ + (device_.isOpen() ? device_.framesPlayed() : 0);
}

int64_t OfflineRun::framesWritten() const {
  return framesPlayed() + (device_.isOpen() ? device_.framesAhead() : 0);
}

bool OfflineRun::Start(int64_t totalFrames) {
  total_ = std::max<int64_t>(totalFrames, 0);
  return StartOpen();
}

bool OfflineRun::StartOpen() {
  refusal_.clear();
  openError_.clear();
  run_.SetPlayLimit(total_ - framesPlayed());
  run_.Toggle();
  return run_.running();
}

int64_t OfflineRun::FramesFor() const {
  if (g_.selection.speedMode == kSlow) {
    const int64_t stepFrames = IsDefaultFormat(g_.selection.format)
                                   ? StepBytes(g_.selection.stepMillis) / kBytesPerFrame
                                   : FormatStepFrames(g_.selection);
    const int64_t plan = int64_t{std::max(g_.selection.stepCount, 0)} * stepFrames;
    return std::min(plan, total_);
  }
  return total_;
}

bool OfflineRun::Play(SampleSink& sink) {
  sink_ = &sink;
  device_.SetSink(&sink);
  for (;;) {
    // The offline device plays only when asked (PlayNext), so its reports come to an end.
    while (run_.DispatchReports()) {
    }
    // Played, not only written: the last buffer is handed back (and counted by the clock) too.
    if (failed_ || framesPlayed() >= total_) break;
    if (restartArmed_) {
      // The restart is due: the owner disarms it and toggles, as the window's timer does.
      restartArmed_ = false;
      ++restarts_;
      events_.push_back(
          {.kind = PlayedEvent::Kind::kRestart, .frame = framesWritten(), .count = restarts_});
      if (!StartOpen()) break;
      continue;
    }
    if (!run_.running() && !device_.isOpen()) break;  // ended by itself ("Slow")
    if (!device_.PlayNext()) break;                   // nothing left that could play
  }
  run_.StopOutput();
  device_.SetSink(nullptr);
  sink_ = nullptr;
  return !failed_;
}

void OfflineRun::RunStarted() { seenPendingPhase_ = g_.run.pendingPhaseStep; }

// Called after the phase-step clock has counted a handed-back buffer and before that buffer is
// refilled: a step the clock has just asked for shows here.
void OfflineRun::NowPlaying(std::string_view, bool) { seenPendingPhase_ = g_.run.pendingPhaseStep; }

// Right after the refill that queued a marker gap: the step just noted is that gap.
void OfflineRun::MarkerPassed(std::string_view text) {
  if (text == kMarkerIdleCaption) return;
  if (!events_.empty() && events_.back().kind == PlayedEvent::Kind::kStep) {
    events_.back().kind = PlayedEvent::Kind::kMarkerGap;
  }
}

void OfflineRun::Submitted(const WaveHeader& header, int64_t startFrame) {
  const int64_t frame = closedFrames_ + silence_ + startFrame;
  if (IsLoopedMode(g_.selection.speedMode)) {
    events_.push_back({.kind = PlayedEvent::Kind::kBlock,
                       .frame = frame,
                       .blockFrames = header.bufferLength / BytesPerFrame(g_.selection.format)});
    return;
  }
  // A tone refill applies a pending phase step and clears it; a marker gap leaves it pending.
  if (seenPendingPhase_ != 0 && g_.run.pendingPhaseStep == 0) {
    events_.push_back(
        {.kind = PlayedEvent::Kind::kPhaseStep, .frame = frame, .degrees = seenPendingPhase_});
  }
  seenPendingPhase_ = g_.run.pendingPhaseStep;
  if (IsSlowMode(g_.selection.speedMode)) {
    events_.push_back(
        {.kind = PlayedEvent::Kind::kStep, .frame = frame, .hz = g_.run.lastIssuedFrequency});
  }
}

void OfflineRun::RunStopped() { closedFrames_ += device_.framesPlayed(); }

void OfflineRun::PlanWarning(std::string_view caption, std::string_view text) {
  warnings_.push_back({std::string(caption), std::string(text)});
}

void OfflineRun::ArmRestart(bool armed) {
  if (!armed) {
    restartArmed_ = false;
    return;
  }
  if (restartArmed_) return;
  restartArmed_ = true;
  // The second the device stays closed before the restart: silence, up to the frames asked for.
  const int64_t second = g_.selection.format.sampleRate;
  if (!WriteSilence(std::min<int64_t>(second, total_ - framesWritten()))) failed_ = true;
}

bool OfflineRun::WriteSilence(int64_t frames) {
  // 100 ms at 44.1 kHz 16-bit; all-zero bytes are silence in every encoding (0 and 0.0), and
  // the device is closed: nothing is dithered.
  static constexpr std::array<int16_t, 2 * 4410> kSilence{};
  const bool encoded = g_.selection.format.encoding != SampleEncoding::kS16;
  const int64_t bytesPerFrame = BytesPerFrame(g_.selection.format);
  const int64_t room = static_cast<int64_t>(sizeof(kSilence)) / bytesPerFrame;
  while (frames > 0) {
    if (sink_ == nullptr) return false;
    const int64_t n = std::min<int64_t>(frames, room);
    const bool written =
        encoded ? sink_->WriteEncoded(reinterpret_cast<const unsigned char*>(kSilence.data()),
                                      static_cast<std::size_t>(n * bytesPerFrame))
                : sink_->WriteSamples(kSilence.data(), static_cast<std::size_t>(n) * kChannels);
    if (!written) return false;
    silence_ += n;
    frames -= n;
  }
  return true;
}

}  // namespace tessimar::output
