// SPDX-License-Identifier: GPL-3.0-or-later
#include "output/OutputRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "output/MMErrorMessage.h"
#include "synth/Captions.h"
#include "synth/FineValue.h"
#include "synth/Generator.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"

namespace tessimar::output {
namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait handed to the owner, so that a report that arrives without a wake-up
// (or a deadline) is still seen promptly.
constexpr int32_t kWaitSliceMillis = 20;

constexpr std::string_view kFailedWhilePlaying = "The sound output failed while playing.";
constexpr std::string_view kNeverClosed =
    "The sound device did not report closing within 2 seconds and has been given up.";

// What begins in one step buffer: a phase step, the step or its marker gap, a restart.
class StepEvents final : public SignalEventSink {
 public:
  void Note(const SignalEvent& e) override {
    switch (e.kind) {
      case SignalEvent::Kind::kStep:
      case SignalEvent::Kind::kTone:
        hz = e.hz;
        stepped = true;
        break;
      case SignalEvent::Kind::kMarkerGap:
        hz = e.hz;
        stepped = true;
        markerGap = true;
        break;
      default: break;
    }
  }
  bool stepped = false;  // a step (or its gap) begins here, not a pause
  bool markerGap = false;
  long double hz = 0.0L;
};

}  // namespace

int32_t OutputRun::StepBuffersFor(int64_t stepFrames, double deviceLatencySeconds,
                                  int32_t sampleRate) {
  if (!(deviceLatencySeconds > 0.0) || stepFrames <= 0 || sampleRate <= 0) return 2;
  const double stepSeconds = static_cast<double>(stepFrames) / sampleRate;
  const auto behind = static_cast<int64_t>(std::ceil(kRefillCoverSeconds / stepSeconds - 1e-9));
  return static_cast<int32_t>(std::clamp<int64_t>(1 + behind, 2, kMaxStepBuffers));
}

OutputRun::OutputRun(Generator& g, OutputOwner& owner, OutputDevice& device, ManualTuning* manual,
                     const SourceOptions& source)
    : g_(g),
      owner_(owner),
      manual_(manual),
      sourceOptions_(source),
      device_(device),
      submitter_(device) {}

void OutputRun::TappedSubmitter::Submit(WaveHeader& header, double frequencyHz) {
  const Sent sent{&header, framesSubmitted, frequencyHz};
  if (tap != nullptr) tap->Submitted(header, sent.startFrame, sent.frequencyHz);
  framesSubmitted += header.bufferLength / static_cast<uint32_t>(bytesPerFrame);
  std::copy(last.begin() + 1, last.end(), last.begin());
  last.back() = sent;
  device.Submit(header);
}

void OutputRun::TappedSubmitter::Restart() {
  framesSubmitted = 0;
  last.fill(Sent{});
}

void OutputRun::SetSubmitTap(SubmitTap* tap) {
  submitter_.tap = tap;
  // A tap's reader shows the frames being heard: it needs the played position, looped or not.
  device_.SetPositionWanted(tap != nullptr);
  if (tap == nullptr || !opened_ || !g_.run.running) return;
  tap->Opened(format_);
  // Only the submits still in flight: an older header has been refilled since with a later step.
  const auto held = static_cast<std::ptrdiff_t>(std::clamp(inFlight_, 2, kMaxStepBuffers));
  for (auto s = submitter_.last.end() - held; s != submitter_.last.end(); ++s) {
    if (s->header != nullptr) tap->Submitted(*s->header, s->startFrame, s->frequencyHz);
  }
}

OutputRun::~OutputRun() {
  if (prep_.thread.joinable()) prep_.thread.join();
}

bool OutputRun::running() const { return g_.run.running; }
bool OutputRun::deviceOpen() const { return device_.isOpen(); }
int64_t OutputRun::underruns() const { return device_.underruns(); }
int64_t OutputRun::standStills() const { return device_.standStills(); }
double OutputRun::standStillSeconds() const {
  return static_cast<double>(device_.standStillMicros()) / 1e6;
}
int64_t OutputRun::framesPlayed() const { return device_.framesPlayed(); }
double OutputRun::outputLatencySeconds() const { return device_.outputLatencySeconds(); }

void OutputRun::SetPlayLimit(int64_t frames) { playLimit_ = frames; }

void OutputRun::StartOutput() {
  // A click handled inside the stop's nested wait would open a second device before the first
  // has closed: refused.
  if (inStopWait_) return;
  // A start while the signal of the last one is being made waits for it, then begins anew.
  if (prep_.busy) {
    const bool shown = preparing();
    prep_.startAgain = true;
    if (!shown) owner_.Preparing(true);
    return;
  }
  if (g_.run.running) StopOutput();
  // A run that ended by itself may still be closing (reset and close requested, closed report
  // not yet handled): let it finish first.
  if (device_.isOpen()) WaitForClose();
  if (g_.run.running || device_.isOpen()) return;
  // A pending "Slow - loop" restart belongs to the run that just ended; this start replaces it.
  owner_.ArmRestart(false);

  StartInputs inputs = owner_.ReadStartInputs();
  inputs.stepWarningShown = stepWarningShown_;
  // A looped signal slow to make, for an owner that keeps its thread free: made on a thread of
  // its own, and so are the level checks that make it to measure it.
  const SpeedTraits* speed = FindSpeed(g_.selection.speedMode);
  const bool offThread = owner_.PreparesOffThread() && speed != nullptr &&
                         speed->kind == SpeedKind::kLooped && speed->slowToMake;
  const StartPlan plan =
      Plan(g_.selection, inputs, offThread ? StartPurpose::kPlayLevelsApart : StartPurpose::kPlay);
  g_.selection.f1 = plan.selection.f1;
  g_.selection.f2 = plan.selection.f2;
  if (!plan.problem.empty()) {
    owner_.StartRefused(plan.problem);
    return;
  }
  if (plan.slowPlan) {
    for (const StartWarning& w : plan.warnings) owner_.PlanWarning(w.caption, w.text);
    stepWarningShown_ = true;
    g_.selection.stepCount = plan.selection.stepCount;
    g_.selection.stepMillis = plan.selection.stepMillis;
  }

  if (!owner_.SaveSettings()) return;
  owner_.MarkerPassed(kMarkerIdleCaption);
  // Written one by one, not as the plan's whole selection: a warning box above may have let a
  // control change the rest of it.
  g_.selection.markersEnabled = plan.selection.markersEnabled;
  SetStartPhases(g_);
  g_.run.stopping = false;

  // A modal box above may have let a start or stop through the owner's event loop.
  if (g_.run.running || device_.isOpen() || prep_.busy) return;
  if (offThread) {
    BeginPreparation();
    return;
  }
  OpenDevice();
}

void OutputRun::BeginPreparation() {
  if (!prep_.g) prep_.g = std::make_unique<Generator>();
  Generator& p = *prep_.g;
  p.selection = g_.selection;
  p.run = g_.run;
  p.noise = g_.noise;
  p.pinkNoise = g_.pinkNoise;
  p.leftTableValid = p.rightTableValid = false;  // made for this selection
  prep_.busy = true;
  prep_.dropped = false;
  prep_.startAgain = false;
  owner_.Preparing(true);
  prep_.problem.clear();
  prep_.thread = std::thread([this] {
    prep_.problem = StartLevelProblem(prep_.g->selection);
    if (prep_.problem.empty()) {
      prep_.source = std::make_unique<SignalSource>(*prep_.g, nullptr, sourceOptions_);
    }
    owner_.PostToOwner([this] { PreparationDone(); });
  });
}

void OutputRun::PreparationDone() {
  if (!prep_.busy) return;
  prep_.thread.join();
  prep_.busy = false;
  if (prep_.startAgain) {
    // Asked for again meanwhile: the settings may have changed since, so the start is made
    // anew from them.
    prep_.startAgain = false;
    prep_.source.reset();
    owner_.Preparing(false);
    StartOutput();
    return;
  }
  if (prep_.dropped || inStopWait_) {
    prep_.source.reset();
    return;
  }
  owner_.Preparing(false);
  if (!prep_.problem.empty()) {
    owner_.StartRefused(prep_.problem);
    return;
  }
  // The tables this start built, and what they and the block were made with (the owner's level
  // check reads it), become the owner's, as when a start builds them in place. The looped
  // source plays from its block alone and no longer reads them.
  Generator& p = *prep_.g;
  std::swap(g_.tables16, p.tables16);
  std::swap(g_.tables24, p.tables24);
  std::swap(g_.tablesFloat, p.tablesFloat);
  g_.leftTableValid = p.leftTableValid;
  g_.rightTableValid = p.rightTableValid;
  g_.leftTableEncoding = p.leftTableEncoding;
  g_.rightTableEncoding = p.rightTableEncoding;
  g_.leftGainUsed = p.leftGainUsed;
  g_.rightGainUsed = p.rightGainUsed;
  g_.pinkNoise = p.pinkNoise;
  OpenDevice();
  if (!g_.run.running) prep_.source.reset();
}

void OutputRun::DropPreparation() {
  if (!preparing()) return;
  prep_.dropped = true;
  prep_.startAgain = false;
  owner_.Preparing(false);
}

void OutputRun::OpenDevice() {
  device_.SetPlayLimit(playLimit_);
  format_ = OutputFormatFor(g_.selection.format);
  // A steady tone takes the looped speeds' latency too: what it plays changes only at a nudge
  // of the manual bars, heard after the steps in flight either way, and a sound server asks for
  // that length in halves (about 10 requests a second instead of 50; 165 context switches in a
  // 3 s tone instead of 280, as many as paplay's).
  const bool looseLatency = !IsSlowMode(g_.selection.speedMode);
  const uint32_t code =
      device_.Open(deviceId_, format_, looseLatency ? kLoopedLatency : kSteppedLatency);
  if (code != kMmNoError) {
    g_.run.running = false;
    owner_.OpenFailed(OpenErrorText(code, device_.openErrorDetail(), format_));
    return;
  }
  g_.run.running = true;
  opened_ = false;
  playedToEnd_ = false;
  owner_.SettingsLocked();
  if (IsSteppedMode(g_.selection.speedMode)) {
    owner_.NowPlaying(FrequencyCaption(StartHertz(g_.selection), g_.selection.format), true);
  }
}

void OutputRun::FailAtOpen(const char* why) {
  // Nothing queued: no done report will come, so the close is asked for here.
  failurePending_ = true;
  failureText_ = std::string(kFailedWhilePlaying) + "\r" + why;
  g_.run.stopping = true;
  g_.run.running = false;
  device_.Close();
}

void OutputRun::MMWomOpen() {
  opened_ = true;
  // A stop that came before this report has already asked the device to close; nothing is to
  // be prepared or queued.
  if (g_.run.stopping || !g_.run.running) return;
  owner_.RunStarted();
  submitter_.Restart();
  submitter_.bytesPerFrame = format_.bytesPerFrame();
  if (submitter_.tap != nullptr) submitter_.tap->Opened(format_);
  source_ = prep_.source != nullptr ? std::move(prep_.source)
                                    : std::make_unique<SignalSource>(g_, manual_, sourceOptions_);
  g_.run.buffersDone = 0;
  submitted_ = 0;

  if (source_->blockHeld()) {
    const int64_t bytes = source_->blockFrames() * source_->bytesPerFrame();
    if (bytes <= 0 || bytes > int64_t{UINT32_MAX}) {
      FailAtOpen("the signal block could not be made");
      return;
    }
    blockHeader_ = WaveHeader{};
    blockHeader_.data = source_->blockBytes();
    blockHeader_.bufferLength = static_cast<uint32_t>(bytes);
    blockHeader_.flags = kHeaderBeginLoop | kHeaderEndLoop;
    blockHeader_.loops = kLoopForever;
    submitter_.Submit(blockHeader_, 0.0);
    return;
  }

  const int64_t stepFrames = source_->stepFrames();
  const auto stepBytes = static_cast<std::size_t>(stepFrames * source_->bytesPerFrame());
  inFlight_ = StepBuffersFor(stepFrames, device_.outputLatencySeconds(), format_.sampleRate);
  for (int32_t i = 0; i < inFlight_; ++i) {
    std::vector<uint32_t>& room = stepRoom_[static_cast<std::size_t>(i)];
    const std::size_t words = (stepBytes + 3) / 4;
    if (room.size() < words) room.resize(words);
  }
  for (int32_t i = 0; i < inFlight_; ++i) RefillStepBuffer(i, i < 2);
  if (submitted_ == 0) FailAtOpen("the signal has no step to play");
}

void OutputRun::RefillStepBuffer(int32_t buffer, bool reportMarker) {
  if (g_.run.stopping || source_ == nullptr) return;
  std::vector<uint32_t>& room = stepRoom_[static_cast<std::size_t>(buffer)];
  auto* out = reinterpret_cast<unsigned char*>(room.data());
  StepEvents events;
  const int64_t frames = source_->Render(source_->stepFrames(), out, &events);
  if (frames <= 0) return;  // the signal has ended
  WaveHeader& header = headers_[static_cast<std::size_t>(buffer)];
  header = WaveHeader{};
  header.data = out;
  header.bufferLength = static_cast<uint32_t>(frames * source_->bytesPerFrame());
  // A pause of "Slow - loop" goes on showing the step before it; a looped pass played in
  // buffers has no frequency, as its held block has none.
  const long double hz = events.stepped      ? events.hz
                         : source_->looped() ? 0.0L
                                             : g_.run.lastIssuedFrequency;
  Issued(submitted_) = IssuedStep{.hz = hz, .markerGap = events.markerGap};
  submitter_.Submit(header, static_cast<double>(hz));
  ++submitted_;
  if (reportMarker && events.markerGap) owner_.MarkerPassed(MarkerCaption(hz));
}

void OutputRun::MMWomDone(WaveHeader* header) {
  if (source_ != nullptr && !source_->blockHeld()) {
    g_.run.buffersDone += 1;
    if (!g_.run.stopping) {
      // Buffer `heard` has been heard; the next one is playing now and the one after it is next.
      const int32_t heard = g_.run.buffersDone - 1;
      if (g_.run.buffersDone < submitted_) {
        // A long sweep's pass in buffers has no step frequency to show.
        if (!source_->looped()) {
          owner_.NowPlaying(FrequencyCaption(Issued(heard + 1).hz, g_.selection.format), true);
        }
        if (header != nullptr && header >= headers_.data() &&
            header < headers_.data() + headers_.size()) {
          RefillStepBuffer(static_cast<int32_t>(header - headers_.data()), false);
        }
        // A marker gap is announced as the step before it begins, whenever it was computed.
        if (heard + 2 < submitted_ && Issued(heard + 2).markerGap) {
          owner_.MarkerPassed(MarkerCaption(Issued(heard + 2).hz));
        }
      } else {
        g_.run.stopping = true;
        g_.run.running = false;
        playedToEnd_ = true;
      }
    }
  }
  if (g_.run.stopping) {
    device_.Reset();
    device_.Close();
  }
}

void OutputRun::MMWomClose() {
  std::vector<long double>().swap(g_.run.stepPlan);
  source_.reset();
  if (!prep_.busy) prep_.source.reset();  // prepared for an open that was stopped first
  opened_ = false;
  owner_.RunStopped();
  // Only a sweep that played to its end loops; a stop or a restart has no business restarting.
  if (g_.selection.speedMode == kSlowLoop && playedToEnd_) owner_.ArmRestart(true);
  if (failurePending_) {
    failurePending_ = false;
    const std::string text = std::move(failureText_);
    failureText_.clear();
    owner_.RunFailed(text);
  }
}

void OutputRun::HandleFailure(const DeviceReport& report) {
  if (failurePending_) return;
  failurePending_ = true;
  failureText_ = kFailedWhilePlaying;
  if (report.detail != nullptr && report.detail[0] != '\0') {
    failureText_ += '\r';
    failureText_ += report.detail;
  }
  g_.run.stopping = true;
  g_.run.running = false;
  playedToEnd_ = false;
  device_.Reset();
  device_.Close();
  // A writer stuck inside the sound system never reports closing: the bounded wait gives it
  // up and closes the run, which then reports the failure.
  if (!inStopWait_) WaitForClose(kFailedCloseWaitMillis);
}

bool OutputRun::DispatchReports() {
  DeviceReport report;
  for (int32_t handled = 0; handled < kReportsPerDispatch; ++handled) {
    if (!device_.TakeReport(report)) return false;
    switch (report.kind) {
      case DeviceReport::Kind::kOpened: MMWomOpen(); break;
      case DeviceReport::Kind::kDone: MMWomDone(report.header); break;
      case DeviceReport::Kind::kClosed: MMWomClose(); break;
      case DeviceReport::Kind::kFailed: HandleFailure(report); break;
      case DeviceReport::Kind::kLimitReached: owner_.LimitReached(); break;
    }
  }
  return true;
}

void OutputRun::WaitForClose(int32_t millis) {
  const bool outer = inStopWait_;
  inStopWait_ = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(millis);
  for (;;) {
    const bool more = DispatchReports();
    if (!device_.isOpen()) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (more) continue;
    owner_.WaitForDevice(static_cast<int32_t>(std::min<long long>(left, kWaitSliceMillis)));
  }
  inStopWait_ = outer;
  if (device_.isOpen()) {
    // The writer is stuck inside the sound system: give it up and go idle as a close would.
    device_.Abandon();
    g_.run.stopping = true;
    g_.run.running = false;
    playedToEnd_ = false;
    // After a failure the device reported, the failure's own shorter wait is no news: that
    // failure is what the owner hears. The stop's whole bound is (its words name it).
    if (!failurePending_) {
      failureText_ = kNeverClosed;
      failurePending_ = true;
    } else if (millis >= kStopWaitMillis) {
      failureText_ += '\r';
      failureText_ += kNeverClosed;
    }
    MMWomClose();
  }
}

void OutputRun::StopOutput() {
  DropPreparation();
  if (!g_.run.running) return;
  owner_.ArmRestart(false);
  g_.run.stopping = true;
  const int32_t held = device_.Reset();
  g_.run.running = false;
  // Nothing queued (stopped before the open report was handled): no done report will come to
  // close the device, so close it here.
  if (held == 0) device_.Close();
  WaitForClose();
}

void OutputRun::RestartIfRunning() {
  stepWarningShown_ = false;
  if (g_.run.running || preparing()) StartOutput();
}

void OutputRun::Toggle() {
  if (inStopWait_) return;
  if (prep_.busy) {
    // Preparing: a stop drops the signal being made; a start after that waits for the thread.
    if (preparing()) {
      DropPreparation();
      stepWarningShown_ = false;
    } else {
      StartOutput();
    }
    return;
  }
  if (g_.run.running) {
    StopOutput();
    owner_.ArmRestart(false);
    stepWarningShown_ = false;
  } else {
    StartOutput();
  }
}

void OutputRun::Nudge(bool up) { g_.run.nudgeDirection = up ? 0 : 1; }

}  // namespace tessimar::output
