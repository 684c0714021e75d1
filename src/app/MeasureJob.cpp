// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MeasureJob.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "analyse/MultitoneAnalysis.h"
#include "analyse/PlayedLevels.h"
#include "analyse/RecordingCheck.h"
#include "analyse/SweepAnalysis.h"
#include "analyse/ToneAnalysis.h"
#include "analyse/TwoToneAnalysis.h"
#include "audio/PlayRecord.h"
#include "output/OutputFormat.h"
#include "synth/MultitonePlan.h"
#include "synth/SampleRounder.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/SweepSignal.h"
#include "synth/TwoToneSignal.h"

namespace tessimar::app {
namespace {

// Runs one measurement from start to end on the calling thread: it settles what to play, renders
// it to memory, plays it while recording, then picks one channel and hands it to the analysis that
// fits the signal. RunMeasurement drives these stages in order and returns at the first one that
// fails, with the reason in words. The selection applied to the generator serves both the
// rendering and the analysis, so the recording is compared with what was really played. The stop
// flag and the progress fields are shared with the caller's thread.
constexpr double kSteadySeconds = 2.0;
constexpr int64_t kMultitoneBlocks = 4;
// The recording is interleaved in pairs, so a request's channel must be 1 or 2.
constexpr int kInputChannels = 2;
// The largest magnitude a recording's samples can hold: the input delivers floats at full
// scale 1 (a 16-bit source's largest code reads 32767/32768).
constexpr double kInputClipLevel = 32767.0 / 32768.0;

// The request's selection with the synchronized sweep in place of the window's signal.
Selection MeasuredSelection(const MeasureRequest& r, StartInputs& inputs) {
  // Starting from a copy keeps the window's format and channel gains; the lines below replace just
  // what shapes the sweep.
  Selection s = r.selection;
  inputs = r.inputs;
  if (r.ownSignal) return s;
  s.speedMode = kSyncSweep;
  s.sweepLinear = false;
  // Any thousandths of a hertz left from the window are removed, so the ends are 20 and 20000 Hz
  // exactly.
  s.f1Millis = 0;
  s.f2Millis = 0;
  s.sweepSeconds = kMeasureSweepSeconds;
  s.leadInSeconds = kMeasureLeadInSeconds;
  inputs.f1 = ParsedFrequency::Of(20);
  inputs.f2 = ParsedFrequency::Of(20000);
  return s;
}

// What the source makes in the selection's format, interleaved, as the device plays it: one
// pass (onePass), or the first `frames` frames of playing. frames is set to what was made.
std::vector<unsigned char> Render(Generator& g, bool onePass, int64_t& frames) {
  SourceOptions options;
  options.onePass = onePass;
  SignalSource source(g, nullptr, options);
  // A negative end counts as zero frames; the block is then empty and RunMeasurement reports that
  // there is nothing to play.
  if (onePass) frames = std::max<int64_t>(source.endFrame(), 0);
  const int32_t bytes = source.bytesPerFrame();
  std::vector<unsigned char> block(static_cast<std::size_t>(frames * bytes));
  int64_t made = 0;
  while (made < frames) {
    // The source may return fewer frames than asked, so each piece goes right behind the last one,
    // at made * bytes.
    const int64_t n = source.Render(frames - made, block.data() + made * bytes, nullptr);
    // A source that makes nothing more ends the loop, which would otherwise spin for ever.
    if (n <= 0) break;
    made += n;
  }
  frames = made;  // a pass ends where the source says
  block.resize(static_cast<std::size_t>(made * bytes));
  return block;
}

}  // namespace

std::string MeasuredSignalText(const MeasureRequest& request) {
  if (!request.ownSignal) {
    StartInputs inputs;
    Selection s = MeasuredSelection(request, inputs);
    // The selection has not been through Plan here, so its ends are filled in from the parsed
    // fields before the shape is worked out.
    s.f1 = inputs.f1.hz;
    s.f2 = inputs.f2.hz;
    const SweepShape shape = SweepShapeOf(s, s.format.sampleRate, true);
    char text[120];
    // The length printed is the shape's frame count over its rate, not the seconds asked for;
    // snprintf cuts a text that is too long for the buffer.
    std::snprintf(text, sizeof text, "the synchronized sweep %d .. %d Hz, %.3f s", s.f1, s.f2,
                  static_cast<double>(shape.sweepFrames) / shape.rate);
    return text;
  }
  const SpeedTraits* speed = FindSpeed(request.selection.speedMode);
  return speed != nullptr ? "the main window's signal (" + std::string(speed->shortForm) + ")"
                          : std::string("the main window's signal");
}

MeasureOutcome RunMeasurement(const MeasureRequest& request, const std::atomic<bool>& stop,
                              MeasureProgress& progress) {
  MeasureOutcome out;
  progress.stage = MeasureProgress::kPreparing;
  StartInputs inputs;
  const Selection asked = MeasuredSelection(request, inputs);
  // The signal kinds are told apart once, here; the choice of play length, of lowest frequency and
  // of analysis all follow from these flags. A sine with harmonics is read as a tone.
  const bool sweep = asked.speedMode == kSyncSweep;
  const bool tone = asked.speedMode == kNoSweep || asked.speedMode == kHarmonics;
  const bool twoTone =
      asked.speedMode == kSmpte || asked.speedMode == kDin || asked.speedMode == kCcif;
  const bool multitone = asked.speedMode == kMeasurementMultitone;
  // Played for a while and read from its steady part, not as one pass.
  const bool steady = tone || twoTone || multitone;
  // Refused before anything is rendered or a device is opened, since no analysis below could read
  // it.
  if (!sweep && !steady) {
    const SpeedTraits* speed = FindSpeed(asked.speedMode);
    out.problem =
        "the Measure window reads the synchronized sweep, steady tones (\"No sweep\", the sine "
        "with harmonics), the SMPTE, DIN and CCIF pairs and the measurement multitone; the main "
        "window plays " +
        (speed != nullptr ? std::string(speed->shortForm) : std::string("another signal")) +
        ": measure the synchronized sweep, or choose one of those";
    return out;
  }
  inputs.stepWarningShown = true;
  // Steady signals are planned as ordinary playing and a sweep as one pass, matching the onePass
  // argument given to Render below.
  const StartPlan plan = Plan(asked, inputs, steady ? StartPurpose::kPlay : StartPurpose::kOnePass);
  if (!plan.problem.empty()) {
    out.problem = "the signal cannot be played: " + plan.problem;
    return out;
  }
  Generator g;
  ApplyStart(g, plan);
  // From here on the generator's own selection is used, not asked, so the figures refer to what
  // ApplyStart set up.
  const Selection& s = g.selection;
  const int32_t rate = s.format.sampleRate;
  const bool right = request.channel == 2;
  const long double gain = right ? s.rightGain : s.leftGain;
  // A channel with zero gain would record as silence; saying so now spares the user a whole take
  // and a less clear message.
  if (gain == 0.0L) {
    out.problem = std::string("the ") + (right ? "right" : "left") +
                  " channel plays nothing (it is switched off in the main window): read the other "
                  "channel, or switch it on";
    return out;
  }
  MultitoneDesign design;
  if (multitone) {
    // Needed before rendering, because the block length decides how long the signal plays.
    design = DesignMultitone(s.multitone, rate);
    if (!design.error.empty()) {
      out.problem = "the multitone cannot be made: " + design.error;
      return out;
    }
  }
  // A steady signal plays for kSteadySeconds (the multitone at least kMultitoneBlocks blocks):
  // its steady part is read, its ends left out.
  int64_t frames = 0;
  if (steady) {
    // The longer of the two wins. At 48000 Hz two seconds are 96000 frames; a multitone block of
    // 65536 frames asks for 4 * 65536 = 262144, so that is played.
    frames =
        std::max<int64_t>(std::llround(kSteadySeconds * rate), kMultitoneBlocks * design.frames);
  }
  const std::vector<unsigned char> block = Render(g, !steady, frames);
  // Render has set frames to what it really made, so this also catches a source that gave nothing.
  if (frames <= 0) {
    out.problem = "the signal has no frames to play";
    return out;
  }
  if (stop) {
    out.cancelled = true;
    return out;
  }
  // Set before the stage changes, so a thread that sees kPlaying also finds the length.
  progress.playSeconds = static_cast<double>(frames) / rate;
  progress.stage = MeasureProgress::kPlaying;
  audio::PlayRecordRequest take;
  take.outputId = request.outputId;
  take.inputId = request.inputId;
  take.format = output::OutputFormatFor(s.format);
  // Just a pointer: block must stay alive and unchanged until PlayRecord returns.
  take.block = block.data();
  take.frames = frames;
  take.inputChannels = kInputChannels;
  take.stop = &stop;
  audio::PlayRecordResult taken = audio::PlayRecord(take);
  // A stop that arrives as the take ends counts as a cancel too, and it is tested before the
  // take's own problem so that a cancel is not shown as a failure.
  if (taken.outcome == audio::PlayRecordResult::Outcome::kStopped || stop) {
    out.cancelled = true;
    return out;
  }
  if (!taken.ok()) {
    out.problem = taken.problem;
    return out;
  }
  std::vector<float>& recorded = taken.recording;
  const int recordedChannels = kInputChannels;
  progress.stage = MeasureProgress::kAnalysing;
  const auto count = static_cast<std::size_t>(recorded.size() / recordedChannels);
  std::vector<double> x(count);
  const auto c = static_cast<std::size_t>(request.channel - 1);
  // Picks one channel out of the interleaved pairs: for channel 2, c is 1 and x gets samples 1, 3,
  // 5 and so on.
  for (std::size_t i = 0; i < count; ++i) x[i] = recorded[i * recordedChannels + c];
  recorded = {};

  analyse::AnalysisResult& result = out.result;
  result.file = "the recording from " +
                (request.inputName.empty() ? std::string("the default input") : request.inputName);
  result.reference =
      MeasuredSignalText(request) + " on " +
      (request.outputName.empty() ? std::string("the default output") : request.outputName);
  result.channel = request.channel;
  result.rate = rate;
  TwoTonePair pair;
  // The pair is needed before the recording check, which wants the lowest frequency played, and
  // again for the analysis.
  if (twoTone) {
    pair = EffectivePair(s, s.speedMode == kSmpte ? kSmptePair
                            : s.speedMode == kDin ? kDinPair
                                                  : kCcifPair);
  }
  // Whole hertz plus thousandths: 997 and 500 give 997.5 Hz. This stands for a tone; the other
  // kinds replace it below.
  double lowestHz = s.f1 + s.f1Millis / 1000.0;
  if (sweep) {
    lowestHz = SweepShapeOf(s, rate, true).f1;
  } else if (twoTone) {
    lowestHz = static_cast<double>(pair.lowHz);
  } else if (multitone) {
    // A bin number becomes hertz as bin * rate / block length: bin 14 of 32768 frames at 48000 Hz
    // is about 20.51 Hz. The first bin is taken as the lowest.
    lowestHz = static_cast<double>(design.bins.front()) * rate / static_cast<double>(design.frames);
  }
  // The input's own full scale: it delivers floats, clipped where its source was.
  if (std::string problem = analyse::RecordingProblem(x, kInputClipLevel, rate, lowestHz);
      !problem.empty()) {
    out.problem = problem;
    return out;
  }
  if (sweep) {
    // Describes the sweep with the gain of the channel being read, so the response is relative to
    // what that channel played.
    const analyse::PlayedSweep p = analyse::SweepAsPlayed(s, rate, gain, right);
    if (std::string problem = analyse::AnalyseSweep(x, p, result.sweepReading); !problem.empty()) {
      out.problem = problem;
      return out;
    }
    // In each branch the signal kind is set after its analysis succeeds; after a problem the
    // result must not be used.
    result.signal = analyse::AnalysedSignal::kSweep;
    result.sweep = p;
  } else if (twoTone) {
    // The CCIF pair is judged by its difference tones, SMPTE and DIN by the sidebands.
    const analyse::ImdMethod method = s.speedMode == kCcif ? analyse::ImdMethod::kDifferenceTones
                                                           : analyse::ImdMethod::kSidebands;
    if (std::string problem =
            analyse::AnalyseTwoTone(x, rate, pair.lowHz, pair.highHz, method, result.twoTone);
        !problem.empty()) {
      out.problem = problem;
      return out;
    }
    const SpeedTraits* speed = FindSpeed(s.speedMode);
    result.signal = analyse::AnalysedSignal::kTwoTone;
    result.pairName = speed != nullptr ? std::string(speed->shortForm) : std::string();
  } else if (multitone) {
    // The amplitude played at each tone, for the channel read; the analysis gets it as the
    // reference beside the recording.
    const std::vector<double> played =
        analyse::MultitoneAmplitudes(s, design, analyse::PeakAsRead(s, gain), right);
    if (std::string problem = analyse::AnalyseMultitone(x, rate, design.bins, design.frames, played,
                                                        result.multitone);
        !problem.empty()) {
      out.problem = problem;
      return out;
    }
    result.signal = analyse::AnalysedSignal::kMultitone;
  } else {
    // The frequency the tone should have, kept in the result as well as given to the analysis.
    result.expectedHz = s.f1 + s.f1Millis / 1000.0;
    if (std::string problem = analyse::AnalyseTone(x, rate, result.expectedHz, false, result.tone);
        !problem.empty()) {
      out.problem = problem;
      return out;
    }
    result.signal = analyse::AnalysedSignal::kTone;
  }
  progress.stage = MeasureProgress::kDone;
  return out;
}

}  // namespace tessimar::app
