// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/SignalSource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "synth/BlockRender.h"
#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/Noise.h"
#include "synth/Oscillator.h"
#include "synth/Pack24.h"
#include "synth/RmsLevel.h"
#include "synth/SettingsDefaults.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/SteppedSignal.h"
#include "synth/SweepSteps.h"
#include "synth/ToneTable.h"
#include "synth/ToneVoice.h"

namespace tessimar {

// What the source does, whatever its sample type; EngineOf<T> does it on T's grid.
struct SignalSource::Engine {
  virtual ~Engine() = default;
  virtual int64_t Render(int64_t frames, unsigned char* out, SignalEventSink* events) = 0;

  SignalFormat format;
  int32_t bytesPerFrame = 4;
  bool looped = false;
  int64_t blockFrames = 0;
  // The looped block, encoded (the generator's room); nullptr for a pass made as it is pulled.
  const unsigned char* blockBytes = nullptr;
  bool streamed = false;  // a looped pass made as it is pulled, not held
  int64_t stepFrames = 0;
  int64_t endFrame = 0;
  int64_t frame = 0;  // frames rendered so far, pauses included
  int32_t restarts = 0;
};

namespace {

void Note(SignalEventSink* events, const SignalEvent& e) {
  if (events != nullptr) events->Note(e);
}

// Samples of T as the encoding's bytes: a copy, or packed for 24-bit.
template <class T>
void Encode(const T* values, std::size_t count, unsigned char* out) {
  if constexpr (SampleGrid<T>::kEncoding == SampleEncoding::kS24) {
    Pack24(values, count, out);
  } else {
    std::memcpy(out, values, count * sizeof(T));
  }
}

template <class T>
std::vector<T>& RoomOf(Generator::BlockRoom& room);
template <>
std::vector<int16_t>& RoomOf(Generator::BlockRoom& room) {
  return room.s16;
}
template <>
std::vector<int32_t>& RoomOf(Generator::BlockRoom& room) {
  return room.s24;
}
template <>
std::vector<float>& RoomOf(Generator::BlockRoom& room) {
  return room.f32;
}

// Frames made at a time where out cannot take T's samples as they are (24-bit, or out not
// aligned for T): small enough to stay in the cache, large enough that the loop costs nothing.
constexpr int64_t kScratchFrames = 2048;

// The longest pass of a row that renders parts that is still rendered once and held: 2^22
// frames (95 s at 44.1 kHz, 22 s at 192 kHz; 32 MB in float). A longer one is made piece by
// piece as it is pulled, so memory stays bounded whatever the sweep's length and rate.
constexpr int64_t kHeldPassFrames = int64_t{1} << 22;

template <class T>
class EngineOf final : public SignalSource::Engine {
 public:
  EngineOf(Generator& g, ManualTuning* manual, const SourceOptions& options)
      : g_(g),
        options_(options),
        speed_(FindSpeed(g.selection.speedMode)),
        leftRounder_(g.selection.format, kLeftDitherSeed),
        rightRounder_(g.selection.format, kRightDitherSeed) {
    const Selection& s = g.selection;
    format = s.format;
    bytesPerFrame = BytesPerFrame(s.format);
    // The tables as every start makes them, whatever is played from them (a channel's used gain
    // tells the level timer what the playing signal was made with).
    BuildLeftTable(g);
    BuildRightTable(g);
    left_.PrepareChannel(g, Channel::kLeft, leftRounder_);
    right_.PrepareChannel(g, Channel::kRight, rightRounder_);
    trigger_.PrepareTrigger(g, rightRounder_);
    std::vector<long double>().swap(g.run.stepPlan);
    if (speed_ == nullptr) return;  // a code no row has plays nothing
    if (speed_->kind == SpeedKind::kLooped) {
      PrepareBlock();
    } else {
      PrepareSteps(manual);
    }
  }

  int64_t Render(int64_t frames, unsigned char* out, SignalEventSink* events) override {
    if (frames <= 0 || speed_ == nullptr) return 0;
    return looped ? RenderBlock(frames, out, events) : RenderSteps(frames, out, events);
  }

 private:
  // --- Looped speeds ---

  void PrepareBlock() {
    looped = true;
    const int32_t rate = format.sampleRate;
    // A row without a renderer has nothing to play: an empty block, which no one plays or
    // writes (the output run and the exports refuse it).
    blockFrames = speed_->render != nullptr && speed_->passFrames != nullptr
                      ? std::max<int64_t>(speed_->passFrames(g_.selection, rate), 0)
                      : 0;
    streamed = speed_->rendersParts && blockFrames > kHeldPassFrames;
    std::vector<T>& block = RoomOf<T>(g_.blockRoom);
    // Every renderer writes every frame of its block: the room is grown, never cleared.
    if (!streamed && block.size() < static_cast<std::size_t>(2 * blockFrames)) {
      block.resize(static_cast<std::size_t>(2 * blockFrames));
    }
    BlockRender<T> r = RenderOf(block.data(), blockFrames, 0, &cues_);
    if (streamed) {
      PrepareStreamedPass(r);
      return;
    }
    if (blockFrames > 0) speed_->render(BlockJob{&r});
    if constexpr (SampleGrid<T>::kEncoding == SampleEncoding::kS24) {
      std::vector<unsigned char>& packed = g_.blockRoom.packed24;
      if (packed.size() < static_cast<std::size_t>(blockFrames * bytesPerFrame)) {
        packed.resize(static_cast<std::size_t>(blockFrames * bytesPerFrame));
      }
      Pack24(block.data(), static_cast<std::size_t>(2 * blockFrames), packed.data());
      blockBytes = packed.data();
    } else {
      blockBytes = reinterpret_cast<const unsigned char*>(block.data());
    }
    endFrame = options_.onePass ? blockFrames : -1;
  }

  // The renderer's view of this source: count frames of the pass from frame from into out, the
  // pass's cues into cues when it is given.
  BlockRender<T> RenderOf(T* out, int64_t count, int64_t from, std::vector<SignalEvent>* cues) {
    return BlockRender<T>{.g = g_,
                          .rate = format.sampleRate,
                          .out = out,
                          .frames = count,
                          .from = from,
                          .left = left_,
                          .right = right_,
                          .trigger = trigger_,
                          .leftRounder = leftRounder_,
                          .rightRounder = rightRounder_,
                          .noise = g_.noise != nullptr ? *g_.noise : ProgramNoise(),
                          .cues = cues};
  }

  // A pass too long to hold: its cues now, its frames as they are pulled (RenderPassPart).
  // Each pass starts from the rounders' state at the start, so every pass gets the same dither,
  // as every repeat of a held block does. It plays in buffers of stepFrames (50 ms).
  void PrepareStreamedPass(BlockRender<T>& r) {
    scratch_.assign(static_cast<std::size_t>(2 * kScratchFrames), T{0});
    r.out = scratch_.data();
    r.frames = 0;  // the cues alone
    speed_->render(BlockJob{&r});
    leftStart_.emplace(leftRounder_);
    rightStart_.emplace(rightRounder_);
    passGains_ = {g_.selection.leftGain, g_.selection.rightGain};
    stepFrames = std::max<int64_t>(format.sampleRate / 20, 1);
    endFrame = options_.onePass ? blockFrames : -1;
  }

  // Frames from..from+count of a streamed pass into out (count frames of T's samples).
  void RenderPassPart(T* out, int64_t from, int64_t count) {
    BlockRender<T> r = RenderOf(out, count, from, nullptr);
    // Made with the gains the source was prepared with (an RMS level's peak gains), which the
    // selection holds no longer once the source is made (SignalSource's constructor).
    Selection& s = g_.selection;
    const long double left = std::exchange(s.leftGain, passGains_[0]);
    const long double right = std::exchange(s.rightGain, passGains_[1]);
    speed_->render(BlockJob{&r});
    s.leftGain = left;
    s.rightGain = right;
  }

  int64_t RenderBlock(int64_t frames, unsigned char* out, SignalEventSink* events) {
    if (blockFrames == 0 || (options_.onePass && passes_ > 0 && position_ == 0)) return 0;
    if (position_ == 0) {
      ++passes_;
      Note(events, {.kind = SignalEvent::Kind::kBlock,
                    .frame = frame,
                    .count = passes_,
                    .length = blockFrames});
      if (streamed) {
        leftRounder_ = *leftStart_;
        rightRounder_ = *rightStart_;
      }
    }
    const int64_t n = std::min(frames, blockFrames - position_);
    for (const SignalEvent& cue : cues_) {
      if (cue.frame >= position_ && cue.frame < position_ + n) {
        SignalEvent e = cue;
        e.frame = frame + (cue.frame - position_);
        Note(events, e);
      }
    }
    if (!streamed) {
      std::memcpy(out, blockBytes + position_ * bytesPerFrame,
                  static_cast<std::size_t>(n * bytesPerFrame));
    } else if (SampleGrid<T>::kEncoding != SampleEncoding::kS24 &&
               reinterpret_cast<uintptr_t>(out) % alignof(T) == 0) {
      RenderPassPart(reinterpret_cast<T*>(out), position_, n);
    } else {
      for (int64_t done = 0; done < n; done += kScratchFrames) {
        const int64_t piece = std::min(kScratchFrames, n - done);
        RenderPassPart(scratch_.data(), position_ + done, piece);
        Encode(scratch_.data(), static_cast<std::size_t>(2 * piece), out + done * bytesPerFrame);
      }
    }
    position_ += n;
    if (position_ == blockFrames) position_ = 0;
    frame += n;
    return n;
  }

  // --- Stepped speeds ---

  void PrepareSteps(ManualTuning* manual) {
    const Selection& s = g_.selection;
    RunState& run = g_.run;
    const SweepSteps sweep = SweepStepsOf(s, s.stepCount);
    run.stepRatio = sweep.ratio;
    run.inverseStepRatio = sweep.inverseRatio;
    run.stepIncrement = sweep.increment;
    run.leftFrequency = run.rightFrequency = StartHertz(s);
    if (speed_->manualBars && manual != nullptr) manual->ApplyManualFrequencies(g_);
    if (speed_->kind == SpeedKind::kPlanned) {
      run.stepPlan = PlanFrequencies(s);
      run.leftFrequency = run.rightFrequency = run.stepPlan.front();
    }
    run.shownMarker = run.currentMarker = MarkerIndex(run.leftFrequency);
    run.stepIndex = 0;
    run.sweepDone = false;
    stepFrames = StepFramesAt(s, format.sampleRate);
    scratch_.assign(static_cast<std::size_t>(2 * kScratchFrames), T{0});
    const bool planned = speed_->kind == SpeedKind::kPlanned;
    const bool loopsInStream =
        planned && speed_->restartsAfterEnd && options_.pauseInStream && !options_.onePass;
    endFrame = options_.onePass            ? (planned ? PlanFrames(s, format.sampleRate) : 0)
               : planned && !loopsInStream ? PlanFrames(s, format.sampleRate)
                                           : -1;
    const PhaseStepping& p = options_.phaseStepping;
    clock_ = p.enabled && !options_.onePass;
    clockDegrees_ = std::clamp(p.degrees, defaults::kMinPhaseStep, defaults::kMaxPhaseStep);
    clockPeriod_ = int64_t{std::clamp(p.periodSeconds, defaults::kMinPhaseStepPeriod,
                                      defaults::kMaxPhaseStepPeriod)} *
                   format.sampleRate;
    clockNext_ = clockPeriod_;
  }

  bool planned() const { return speed_->kind == SpeedKind::kPlanned; }

  // The phase-step clock counts one more step of this pass.
  void CountStep() {
    ++counted_;
    if (!clock_) return;
    clockPlayed_ += stepFrames;
    if (clockPlayed_ < clockNext_) return;
    // Several ticks inside one step leave one step pending, as repeated timer ticks would.
    g_.run.pendingPhaseStep = clockDegrees_;
    clockNext_ += ((clockPlayed_ - clockNext_) / clockPeriod_ + 1) * clockPeriod_;
  }

  // What the step about to be made is, and what begins with it. false: the signal has ended, or
  // its pause begins.
  bool BeginStep(SignalEventSink* events) {
    RunState& run = g_.run;
    if (!planned() && options_.onePass) {
      ended_ = true;  // a steady tone has no pass: its one pass is empty
      return false;
    }
    if (planned() && run.sweepDone) {
      if (endFrame >= 0) {
        ended_ = true;
        return false;
      }
      // The steps still in flight at the plan's end have been heard before the pause.
      while (counted_ < run.stepIndex) CountStep();
      pauseLeft_ = format.sampleRate;
      return false;
    }
    while (counted_ <= run.stepIndex - 2) CountStep();
    gap_ = planned() && !options_.onePass && g_.selection.markersEnabled &&
           run.shownMarker != run.currentMarker;
    if (gap_) {
      // A silent step where the sweep enters a new half-octave band: the phases stand still and
      // a pending phase step waits for the next tone step.
      run.shownMarker = run.currentMarker;
      Note(events,
           {.kind = SignalEvent::Kind::kMarkerGap, .frame = frame, .hz = run.leftFrequency});
    } else {
      if (!options_.onePass && run.pendingPhaseStep != 0) {
        StepPhase(run.leftPhase, run.leftPhase64, run.pendingPhaseStep);
        StepPhase(run.rightPhase, run.rightPhase64, run.pendingPhaseStep);
        Note(events, {.kind = SignalEvent::Kind::kPhaseStep,
                      .frame = frame,
                      .degrees = run.pendingPhaseStep});
        run.pendingPhaseStep = 0;
      }
      Note(events, {.kind = planned() ? SignalEvent::Kind::kStep : SignalEvent::Kind::kTone,
                    .frame = frame,
                    .hz = run.leftFrequency});
    }
    run.lastIssuedFrequency = run.leftFrequency;
    return true;
  }

  // The pause is over: the plan begins again from its start, at the start phases.
  void Restart(SignalEventSink* events) {
    RunState& run = g_.run;
    ++restarts;
    Note(events, {.kind = SignalEvent::Kind::kRestart, .frame = frame, .count = restarts});
    SetStartPhases(g_);
    run.stepIndex = 0;
    run.sweepDone = false;
    run.leftFrequency = run.rightFrequency = run.stepPlan.front();
    run.shownMarker = run.currentMarker = MarkerIndex(run.leftFrequency);
    counted_ = 0;
  }

  int64_t RenderSteps(int64_t frames, unsigned char* out, SignalEventSink* events) {
    if (ended_) return 0;
    // At a step's start: the signal may end there, or "Slow - loop" pause.
    if (inStep_ == 0 && pauseLeft_ == 0 && !BeginStep(events) && pauseLeft_ == 0) return 0;
    if (pauseLeft_ > 0) {
      // Silence while the device would stand closed: not dithered.
      const int64_t n = std::min(frames, pauseLeft_);
      std::memset(out, 0, static_cast<std::size_t>(n * bytesPerFrame));
      pauseLeft_ -= n;
      frame += n;
      if (pauseLeft_ == 0) Restart(events);
      return n;
    }
    const int64_t n = std::min(frames, stepFrames - inStep_);
    // Straight into out where T's samples are its bytes and it is aligned for them; else in
    // pieces through the scratch room.
    const bool direct = SampleGrid<T>::kEncoding != SampleEncoding::kS24 &&
                        reinterpret_cast<uintptr_t>(out) % alignof(T) == 0;
    if (direct) {
      RenderStepPart(reinterpret_cast<T*>(out), n);
    } else {
      for (int64_t done = 0; done < n; done += kScratchFrames) {
        const int64_t piece = std::min(kScratchFrames, n - done);
        RenderStepPart(scratch_.data(), piece);
        Encode(scratch_.data(), static_cast<std::size_t>(2 * piece), out + done * bytesPerFrame);
      }
    }
    inStep_ += n;
    frame += n;
    if (inStep_ == stepFrames) {
      inStep_ = 0;
      ++g_.run.stepIndex;
      // The frequency moves on only after the step is made, so a change is heard from the next.
      speed_->advance(g_);
    }
    return n;
  }

  // frames frames of the present step (its tone, or a marker gap's silence) into out.
  void RenderStepPart(T* out, int64_t frames) {
    RunState& run = g_.run;
    if (gap_) {
      leftRounder_.Silence(out, frames);
      rightRounder_.Silence(out + 1, frames);
    } else if (!ToneVoice<T>::RenderPair(left_, right_, out, frames, run.leftFrequency,
                                         run.rightFrequency, run.leftPhase64, run.rightPhase64)) {
      left_.Render(out, frames, run.leftFrequency, run.leftPhase, run.leftPhase64);
      right_.Render(out + 1, frames, run.rightFrequency, run.rightPhase, run.rightPhase64);
    }
  }

  Generator& g_;
  SourceOptions options_;
  const SpeedTraits* speed_ = nullptr;
  SampleRounder<T> leftRounder_;
  SampleRounder<T> rightRounder_;
  ToneVoice<T> left_;
  ToneVoice<T> right_;
  ToneVoice<T> trigger_;
  // Looped.
  std::vector<SignalEvent> cues_;  // the block's own, frames from its start
  // A streamed pass: the rounders as each pass begins.
  std::optional<SampleRounder<T>> leftStart_;
  std::optional<SampleRounder<T>> rightStart_;
  std::array<long double, 2> passGains_{};  // left, right, as the pass was prepared
  int64_t position_ = 0;                    // frames of the present pass made
  int32_t passes_ = 0;
  // Stepped.
  // kScratchFrames, where out cannot take T's samples as they are (steps, a streamed pass)
  std::vector<T> scratch_;
  int64_t inStep_ = 0;  // frames of the present step made
  bool gap_ = false;    // the present step is a marker gap
  bool ended_ = false;
  int64_t pauseLeft_ = 0;  // frames of the "Slow - loop" pause still to come
  int32_t counted_ = 0;    // steps of this pass the phase-step clock has counted
  bool clock_ = false;
  int32_t clockDegrees_ = 0;
  int64_t clockPeriod_ = 1;
  int64_t clockPlayed_ = 0;
  int64_t clockNext_ = 1;
};

}  // namespace

SignalSource::SignalSource(Generator& g, ManualTuning* manual, const SourceOptions& options) {
  // An RMS level is played as the peak gain that gives it: the engine is made with those gains
  // (every renderer reads them as it prepares), and the selection gets its own back, so that the
  // gains the tables and blocks are said to be made with are the levels the user set.
  const long double leftLevel = g.selection.leftGain;
  const long double rightLevel = g.selection.rightGain;
  if (g.selection.levelRms) {
    const PeakGains peaks = RmsPeakGains(g);
    g.selection.leftGain = peaks.left;
    g.selection.rightGain = peaks.right;
    g.leftTableValid = g.rightTableValid = false;  // made for the levels, not these peaks
  }
  MakeEngine(g, manual, options);
  if (g.selection.levelRms) {
    g.selection.leftGain = leftLevel;
    g.selection.rightGain = rightLevel;
    g.leftGainUsed = leftLevel;
    g.rightGainUsed = rightLevel;
    // The tables hold the peak gains: the next start builds them again.
    g.leftTableValid = g.rightTableValid = false;
  }
}

void SignalSource::MakeEngine(Generator& g, ManualTuning* manual, const SourceOptions& options) {
  switch (g.selection.format.encoding) {
    case SampleEncoding::kS16:
      engine_ = std::make_unique<EngineOf<int16_t>>(g, manual, options);
      break;
    case SampleEncoding::kS24:
      engine_ = std::make_unique<EngineOf<int32_t>>(g, manual, options);
      break;
    case SampleEncoding::kF32:
      engine_ = std::make_unique<EngineOf<float>>(g, manual, options);
      break;
  }
}

SignalSource::~SignalSource() = default;

const SignalFormat& SignalSource::format() const { return engine_->format; }
int32_t SignalSource::bytesPerFrame() const { return engine_->bytesPerFrame; }
bool SignalSource::looped() const { return engine_->looped; }
int64_t SignalSource::blockFrames() const { return engine_->blockFrames; }
bool SignalSource::blockHeld() const { return engine_->looped && !engine_->streamed; }
const unsigned char* SignalSource::blockBytes() const { return engine_->blockBytes; }
int64_t SignalSource::stepFrames() const { return engine_->stepFrames; }
int64_t SignalSource::endFrame() const { return engine_->endFrame; }
int64_t SignalSource::framesRendered() const { return engine_->frame; }
int32_t SignalSource::restarts() const { return engine_->restarts; }

int64_t SignalSource::Render(int64_t frames, unsigned char* out, SignalEventSink* events) {
  return engine_->Render(frames, out, events);
}

}  // namespace tessimar
