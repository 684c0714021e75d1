// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An owner of the output run for in-process tests: fixed inputs, every effect recorded, and
// its sound device, whose reports are woken through a condition variable as `tessimar play`
// does. A run is made as OutputRun(g, owner, owner.device). The channel relation is the
// generator's own (g.selection.channelMode), as the window's control writes it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "audio/WaveOut.h"
#include "output/OutputRun.h"
#include "synth/StartPlan.h"

namespace tessimar::audio::test {

class RecordingOwner : public output::OutputOwner {
 public:
  std::string f1 = "300";
  std::string f2 = "3000";
  int32_t duration = 45;
  bool markers = false;
  bool saveOk = true;

  int opened = 0;  // RunStarted calls
  int closed = 0;  // RunStopped calls
  int locked = 0;  // SettingsLocked calls
  int limitReached = 0;
  bool slowLoopArmed = false;
  bool frequencyVisible = false;
  std::vector<std::string> frequencies;   // NowPlaying texts, in order
  std::vector<std::string> markersShown;  // MarkerPassed texts other than "Last at:"
  std::vector<std::string> warnings;      // PlanWarning captions
  std::vector<std::string> openErrors;
  std::vector<std::string> failures;
  std::vector<std::string> refusals;
  // Runs inside WaitForDevice, once per call (for clicks during the stop's wait).
  std::function<void()> duringWait;
  // Checks made at every open report and every close, with the state as the report left it.
  std::function<void()> onOpened;
  std::function<void()> onClosed;
  // Told of every step label (NowPlaying and MarkerPassed texts other than "Last at:"), as it
  // comes.
  std::function<void(std::string_view)> onLabel;

  // The texts as the window reads its fields: a text that is no integer gives the fallback.
  StartInputs ReadStartInputs() override {
    StartInputs in;
    in.f1 = ParseFrequencyText(f1, kF1Fallback);
    in.f2 = ParseFrequencyText(f2, kF2Fallback);
    in.durationSeconds = duration;
    in.markers = markers;
    return in;
  }
  bool SaveSettings() override { return saveOk; }
  void RunStarted() override {
    ++opened;
    if (onOpened) onOpened();
  }
  void RunStopped() override {
    ++closed;
    frequencyVisible = false;
    if (onClosed) onClosed();
  }
  void SettingsLocked() override { ++locked; }
  void NowPlaying(std::string_view text, bool visible) override {
    frequencies.emplace_back(text);
    frequencyVisible = visible;
    if (onLabel) onLabel(text);
  }
  void MarkerPassed(std::string_view text) override {
    if (text == "Last at:") return;
    markersShown.emplace_back(text);
    if (onLabel) onLabel(text);
  }
  void PlanWarning(std::string_view caption, std::string_view) override {
    warnings.emplace_back(caption);
  }
  void StartRefused(std::string_view text) override { refusals.emplace_back(text); }
  void OpenFailed(std::string_view text) override { openErrors.emplace_back(text); }
  void RunFailed(std::string_view text) override { failures.emplace_back(text); }
  void ArmRestart(bool armed) override { slowLoopArmed = armed; }
  void WaitForDevice(int32_t maxMillis) override {
    if (duringWait) duringWait();
    WaitForReports(maxMillis);
  }
  // The device's notify (any thread).
  void ReportsQueued() {
    {
      std::lock_guard lock(mutex_);
      queued_ = true;
    }
    wake_.notify_all();
  }
  void LimitReached() override { ++limitReached; }

  // Waits up to maxMillis for a report to be queued.
  void WaitForReports(int32_t maxMillis) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(maxMillis), [this] { return queued_; });
    queued_ = false;
  }

  // Dispatches reports until done() holds or the time runs out; returns done().
  bool PumpUntil(output::OutputRun& run, const std::function<bool()>& done, int32_t maxMillis) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMillis);
    for (;;) {
      const bool more = run.DispatchReports();
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      if (!more) WaitForReports(10);
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool queued_ = false;

 public:
  // The run's device; its reports wake WaitForReports. Last, so that the reports its
  // destruction queues still find the members above.
  WaveOut device{[this] { ReportsQueued(); }};
};

}  // namespace tessimar::audio::test
