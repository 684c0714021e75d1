#pragma once
// An output run played offline: the same OutputRun as a live run, over the OfflineDevice, so
// that `tessimar export --seconds` writes frame for frame what playing puts out. The owner's
// part of a live run is taken over as a scripted run does it: the settings are never saved,
// warnings are kept for the caller, phase steps come from a PhaseStepClock on the played
// frames, and the "Slow - loop" restart's second of waiting is written as 44100 frames of
// silence (not played time for the clock) before the run is started again.
//
// Use: Start (before the file is opened: it makes the start checks and the plan), FramesFor,
// then Play into the file's sink.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/OfflineDevice.h"
#include "output/OutputOwner.h"
#include "output/OutputRun.h"
#include "synth/PhaseStepClock.h"
#include "synth/StartPlan.h"

namespace tessimar {
struct Generator;
class ManualTuning;
class SampleSink;
}  // namespace tessimar

namespace tessimar::output {

// What the owner of an offline run supplies: the start's inputs and phase stepping.
struct OfflineSettings {
  std::string f1Text;  // as typed (Hz)
  std::string f2Text;
  int32_t durationSeconds = 45;         // slow-sweep duration
  bool markers = false;                 // half-octave marker gaps
  int32_t channelItem = 0;              // channel relation item index, 3 is "90 degrees"
  bool phaseStepping = false;           // a phase step every period of played audio
  int32_t phaseStepDegrees = 6;         // 0..180
  int32_t phaseStepPeriodSeconds = 30;  // 5..300
};

// Where something begins in the output, in frames of the whole output (restart pauses
// included), as the run queued it. A buffer queued but cut off by the end of the output has its
// event all the same; events at or past framesWritten() are not in the file.
struct PlayedEvent {
  enum class Kind : uint8_t {
    kStep,       // a plan step's tone buffer (slow speeds), at hz
    kMarkerGap,  // a silent marker step in place of the step at hz
    kPhaseStep,  // the first tone buffer after a phase step of degrees
    kRestart,    // "Slow - loop" started again (count: restarts so far)
    kBlock,      // a looped block of blockFrames frames, repeated from here to the end
  };
  Kind kind = Kind::kStep;
  int64_t frame = 0;
  long double hz = 0.0L;
  int32_t degrees = 0;
  int32_t count = 0;
  int64_t blockFrames = 0;
};

class OfflineRun final : private OutputOwner, private OfflineDevice::SubmitObserver {
 public:
  // g and manual (nullptr leaves both channels at f1 in "Manual") outlive the run.
  OfflineRun(Generator& g, const OfflineSettings& settings, ManualTuning* manual = nullptr);
  ~OfflineRun() override;
  OfflineRun(const OfflineRun&) = delete;
  OfflineRun& operator=(const OfflineRun&) = delete;

  // Starts the run as a start of output does, to put out totalFrames frames in all (silence
  // included). false: refused (refusal() holds FrequencyProblem's text) or the device did not
  // open (openError()). warnings() then holds the plan warnings the start raised.
  bool Start(int64_t totalFrames);

  // Frames Play writes: totalFrames, or fewer in "Slow" when its plan is shorter. After Start.
  int64_t FramesFor() const;

  // Plays the started run into sink until FramesFor() frames are out or the run has ended by
  // itself, then stops it. false when the sink refused a write; framesWritten() then tells how
  // far it got.
  bool Play(SampleSink& sink);

  int64_t framesWritten() const;                  // frames put into the sink, silence included
  int32_t restarts() const { return restarts_; }  // "Slow - loop" restarts made so far
  const PhaseStepClock& clock() const { return clock_; }
  const std::vector<StartWarning>& warnings() const { return warnings_; }
  const std::vector<PlayedEvent>& events() const { return events_; }  // in order of frame
  const std::string& refusal() const { return refusal_; }
  const std::string& openError() const { return openError_; }

 private:
  // OutputOwner
  std::string F1Text() override { return settings_.f1Text; }
  std::string F2Text() override { return settings_.f2Text; }
  int32_t DurationSeconds() override { return settings_.durationSeconds; }
  bool MarkersWanted() override { return settings_.markers; }
  int32_t ChannelItem() override { return settings_.channelItem; }
  bool SaveSettings() override { return true; }
  void RunStarted() override;
  void RunStopped() override;
  void SettingsLocked() override {}
  void NowPlaying(std::string_view, bool) override;
  void MarkerPassed(std::string_view text) override;
  void PlanWarning(std::string_view caption, std::string_view text) override;
  void StartRefused(std::string_view text) override { refusal_ = text; }
  void OpenFailed(std::string_view text) override { openError_ = text; }
  void RunFailed(std::string_view) override { failed_ = true; }
  void ArmRestart(bool armed) override;
  void WaitForDevice(int32_t) override {}  // the offline device reports at once
  void LimitReached() override {}

  // OfflineDevice::SubmitObserver: notes what each queued buffer holds and where it lands.
  void Submitted(const WaveHeader& header, int64_t startFrame) override;

  int64_t framesPlayed() const;  // framesWritten() less what the device has written ahead
  bool StartOpen();              // sets the play limit to what is left and starts the run
  bool WriteSilence(int64_t frames);

  Generator& g_;
  OfflineSettings settings_;
  PhaseStepClock clock_;
  OfflineDevice device_;
  OutputRun run_;
  SampleSink* sink_ = nullptr;
  int64_t total_ = 0;         // frames to put out in all
  int64_t closedFrames_ = 0;  // frames played by the opens that have closed
  int64_t silence_ = 0;       // frames of restart pauses written
  int32_t restarts_ = 0;
  bool restartArmed_ = false;
  bool failed_ = false;
  std::vector<StartWarning> warnings_;
  std::vector<PlayedEvent> events_;
  int32_t seenPendingPhase_ = 0;  // g.run.pendingPhaseStep when last looked at
  std::string refusal_;
  std::string openError_;
};

}  // namespace tessimar::output
