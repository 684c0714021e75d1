/*
 * Renders the signal that the options describe into a WAV file or onto standard output. Unusable
 * combinations of options are refused before the generator is set up. Then one of two paths
 * supplies the samples: a single pass without --seconds, or an offline output run with it. Both
 * give the same write helper a byte count known in advance and a callback that produces the
 * samples, and both leave an ExportResult that decides the exit status.
 */
#include "cli/ExportCommand.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandOptions.h"
#include "cli/ExportDescription.h"
#include "cli/ReproducingCommand.h"
#include "cli/UsageError.h"
#include "output/OfflineRun.h"
#include "synth/FormatRender.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/SampleFormat.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "wavfile/PassDescription.h"
#include "wavfile/SignalDescription.h"
#include "wavfile/WavExport.h"

namespace tessimar::cli {
namespace {

constexpr const char kCommand[] = "tessimar export";

// A percentage on standard error, redrawn at most five times a second, for a terminal only.
class TerminalProgress final : public wavfile::ExportProgress {
 public:
  // With --quiet, or when standard error is redirected, shown_ is false and Progress draws
  // nothing, so a log file gets no redraw codes.
  explicit TerminalProgress(bool quiet) : shown_(!quiet && ::isatty(STDERR_FILENO) == 1) {}
  ~TerminalProgress() override {
    // Goes back to the start of the line and erases it, which is needed only if a percentage was
    // drawn.
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool Progress(int64_t done, int64_t total) override {
    // total is the divisor of the percentage below, so zero must not get past this line.
    if (!shown_ || total <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    // The first call is drawn at once and so is the one where done reaches total; calls between
    // them wait until 200 ms have passed since the last drawing.
    if (drawn_ && now - last_ < std::chrono::milliseconds(200) && done < total) return true;
    last_ = now;
    drawn_ = true;
    // Multiplying before the integer division keeps the percentage: 2646000 of 5292000 bytes gives
    // 50, where dividing first would give 0 until the end.
    std::fprintf(stderr, "\rwriting: %3d%% (%.1f of %.1f MB)", static_cast<int>(100 * done / total),
                 static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6);
    std::fflush(stderr);
    return true;
  }

 private:
  bool shown_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

int RunExport(int argc, char** argv) {
  CommandOptions options;
  std::string file;
  if (const std::optional<int> status = ParseSubcommand(
          kCommand,
          "Write a test signal to a stereo WAV file (16-bit, 44100 Hz unless --rate and --format "
          "choose another): one pass as Save As writes it, or with --seconds what playing "
          "would put out.",
          argc, argv, options, &file)) {
    return *status;
  }
  TerminalProgress progress(options.quiet);
  if (file.empty()) {
    return UsageError(kCommand, "FILE: an empty name; give a file name, or - for standard output");
  }
  // "-": the file goes to standard output, sizes first (the length is known before the first
  // sample); progress and warnings stay on standard error.
  const bool toStdout = file == "-";
  if (toStdout && ::isatty(STDOUT_FILENO) == 1) {
    return UsageError(kCommand,
                      "-: standard output is a terminal; redirect it to a file or a pipe");
  }
  if (toStdout && options.describe) {
    return UsageError(kCommand,
                      "--describe: the description is written after the samples, which a stream "
                      "cannot go back to; give a FILE instead of -");
  }
  // Chooses the destination for both paths. The stream form takes no description, which is why
  // --describe with - is refused above. description is passed as a pointer, so produce may still
  // fill what it points to while the samples are being written.
  const auto write = [&](int64_t dataBytes, const std::function<bool(SampleSink&)>& produce,
                         const wavfile::SignalDescription* description) {
    return toStdout ? wavfile::StreamWaveFile(STDOUT_FILENO, "standard output", dataBytes, produce,
                                              &progress, options.format)
                    : wavfile::WriteWaveFile(file, dataBytes, produce, &progress, description,
                                             options.format);
  };
  if (!options.seconds && options.markers) {
    return UsageError(kCommand,
                      "--markers: marker gaps belong to playing; add --seconds S to render them");
  }
  if (!options.seconds && options.phaseStepping) {
    return UsageError(kCommand,
                      "--phase-step/--phase-period: phase steps belong to playing; add "
                      "--seconds S to render them");
  }

  // The seed has to be settled before SetUpGenerator and ReproducingCommand, since both are given
  // these options. A seed from the user is kept.
  if (options.describe && options.speedMode == kWhiteNoise && !options.seed) {
    // A described file names its seed, so that its command writes the same noise again.
    options.seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  Generator g;
  ManualBars bars;
  SetUpGenerator(options, g, bars);
  const output::OfflineSettings start = StartSettings(options);
  // Both paths call this only after their start has been accepted, so a refused start prints its
  // reason without warnings around it.
  auto printWarnings = [&options](const std::vector<StartWarning>& warnings) {
    if (options.quiet) return;
    for (const StartWarning& w : warnings) {
      std::fprintf(stderr, "%s: warning: %s\n", kCommand, FormatWarning(w.caption, w.text).c_str());
    }
    for (const std::string& line : AliasWarnings(options)) {
      std::fprintf(stderr, "%s: warning: %s\n", kCommand, line.c_str());
    }
  };

  wavfile::ExportResult result;
  wavfile::SignalDescription description;
  // Null without --describe. Otherwise it points to description, which is filled later: before the
  // write for one pass, during it for a played run.
  const wavfile::SignalDescription* described = options.describe ? &description : nullptr;
  if (!options.seconds) {
    // One pass as Save As writes it, after the checks a start makes: the default format's own
    // path, or the format path, whose description counts frames at the format's rate.
    std::string usage;
    // A refusal comes back in usage, so that text must be looked at before the warnings in check
    // are used.
    const StartCheck check = StartOnePass(options, g, usage);
    if (!usage.empty()) return UsageError(kCommand, usage);
    printWarnings(check.warnings);
    if (options.describe) {
      description = wavfile::DescribePass(g);
      description.comment = ReproducingCommand(options, file);
    }
    if (!IsDefaultFormat(options.format)) {
      result = write(
          FormatPassFrames(g.selection) * BytesPerFrame(g.selection.format),
          [&](SampleSink& sink) { return RenderFormatPass(g, sink, &bars); }, described);
    } else {
      result = write(
          wavfile::ExpectedExportBytes(g),
          [&](SampleSink& sink) {
            PrepareSignal(g, &sink, &bars);
            return true;  // the writer's own state tells whether every write went through
          },
          described);
    }
  } else {
    // What playing puts out, in every format: the output run itself, over the offline device.
    // The start takes the whole hertz from the texts; the thousandths beyond them stay here.
    g.selection.f1Millis = options.f1Millis;
    g.selection.f2Millis = options.f2Millis;
    output::OfflineRun run(g, start, &bars);
    // Seconds become whole frames here: --seconds 1.5 in the default format is 66150 frames, and
    // 0.0001 is 4.41, rounded to 4.
    const int64_t frames = IsDefaultFormat(g.selection.format)
                               ? static_cast<int64_t>(std::llround(*options.seconds * kSampleRate))
                               : FramesAtRate(g.selection.format.sampleRate, *options.seconds);
    // A failed start has two causes with different exit statuses: a refusal of the settings counts
    // as bad usage, while a device that did not open gives 1.
    if (!run.Start(frames)) {
      if (!run.refusal().empty()) {
        return UsageError(kCommand, StartProblemUsage(run.refusal(), start));
      }
      std::fprintf(stderr, "%s: %s\n", kCommand, run.openError().c_str());
      return 1;
    }
    printWarnings(run.warnings());
    result = write(
        run.FramesFor() * BytesPerFrame(g.selection.format),
        [&](SampleSink& sink) {
          const bool played = run.Play(sink);
          // The events and the count of frames written are complete only after Play, so the
          // description cannot be made earlier. described already points to it, and the writer
          // puts it after the samples.
          if (options.describe) {
            // Only looped modes have a block whose cues repeat; the others pass an empty list.
            const std::vector<wavfile::Cue> blockCues = IsLoopedMode(g.selection.speedMode)
                                                            ? wavfile::BlockCues(g)
                                                            : std::vector<wavfile::Cue>{};
            description = DescribePlayed(run.events(), run.framesWritten(), blockCues);
            description.comment = ReproducingCommand(options, file);
          }
          return played;
        },
        described);
  }
  if (!result.ok()) {
    // A reader that went away has all it wanted: no word about it.
    if (toStdout && result.errorNumber == EPIPE) return 1;
    std::fprintf(stderr, "%s: %s\n", kCommand,
                 result.message.empty() ? "export cancelled" : result.message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tessimar::cli
