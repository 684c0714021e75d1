#pragma once
// One output run of the generator through the sound device: start (frequency texts, slow-sweep
// plan check, start phases, device open), the three device reports (opened, buffer done,
// closed), stop with its bounded wait, restart and the Start/Stop button's click. The window
// and `tessimar play` both drive it; what is about widgets reaches the owner through
// OutputOwner. Every member function runs on the owner's thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "audio/WaveOut.h"

namespace tessimar {
struct Generator;
class ManualTuning;
class PhaseStepClock;
}  // namespace tessimar

namespace tessimar::audio {

class OutputOwner {
 public:
  virtual ~OutputOwner() = default;

  // --- Inputs read by StartOutput ---
  virtual std::string F1Text() = 0;          // edtF1 as typed
  virtual std::string F2Text() = 0;          // edtF2 as typed
  virtual int32_t DurationSeconds() = 0;     // spnDuration's value (clamped to 5..3600 here)
  virtual bool OctaveMarkerChecked() = 0;    // chkOctaveMarker
  virtual int32_t ChannelItem() = 0;         // grpChannels' item index, 3 is "90 degrees"

  // Saves the settings before the device opens. false abandons the start; the owner has
  // already shown why.
  virtual bool SaveSettings() = 0;

  // --- Effects ---
  // The device-opened report: caption "&Stop   " and the lit lamp.
  virtual void OutputOpened() = 0;
  // The device-closed report: lblFnow hidden (SetFrequencyNow is not called for it), caption
  // "&Start   ", lamp off; enable grpChannels, grpOctaveMarkers, grpFrequencyRange,
  // grpSweepMode, grpSweepSpeed, chkOctaveMarker exactly when lblLastMarker is enabled, edtF1,
  // edtF2, both level bars and labels, chkLeft, chkRight.
  virtual void OutputClosed() = 0;
  // A successful open: disable grpChannels, grpOctaveMarkers, chkOctaveMarker, edtF1, edtF2.
  virtual void ControlsLockedForRun() = 0;
  // lblFnow's caption ("%.0f Hz") and whether it is shown.
  virtual void SetFrequencyNow(std::string_view text, bool visible) = 0;
  // lblLastMarker's caption: "Last at:" at start, "Last at:\r1414 Hz" after a marker gap.
  virtual void SetLastMarker(std::string_view text) = 0;
  // A slow-sweep plan warning (modal, warning icon, one OK). text may hold '\r'.
  virtual void PlanWarning(std::string_view caption, std::string_view text) = 0;
  // F1/F2 that cannot be played in this mode; nothing was saved or opened.
  virtual void StartRefused(std::string_view text) = 0;
  // The device could not be opened: the window shows text in its "Warning" box. The run is
  // idle again when this is called.
  virtual void OpenError(std::string_view text) = 0;
  // The device failed while playing, or never reported closing; the run has gone idle (after
  // OutputClosed) when this is called.
  virtual void DeviceFailed(std::string_view text) = 0;
  // TimerSlowLoop (1000 ms, one-shot): armed true, disarmed false. Arming a timer that is
  // already running must not restart it. When it fires the owner disarms it and calls
  // BitBtnStartStopClick.
  virtual void ArmSlowLoopTimer(bool armed) = 0;
  // The nested wait of StopOutput: handle the owner's pending events (which may include a
  // DispatchReports call) for at most maxMillis, returning early once ReportsQueued has been
  // signalled. StopOutput calls DispatchReports itself between waits.
  virtual void WaitForDevice(int32_t maxMillis) = 0;
  // Called from ANY thread, without locks held by the caller, whenever the device has queued
  // a report: the owner arranges for DispatchReports to run on its own thread soon.
  virtual void ReportsQueued() = 0;
  // The play limit set with SetPlayLimit has played out (the run itself does not stop).
  virtual void PlayLimitReached() {}
};

class OutputRun {
 public:
  // g, owner and manual (may be nullptr: both tones at f1 in "Manual") outlive the run.
  // clock, when given, is fed each handed-back buffer's frames before the buffer is refilled
  // (phase stepping counted in played audio); the window passes nullptr and writes
  // g.pendingPhaseStep from its own timer.
  OutputRun(Generator& g, OutputOwner& owner, ManualTuning* manual = nullptr,
            PhaseStepClock* clock = nullptr);
  ~OutputRun();  // stops a running output (bounded) and closes the device
  OutputRun(const OutputRun&) = delete;
  OutputRun& operator=(const OutputRun&) = delete;

  // Start: stop a running output first, F1/F2 from the owner's texts (150/300 fallbacks), the
  // frequency check, the slow-sweep plan check (warnings once until stepWarningShown is
  // cleared), SaveSettings, markers, "Last at:", start phases, stopping := false, open.
  // Refused (nothing happens) while StopOutput is waiting for the device to close.
  void StartOutput();
  // Stop: no-op unless running. Returns once the device has reported closing, or after the
  // bound (kStopWaitMillis): then the device is abandoned, the run goes idle through the
  // closed handler and DeviceFailed is reported.
  void StopOutput();
  // stepWarningShown := false; then restart with the present settings when running.
  void RestartIfRunning();
  // Stop when running (then disarm the slow-loop timer, clear stepWarningShown), else start.
  void BitBtnStartStopClick();
  // Page Up (up true) / Page Down on the Start/Stop button: one step in "Manual" at the next
  // refill (sets g.nudgeDirection).
  void Nudge(bool up);

  // Handles every report the device has queued, in order. Owner's thread only; safe to call
  // when nothing is queued and from inside the owner's nested wait.
  void DispatchReports();

  // `tessimar play --seconds`: the device plays exactly frames frames in the next open, then
  // PlayLimitReached is reported. Negative: no limit.
  void SetPlayLimit(int64_t frames);

  bool running() const;
  bool stopWaiting() const { return inStopWait_; }  // inside StopOutput's wait
  bool deviceOpen() const;     // from a successful open until the closed report was handled
  bool stepWarningShown() const { return stepWarningShown_; }
  void setStepWarningShown(bool shown) { stepWarningShown_ = shown; }
  bool sweepPlayedToEnd() const { return playedToEnd_; }  // the last run ended by itself
  int64_t underruns() const;   // gaps the device reported, over the run's life
  int64_t framesPlayed() const;  // frames the present (or last) open has played
  double outputLatencySeconds() const;  // PortAudio's latency of the open stream

  // The longest StopOutput waits for the closed report.
  static constexpr int32_t kStopWaitMillis = 2000;

 private:
  void MMWomOpen();
  void MMWomDone(WaveHeader* header);
  void MMWomClose();
  void HandleFailure(const WaveOutReport& report);
  void Refill(WaveHeader& header);
  void WaitForClose();  // StopOutput's bounded wait; abandons a device that never closes

  Generator& g_;
  OutputOwner& owner_;
  ManualTuning* manual_ = nullptr;
  PhaseStepClock* clock_ = nullptr;
  WaveOut device_;
  bool stepWarningShown_ = false;
  bool inStopWait_ = false;
  bool opened_ = false;        // the opened report of the present open has been handled
  bool playedToEnd_ = false;   // the plan of the last run played to its end
  bool failurePending_ = false;  // a mid-run failure is being closed; report it at the close
  std::string failureText_;
  int64_t playLimit_ = -1;
};

}  // namespace tessimar::audio
