// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One output run of the generator through an output device: start (the start plan of
// synth/StartPlan.h, device open), the three device reports (opened, buffer done, closed), stop
// with its bounded wait, restart and the start/stop toggle. The signal comes from a SignalSource
// made at each open: a looped block is submitted once and looped by the device; the stepped
// speeds are pulled one step a buffer, each buffer refilled with the next step when the device
// hands it back, and so is a looped pass too long to hold (a long sweep), in buffers of 50 ms. The
// window and `tessimar play` drive it over the sound devices; what the owner shows or decides goes
// through OutputOwner. Every member function runs on the owner's thread; a looped signal slow to
// make may be made first on a thread of the run's own, from a generator of its own (StartOutput).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "output/OutputDevice.h"
#include "output/OutputOwner.h"
#include "output/SubmitTap.h"
#include "synth/SignalSource.h"

namespace tessimar {
struct Generator;
class ManualTuning;
}  // namespace tessimar

namespace tessimar::output {

class OutputRun {
 public:
  // g, owner, device and manual (may be nullptr: both tones at f1 in "Manual") outlive the
  // run; the device is the run's alone while the run lives. source: how each open's signal is
  // made (the window: the defaults, its own timers for the phase steps and the "Slow - loop"
  // restart; the command line: the signal's own clock and pause).
  OutputRun(Generator& g, OutputOwner& owner, OutputDevice& device, ManualTuning* manual = nullptr,
            const SourceOptions& source = {});
  // Leaves the device as it is: a device resets and closes itself when it is destroyed, and
  // the owner is no longer told about it. Waits for a signal still being prepared.
  ~OutputRun();
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // Start: stop a running output first, then the start plan (Plan) of the selection and the
  // owner's inputs: F1/F2 written into the selection even when refused, the refusal shown, the
  // plan's warnings (once until stepWarningShown is cleared), SaveSettings, "Last at:", the
  // markers, the start phases, stopping := false, open.
  // Refused (nothing happens) while StopOutput is waiting for the device to close.
  // A looped signal that is slow to make (SpeedTraits::slowToMake), for an owner that
  // PreparesOffThread, is made on a thread of its own first
  // (from a copy of the selection and start phases), its level checks with it (a refusal is
  // shown then), and the device opens when it is ready: a
  // start asked for meanwhile is deferred until then and begins anew with the settings of that
  // time; a stop drops the signal being made.
  void StartOutput();
  // Stop: no-op unless running or preparing. Returns once the device has reported closing, or after
  // the bound (kStopWaitMillis): then the device is abandoned, the run goes idle through the closed
  // handler and DeviceFailed is reported.
  void StopOutput();
  // stepWarningShown := false; then restart with the present settings when running.
  void RestartIfRunning();
  // Stop when running (then disarm the restart, clear stepWarningShown), else start.
  void Toggle();
  // One step up (up true) or down in "Manual" after the next step (sets g.run.nudgeDirection).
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
  // A start's signal is being made off the owner's thread (StartOutput); not yet running.
  bool preparing() const { return prep_.busy && (!prep_.dropped || prep_.startAgain); }
  // The preparing thread still runs (also for a start that was stopped meanwhile).
  bool preparationBusy() const { return prep_.busy; }
  bool stopWaiting() const { return inStopWait_; }  // inside StopOutput's wait
  bool deviceOpen() const;  // from a successful open until the closed report was handled
  bool stepWarningShown() const { return stepWarningShown_; }
  void setStepWarningShown(bool shown) { stepWarningShown_ = shown; }
  bool sweepPlayedToEnd() const { return playedToEnd_; }  // the last run ended by itself
  int64_t underruns() const;            // gaps the device reported, over the run's life
  int64_t standStills() const;          // the device's clock stood still (OutputDevice's)
  double standStillSeconds() const;     // their total length
  int64_t framesPlayed() const;         // frames the present (or last) open has played
  double outputLatencySeconds() const;  // the device's latency of the open stream
  // Step buffers submitted in the present (or last) run.
  int32_t buffersSubmitted() const { return submitted_; }

  // The longest StopOutput waits for the closed report.
  static constexpr int32_t kStopWaitMillis = 2000;
  // The longest a close after a failure the device reported itself is waited for: a frozen
  // sound server holds PortAudio's stop inside the library, and the failure has been found
  // already, so the run ends with it soon rather than after the stop's whole bound.
  static constexpr int32_t kFailedCloseWaitMillis = 500;

  // Step buffers in flight in the stepped speeds. A buffer is handed back only once it has
  // been heard, so what is queued behind the step being heard is all the time a refill has,
  // and all the device can buffer. A device that plays as fast as it is asked (latency 0) gets
  // two; a paced one enough that the steps queued behind the one being heard last at least
  // kRefillCoverSeconds: two for steps of 200 ms and more (the window's default 250 ms steps),
  // eleven for 20 ms, kMaxStepBuffers below about 6.5 ms (1 ms steps then keep 31 ms queued).
  static constexpr int32_t kMaxStepBuffers = 32;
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
  // The source's next step into header's buffer (RefillStepBuffer), submitted, with what it
  // holds noted; nothing once the signal has ended or a stop is under way. reportMarker: a marker
  // gap is reported at once (the first two steps of a run), else when the step before it begins.
  void RefillStepBuffer(int32_t buffer, bool reportMarker);
  // StopOutput's bounded wait (millis); abandons a device that never closes.
  void WaitForClose(int32_t millis = kStopWaitMillis);
  void FailAtOpen(const char* why);  // nothing could be queued: close, report at the close
  // The device open of a start whose plan is done; the signal is made at the open report
  // unless it was prepared.
  void OpenDevice();
  void BeginPreparation();
  void PreparationDone();  // owner's thread, once the preparing thread has ended
  void DropPreparation();  // a stop while preparing

  Generator& g_;
  OutputOwner& owner_;
  ManualTuning* manual_ = nullptr;
  SourceOptions sourceOptions_;
  OutputDevice& device_;
  // Every submit of the run goes through here: the tap first, when there is one, then the
  // device.
  struct TappedSubmitter {
    explicit TappedSubmitter(OutputDevice& d) : device(d) {}
    void Submit(WaveHeader& header, double frequencyHz);
    void Restart();  // a new open: frames count from 0
    struct Sent {
      const WaveHeader* header = nullptr;
      int64_t startFrame = 0;
      double frequencyHz = 0.0;
    };
    OutputDevice& device;
    SubmitTap* tap = nullptr;
    int64_t framesSubmitted = 0;                                   // in this open
    int32_t bytesPerFrame = kDefaultOutputFormat.bytesPerFrame();  // of the present open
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
  OutputFormat format_ = kDefaultOutputFormat;  // what the present (or last) open asked for
  std::string deviceId_;

  // The present open's signal; kept until the device has closed, as a looped header plays the
  // source's own block.
  std::unique_ptr<SignalSource> source_;
  // A looped signal made off the owner's thread: from a generator of its own (prepared.g, kept
  // from start to start like the window's block room), so nothing the owner does meanwhile
  // touches what the thread reads; the source it makes is the next open's (and renders from
  // that generator while it plays).
  struct Preparation {
    std::unique_ptr<Generator> g;
    std::unique_ptr<SignalSource> source;
    std::string problem;  // the level checks' (StartLevelProblem): refused, nothing is made
    std::thread thread;
    bool busy = false;        // the thread has been started and not yet joined
    bool dropped = false;     // a stop came: the signal is not played
    bool startAgain = false;  // a start came meanwhile: start anew once the thread is done
  };
  Preparation prep_;
  // The step buffers and their headers, kept for the run's life: each grows to the longest
  // step asked of it and is never made smaller, so no buffer a device may still read moves.
  // 32-bit units keep every sample aligned.
  std::array<std::vector<uint32_t>, kMaxStepBuffers> stepRoom_{};
  std::array<WaveHeader, kMaxStepBuffers> headers_{};
  WaveHeader blockHeader_;  // the looped block's

  // What each step buffer of the run that is still in flight holds, by submit count modulo the
  // ring.
  struct IssuedStep {
    long double hz = 0.0L;  // its frequency (the marker gap's: the step it stands for)
    bool markerGap = false;
  };
  IssuedStep& Issued(int32_t submitted) {
    return issued_[static_cast<std::size_t>(submitted) % issued_.size()];
  }
  std::array<IssuedStep, kMaxStepBuffers> issued_{};
  int32_t inFlight_ = 2;
  int32_t submitted_ = 0;  // step buffers submitted in this run
};

}  // namespace tessimar::output
