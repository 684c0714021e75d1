// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an output run needs from the one who runs it (the window, `tessimar play`): the start's
// inputs, the saving of settings, and the run's events in its own terms. Every call comes on the
// owner's thread, from inside an OutputRun member function.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "synth/StartPlan.h"

namespace tessimar::output {

class OutputOwner {
 public:
  virtual ~OutputOwner() = default;

  // --- Inputs read by a start ---
  // F1 and F2 as the owner reads them (the window parses its fields, with their fallbacks, and
  // puts their thousandths into the selection), the slow sweep's duration and the markers. The
  // run fills in whether the plan's warnings were shown.
  virtual StartInputs ReadStartInputs() = 0;

  // Saves the settings before the device opens. false abandons the start; the owner has
  // already shown why.
  virtual bool SaveSettings() = 0;

  // --- Events ---
  // The device has opened and the first buffers are being queued.
  virtual void RunStarted() = 0;
  // The device has closed (by a stop, a sweep played to its end, or a failure): the run is
  // idle and the settings it locked may change again.
  virtual void RunStopped() = 0;
  // A successful open: the channel relation, the markers and F1/F2 are fixed for this run.
  virtual void SettingsLocked() = 0;
  // The frequency now playing in the stepped modes ("%.0f Hz"), and whether it is to be shown.
  virtual void NowPlaying(std::string_view text, bool visible) = 0;
  // The last marker passed: "Last at:" at a start, "Last at:\r1414 Hz" after a marker gap.
  virtual void MarkerPassed(std::string_view text) = 0;
  // A slow-sweep plan warning, to be acknowledged before the start goes on. text may hold '\r'.
  virtual void PlanWarning(std::string_view caption, std::string_view text) = 0;
  // F1/F2 that cannot be played in this mode; nothing was saved or opened.
  virtual void StartRefused(std::string_view text) = 0;
  // The device could not be opened; the run is idle again when this is called.
  virtual void OpenFailed(std::string_view text) = 0;
  // The device failed while playing, or never reported closing; the run has gone idle (after
  // RunStopped) when this is called.
  virtual void RunFailed(std::string_view text) = 0;
  // The "Slow - loop" restart, one second after a sweep played to its end, when the signal does
  // not pause in its own stream (SourceOptions::pauseInStream): armed true, disarmed false.
  // Arming while armed must not move the restart. When it is due the owner disarms it and calls
  // OutputRun::Toggle.
  virtual void ArmRestart(bool armed) = 0;
  // The nested wait of a stop: handle the owner's pending events (which may include a
  // DispatchReports call) for at most maxMillis, returning early once the device has queued a
  // report. The stop calls DispatchReports itself between waits.
  virtual void WaitForDevice(int32_t maxMillis) = 0;
  // The play limit set with SetPlayLimit has played out (the run itself does not stop).
  virtual void LimitReached() {}

  // --- A looped signal prepared off the owner's thread ---
  // A looped block can take a second to make (pink noise at 192 kHz, a pulse's design; the
  // rows that say so, SpeedTraits::slowToMake): an owner with an event loop to keep turning
  // (the window) has it made on a thread of the run's own, and opens the device once it is
  // ready. The command line does not: it makes the signal
  // at the open, on its own thread, as every stepped speed is made.
  virtual bool PreparesOffThread() const { return false; }
  // Any thread: done is to be called on the owner's thread soon (a queued call), unless the
  // owner is gone by then.
  virtual void PostToOwner(std::function<void()> done) { done(); }
  // The start's signal is being made (true), or no longer (false: it is ready and the device
  // opens, or the start was stopped before it was ready).
  virtual void Preparing(bool preparing) { (void)preparing; }
};

}  // namespace tessimar::output
