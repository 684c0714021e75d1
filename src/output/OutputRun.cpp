#include "output/OutputRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output/MMErrorMessage.h"
#include "synth/Captions.h"
#include "synth/FormatRender.h"
#include "synth/Generator.h"
#include "synth/PhaseStepClock.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "synth/StepRefill.h"
#include "synth/ToneTable.h"

namespace tessimar::output {
namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait handed to the owner, so that a report that arrives without a wake-up
// (or a deadline) is still seen promptly.
constexpr int32_t kWaitSliceMillis = 20;

constexpr std::string_view kFailedWhilePlaying = "The sound output failed while playing.";
constexpr std::string_view kNeverClosed =
    "The sound device did not report closing within 2 seconds and has been given up.";

// Takes the encoded frames of one format pass into fixed room; refuses what does not fit.
class BlockSink final : public SampleSink {
 public:
  BlockSink(unsigned char* room, std::size_t bytes) : room_(room), capacity_(bytes) {}
  bool WriteSamples(const int16_t* values, std::size_t valueCount) override {
    // The format path writes encoded frames only.
    static_cast<void>(values);
    static_cast<void>(valueCount);
    return false;
  }
  bool WriteEncoded(const unsigned char* bytes, std::size_t byteCount) override {
    if (byteCount > capacity_ - used_) return false;
    std::memcpy(room_ + used_, bytes, byteCount);
    used_ += byteCount;
    return true;
  }
  std::size_t used() const { return used_; }

 private:
  unsigned char* room_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace

std::string PlayFormatProblem(const Selection& s) {
  if (IsDefaultFormat(s.format)) return {};
  return FormatModeProblem(s);
}

static_assert(OutputRun::kMaxStepBuffers == Generator::kMaxStepBuffers);

int32_t OutputRun::StepBuffersFor(int64_t stepFrames, double deviceLatencySeconds,
                                  int32_t sampleRate) {
  if (!(deviceLatencySeconds > 0.0) || stepFrames <= 0 || sampleRate <= 0) return 2;
  const double stepSeconds = static_cast<double>(stepFrames) / sampleRate;
  const auto behind = static_cast<int64_t>(std::ceil(kRefillCoverSeconds / stepSeconds - 1e-9));
  return static_cast<int32_t>(std::clamp<int64_t>(1 + behind, 2, kMaxStepBuffers));
}

WaveHeader& OutputRun::StepHeader(int32_t index) {
  if (index == 0) return g_.header1;
  if (index == 1) return g_.header2;
  return g_.moreHeaders[static_cast<std::size_t>(index - 2)];
}

OutputRun::OutputRun(Generator& g, OutputOwner& owner, OutputDevice& device, ManualTuning* manual,
                     PhaseStepClock* clock)
    : g_(g),
      owner_(owner),
      manual_(manual),
      clock_(clock),
      device_(device),
      submitter_(device, g) {}

void OutputRun::TappedSubmitter::Submit(WaveHeader& header) {
  const Sent sent{&header, framesSubmitted, static_cast<double>(g.run.leftFrequency)};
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

OutputRun::~OutputRun() = default;

bool OutputRun::running() const { return g_.run.running; }
bool OutputRun::deviceOpen() const { return device_.isOpen(); }
int64_t OutputRun::underruns() const { return device_.underruns(); }
int64_t OutputRun::framesPlayed() const { return device_.framesPlayed(); }
double OutputRun::outputLatencySeconds() const { return device_.outputLatencySeconds(); }

void OutputRun::SetPlayLimit(int64_t frames) { playLimit_ = frames; }

void OutputRun::StartOutput() {
  // A click handled inside the stop's nested wait would open a second device before the first
  // has closed: refused.
  if (inStopWait_) return;
  if (g_.run.running) StopOutput();
  // A run that ended by itself may still be closing (reset and close requested, closed report
  // not yet handled): let it finish first.
  if (device_.isOpen()) WaitForClose();
  if (g_.run.running || device_.isOpen()) return;
  // A pending "Slow - loop" restart belongs to the run that just ended; this start replaces it.
  owner_.ArmRestart(false);

  const std::string f1Text = owner_.F1Text();
  const std::string f2Text = owner_.F2Text();
  const StartCheck check = CheckStart(g_.selection.speedMode, g_.selection.stepCount, f1Text,
                                      f2Text, owner_.DurationSeconds(), stepWarningShown_);
  ApplyStartFrequencies(g_, check);
  if (!check.problem.empty()) {
    owner_.StartRefused(check.problem);
    return;
  }
  if (const std::string why = PlayFormatProblem(g_.selection); !why.empty()) {
    owner_.StartRefused(why);
    return;
  }

  if (check.slowPlan) {
    for (const StartWarning& w : check.warnings) owner_.PlanWarning(w.caption, w.text);
    stepWarningShown_ = true;
    ApplyStartPlan(g_, check);
  }

  if (!owner_.SaveSettings()) return;
  const bool markers = owner_.MarkersWanted();
  owner_.MarkerPassed(kMarkerIdleCaption);
  ApplyStartState(g_, markers, owner_.ChannelItem());

  // A modal box above may have let a start or stop through the owner's event loop.
  if (g_.run.running || device_.isOpen()) return;
  device_.SetPlayLimit(playLimit_);
  format_ = IsDefaultFormat(g_.selection.format) ? kGeneratorFormat
                                                 : OutputFormatFor(g_.selection.format);
  const uint32_t code = device_.Open(
      deviceId_, format_, IsLoopedMode(g_.selection.speedMode) ? kLoopedLatency : kSteppedLatency);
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
    owner_.NowPlaying(std::to_string(g_.selection.f1) + " Hz", true);
  }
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
  const bool formatPath = !IsDefaultFormat(g_.selection.format);
  formatVoices_.reset();
  if (formatPath && IsLoopedMode(g_.selection.speedMode)) {
    if (!SubmitFormatBlock()) {
      // Nothing queued: no done report will come, so the close is asked for here.
      failurePending_ = true;
      failureText_ = std::string(kFailedWhilePlaying) + "\rthe signal block could not be made";
      g_.run.stopping = true;
      g_.run.running = false;
      device_.Close();
    }
    return;
  }
  if (!formatPath) {
    if (!g_.leftTableValid) BuildLeftTable(g_);
    if (!g_.rightTableValid) BuildRightTable(g_);
  }

  g_.header1 = WaveHeader{};
  g_.header1.data = g_.buffer1.get();
  g_.header2 = g_.header1;
  g_.header2.data = g_.buffer2.get();

  int64_t stepFrames = 0;
  if (formatPath) {
    stepFrames = PrepareFormatSteps(g_, manual_);
    formatVoices_ = std::make_unique<FormatStepVoices>(g_, stepFrames);
  } else {
    const int32_t frames = PrepareSignal(g_, nullptr, manual_);
    if (IsLoopedMode(g_.selection.speedMode)) {
      g_.header1.bufferLength = static_cast<uint32_t>(frames) * kBytesPerFrame;
      g_.header1.flags = kHeaderBeginLoop | kHeaderEndLoop;
      g_.header1.loops = kLoopForever;
      submitter_.Submit(g_.header1);
      return;
    }
    stepFrames = g_.header1.bufferLength / kBytesPerFrame;
  }
  g_.run.buffersDone = 0;
  g_.run.stepIndex = 0;
  g_.run.sweepDone = false;
  clockCounted_ = 0;
  const auto stepBytes = static_cast<uint32_t>(stepFrames * format_.bytesPerFrame());
  inFlight_ = StepBuffersFor(stepFrames, device_.outputLatencySeconds(), format_.sampleRate);
  if (formatPath) {
    // Room for each step in flight in the format (16-bit units: every frame is an even count
    // of bytes); the generator's buffers hold 44.1 kHz 16-bit steps only.
    for (int32_t i = 0; i < inFlight_; ++i) {
      std::vector<int16_t>& room = formatSteps_[static_cast<std::size_t>(i)];
      room.assign(stepBytes / 2, 0);
      WaveHeader& h = StepHeader(i);
      h = WaveHeader{};
      h.data = room.data();
      h.bufferLength = stepBytes;
    }
  }
  for (int32_t i = formatPath ? inFlight_ : 2; i < inFlight_; ++i) {
    Generator::SampleBuffer& buffer = g_.moreBuffers[static_cast<std::size_t>(i - 2)];
    if (buffer == nullptr) {
      // Zero-filled by calloc like the two, with a step's room only: no test-signal block.
      using Sample = Generator::SampleBuffer::element_type;
      buffer.reset(static_cast<Sample*>(std::calloc(kBufferValues, sizeof(Sample))));
    }
    if (buffer == nullptr) {  // out of memory: fewer in flight
      inFlight_ = i;
      break;
    }
    WaveHeader& h = StepHeader(i);
    h = WaveHeader{};
    h.data = buffer.get();
    h.bufferLength = stepBytes;
  }
  for (int32_t i = 0; i < inFlight_; ++i) {
    // The clock has counted the steps two places back, as when each refill followed a handback.
    if (i >= 2) CountPlayedThrough(i - 2);
    Refill(StepHeader(i), i < 2);
  }
}

bool OutputRun::SubmitFormatBlock() {
  const int64_t frames = FormatPassFrames(g_.selection);
  const int64_t bytes = frames * format_.bytesPerFrame();
  if (frames <= 0 || bytes > int64_t{UINT32_MAX}) return false;
  formatBlock_.assign(static_cast<std::size_t>(bytes / 2), 0);
  BlockSink sink(reinterpret_cast<unsigned char*>(formatBlock_.data()),
                 static_cast<std::size_t>(bytes));
  if (!RenderFormatPass(g_, sink, manual_) || sink.used() != static_cast<std::size_t>(bytes)) {
    return false;
  }
  g_.header1 = WaveHeader{};
  g_.header1.data = formatBlock_.data();
  g_.header1.bufferLength = static_cast<uint32_t>(bytes);
  g_.header1.flags = kHeaderBeginLoop | kHeaderEndLoop;
  g_.header1.loops = kLoopForever;
  submitter_.Submit(g_.header1);
  return true;
}

RefillResult OutputRun::RefillFormatStep(WaveHeader& header) {
  if (g_.run.stopping || g_.run.sweepDone) return RefillResult::kNothing;
  auto* out = reinterpret_cast<unsigned char*>(header.data);
  const int64_t frames = header.bufferLength / static_cast<uint32_t>(format_.bytesPerFrame());
  RefillResult result = RefillResult::kTone;
  if (IsSlowMode(g_.selection.speedMode) && g_.selection.markersEnabled &&
      g_.run.shownMarker != g_.run.currentMarker) {
    // The silent step where the sweep enters a new half-octave band; a pending phase step waits.
    formatVoices_->Silence(out, frames);
    g_.run.shownMarker = g_.run.currentMarker;
    result = RefillResult::kMarkerGap;
  } else {
    if (g_.run.pendingPhaseStep != 0) {
      formatVoices_->StepPhase(g_.run.pendingPhaseStep);
      g_.run.pendingPhaseStep = 0;
    }
    formatVoices_->Render(out, frames, g_.run.leftFrequency, g_.run.rightFrequency);
  }
  g_.run.lastIssuedFrequency = g_.run.leftFrequency;
  submitter_.Submit(header);
  ++g_.run.stepIndex;
  // The frequency moves on only after the buffer has gone, as in the default format.
  const SpeedTraits* speed = FindSpeed(g_.selection.speedMode);
  if (speed != nullptr && speed->advance != nullptr) speed->advance(g_);
  return result;
}

void OutputRun::Refill(WaveHeader& header, bool reportMarker) {
  const int32_t step = g_.run.stepIndex;
  const RefillResult result = formatVoices_ != nullptr ? RefillFormatStep(header)
                                                       : RefillStepBuffer(g_, header, submitter_);
  if (result == RefillResult::kNothing) return;
  // A gap stands for the step that entered the new band; its frequency is the one the refill
  // issued, before it moved on.
  Issued(step) =
      IssuedStep{.hz = g_.run.lastIssuedFrequency,
                 .frames = header.bufferLength / static_cast<uint32_t>(submitter_.bytesPerFrame),
                 .markerGap = result == RefillResult::kMarkerGap};
  if (reportMarker && result == RefillResult::kMarkerGap) {
    owner_.MarkerPassed(MarkerCaption(g_.run.lastIssuedFrequency));
  }
}

void OutputRun::CountPlayedThrough(int32_t step) {
  if (clock_ == nullptr) return;
  const int32_t last = std::min(step, g_.run.stepIndex - 1);
  for (; clockCounted_ <= last; ++clockCounted_) clock_->Played(Issued(clockCounted_).frames, g_);
}

void OutputRun::MMWomDone(WaveHeader* header) {
  if (IsSteppedMode(g_.selection.speedMode)) {
    g_.run.buffersDone += 1;
    if (!g_.run.stopping) {
      // Step `heard` has been heard; the next one is playing now and the one after it is next.
      const int32_t heard = g_.run.buffersDone - 1;
      if (header != nullptr) CountPlayedThrough(heard + inFlight_ - 2);
      if (g_.run.buffersDone < g_.run.stepIndex) {
        owner_.NowPlaying(FrequencyCaption(Issued(heard + 1).hz), true);
        if (header != nullptr) Refill(*header, false);
        // A marker gap is announced as the step before it begins, whenever it was computed.
        if (heard + 2 < g_.run.stepIndex && Issued(heard + 2).markerGap) {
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
  formatVoices_.reset();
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
  if (!inStopWait_) WaitForClose();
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

void OutputRun::WaitForClose() {
  const bool outer = inStopWait_;
  inStopWait_ = true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStopWaitMillis);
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
    if (!failurePending_) failureText_.clear();
    if (!failureText_.empty()) failureText_ += '\r';
    failureText_ += kNeverClosed;
    failurePending_ = true;
    MMWomClose();
  }
}

void OutputRun::StopOutput() {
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
  if (g_.run.running) StartOutput();
}

void OutputRun::Toggle() {
  if (inStopWait_) return;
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
