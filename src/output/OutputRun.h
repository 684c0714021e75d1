#pragma once
// One output run of the generator through an output device: start (frequency texts, slow-sweep
// plan check, start phases, device open), the three device reports (opened, buffer done,
// closed), stop with its bounded wait, restart and the start/stop toggle. The window and
// `tessimar play` drive it over the sound device, `tessimar export --seconds` over the offline
// device; what the owner shows or decides goes through OutputOwner. Every member function runs
// on the owner's thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/OutputDevice.h"
#include "output/OutputOwner.h"
#include "output/SubmitTap.h"
#include "synth/StepRefill.h"

namespace tessimar {
struct Generator;
struct Selection;
class ManualTuning;
class PhaseStepClock;
class FormatStepVoices;
}  // namespace tessimar

namespace tessimar::output {

// "" when the selection can be played in its format, else one line why (without option names):
// every speed and test signal plays in every valid format (FormatModeProblem).
std::string PlayFormatProblem(const Selection& s);

class OutputRun {
 public:
  // g, owner, device and manual (may be nullptr: both tones at f1 in "Manual") outlive the
  // run; the device is the run's alone while the run lives.
  // clock, when given, counts each step's frames in step order: a step's frames are counted
  // just before the step two places later is filled (with two buffers in flight, when the
  // step is handed back), so a phase step lands on the same sample however many buffers are
  // in flight, over the sound device and the offline device alike. The window passes nullptr
  // and writes g.run.pendingPhaseStep from its own timer.
  OutputRun(Generator& g, OutputOwner& owner, OutputDevice& device, ManualTuning* manual = nullptr,
            PhaseStepClock* clock = nullptr);
  // Leaves the device as it is: a device resets and closes itself when it is destroyed, and
  // the owner is no longer told about it.
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // Start: stop a running output first, F1/F2 from the owner's texts (150/300 fallbacks), the
  // frequency check, the slow-sweep plan check (warnings once until stepWarningShown is
  // cleared), SaveSettings, markers, "Last at:", start phases, stopping := false, open. The
  // checks are CheckStart's (synth/StartPlan.h).
  // Refused (nothing happens) while StopOutput is waiting for the device to close.
  void StartOutput();
  // Stop: no-op unless running. Returns once the device has reported closing, or after the
  // bound (kStopWaitMillis): then the device is abandoned, the run goes idle through the
  // closed handler and DeviceFailed is reported.
  void StopOutput();
  // stepWarningShown := false; then restart with the present settings when running.
  void RestartIfRunning();
  // Stop when running (then disarm the restart, clear stepWarningShown), else start.
  void Toggle();
  // One step up (up true) or down in "Manual" at the next refill (sets g.run.nudgeDirection).
  void Nudge(bool up);

  // Handles the reports the device has queued, in order, at most kReportsPerDispatch of them,
  // and returns true when it stopped there (more may be waiting: call again soon). A device that
  // takes buffers as fast as they come (a file device) hands each one back by the time its
  // refill is done, so handling "every report" would never end while the refills are the slower
  // side. Owner's thread only; safe to call when nothing is queued and from inside the owner's
  // nested wait.
  bool DispatchReports();
  static constexpr int32_t kReportsPerDispatch = 16;

  // The device id the next start opens (empty, the default: the system's default output).
  void SetDeviceId(std::string id) { deviceId_ = std::move(id); }
  const std::string& deviceId() const { return deviceId_; }

  // `--seconds`: the device plays exactly frames frames in the next open, then LimitReached is
  // reported. Negative: no limit.
  void SetPlayLimit(int64_t frames);

  // A listener told of each open and each submitted header (the signal view); nullptr, the
  // default, for none. May change between reports; attached while the device is open, it
  // hears of the open and of the submits still in flight at once.
  void SetSubmitTap(SubmitTap* tap);
  SubmitTap* submitTap() const { return submitter_.tap; }

  bool running() const;
  bool stopWaiting() const { return inStopWait_; }  // inside StopOutput's wait
  bool deviceOpen() const;  // from a successful open until the closed report was handled
  bool stepWarningShown() const { return stepWarningShown_; }
  void setStepWarningShown(bool shown) { stepWarningShown_ = shown; }
  bool sweepPlayedToEnd() const { return playedToEnd_; }  // the last run ended by itself
  int64_t underruns() const;            // gaps the device reported, over the run's life
  int64_t framesPlayed() const;         // frames the present (or last) open has played
  double outputLatencySeconds() const;  // the device's latency of the open stream

  // The longest StopOutput waits for the closed report.
  static constexpr int32_t kStopWaitMillis = 2000;

  // Step buffers in flight in the stepped speeds. A buffer is handed back only once it has
  // been heard, so what is queued behind the step being heard is all the time a refill has,
  // and all the device can buffer. A device that plays as fast as it is asked (latency 0: the
  // offline device) gets two; a paced one enough that the steps queued behind the one being
  // heard last at least kRefillCoverSeconds: two for steps of 200 ms and more (the window's
  // default 250 ms steps), eleven for 20 ms, kMaxStepBuffers below about 6.5 ms (1 ms steps
  // then keep 31 ms queued).
  static constexpr int32_t kMaxStepBuffers = 32;  // Generator::kMaxStepBuffers
  static constexpr double kRefillCoverSeconds = 0.2;
  // stepFrames at sampleRate frames per second.
  static int32_t StepBuffersFor(int64_t stepFrames, double deviceLatencySeconds,
                                int32_t sampleRate = kSampleRate);
  int32_t stepBuffersInFlight() const { return inFlight_; }  // of the present (or last) run

 private:
  void MMWomOpen();
  void MMWomDone(WaveHeader* header);
  void MMWomClose();
  void HandleFailure(const DeviceReport& report);
  // Refills header with the next step and notes what it holds; reportMarker: a marker gap is
  // reported at once (the first two steps of a run), else when the step before it begins.
  void Refill(WaveHeader& header, bool reportMarker);
  void CountPlayedThrough(int32_t step);  // the phase-step clock, up to step (inclusive)
  WaveHeader& StepHeader(int32_t index);  // header1, header2, then moreHeaders
  void WaitForClose();  // StopOutput's bounded wait; abandons a device that never closes
  // A looped block outside the default format: one pass made by the format path, encoded into
  // formatBlock_ and submitted looped. false (nothing submitted) when the block cannot be made.
  bool SubmitFormatBlock();
  // RefillStepBuffer outside the default format: the step made by formatVoices_ into the
  // header's buffer (encoded), a marker gap as encoded silence.
  RefillResult RefillFormatStep(WaveHeader& header);

  Generator& g_;
  OutputOwner& owner_;
  ManualTuning* manual_ = nullptr;
  PhaseStepClock* clock_ = nullptr;
  OutputDevice& device_;
  // Every submit of the run goes through here: the tap first, when there is one, then the
  // device.
  struct TappedSubmitter final : BufferSubmitter {
    TappedSubmitter(OutputDevice& d, const Generator& gen) : device(d), g(gen) {}
    void Submit(WaveHeader& header) override;
    void Restart();  // a new open: frames count from 0
    struct Sent {
      const WaveHeader* header = nullptr;
      int64_t startFrame = 0;
      double frequencyHz = 0.0;
    };
    OutputDevice& device;
    const Generator& g;
    SubmitTap* tap = nullptr;
    int64_t framesSubmitted = 0;                               // in this open
    int32_t bytesPerFrame = kGeneratorFormat.bytesPerFrame();  // of the present open
    // The latest kMaxStepBuffers submits, the latest last: at most what the device holds.
    std::array<Sent, kMaxStepBuffers> last{};
  };
  TappedSubmitter submitter_;
  bool stepWarningShown_ = false;
  bool inStopWait_ = false;
  bool opened_ = false;          // the opened report of the present open has been handled
  bool playedToEnd_ = false;     // the plan of the last run played to its end
  bool failurePending_ = false;  // a mid-run failure is being closed; report it at the close
  std::string failureText_;
  int64_t playLimit_ = -1;
  OutputFormat format_ = kGeneratorFormat;  // what the present (or last) open asked for
  // The encoded looped block of a run outside the default format (the default format's
  // buffers are the generator's own); 16-bit units, so the header's data stays aligned.
  std::vector<int16_t> formatBlock_;
  // Outside the default format, the stepped speeds: the step buffers in flight (the generator's
  // hold 16-bit steps at 44.1 kHz only) and the oscillators and encoder that fill them.
  std::array<std::vector<int16_t>, kMaxStepBuffers> formatSteps_{};
  std::unique_ptr<FormatStepVoices> formatVoices_;
  std::string deviceId_;

  // What each step of the run that is still in flight holds, by step index modulo the ring.
  struct IssuedStep {
    long double hz = 0.0L;  // its frequency (the marker gap's: the step it stands for)
    uint32_t frames = 0;
    bool markerGap = false;
  };
  IssuedStep& Issued(int32_t step) {
    return issued_[static_cast<std::size_t>(step) % issued_.size()];
  }
  std::array<IssuedStep, kMaxStepBuffers> issued_{};
  int32_t inFlight_ = 2;
  int32_t clockCounted_ = 0;  // steps of this run the phase-step clock has counted
};

}  // namespace tessimar::output
