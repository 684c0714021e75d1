// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ExportCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandOptions.h"
#include "cli/UsageError.h"
#include "command/ReproducingCommand.h"
#include "command/SelectionFromOptions.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/SignalSource.h"
#include "synth/StartPlan.h"
#include "wavfile/SweepInverse.h"
#include "wavfile/WavExport.h"

namespace tessimar::cli {
namespace {

// Renders the chosen signal to a WAV file or standard output in one straight run: parse the
// options, refuse combinations that make no sense, plan and apply the start, print warnings, then
// write. The order matters: each stage reads what the one before it settled, and both usage errors
// and a refused plan end the run before a sample is written. An inverse filter, if asked for,
// comes last. An empty signal or a failed write returns 1, a full success 0.
constexpr const char kCommand[] = "tessimar export";

// A percentage on standard error, redrawn at most five times a second, for a terminal only.
class TerminalProgress final : public wavfile::ExportProgress {
 public:
  // Decided once, at construction: with --quiet or a redirected standard error nothing is ever
  // drawn, so log files get no carriage returns.
  explicit TerminalProgress(bool quiet) : shown_(!quiet && ::isatty(STDERR_FILENO) == 1) {}
  ~TerminalProgress() override {
    // Back to the first column, then erase to the end of the line, so no percentage stays behind.
    // Skipped when nothing was drawn.
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  // Not copyable: each copy's destructor would erase the terminal line again.
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool Progress(int64_t done, int64_t total) override {
    // A total of zero would divide by zero in the percentage below.
    if (!shown_ || total <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once and the last (done == total) is never held back, so 100% shows.
    // Calls at 0, 150 and 250 ms draw at 0 and 250.
    if (drawn_ && now - last_ < std::chrono::milliseconds(200) && done < total) return true;
    last_ = now;
    drawn_ = true;
    // Multiplied before the whole-number division, which would otherwise give 0 until the end:
    // 5000000 of 20000000 bytes shows "25% (5.0 of 20.0 MB)". It rounds down, so 100% means done.
    std::fprintf(stderr, "\rwriting: %3d%% (%.1f of %.1f MB)", static_cast<int>(100 * done / total),
                 static_cast<double>(done) / 1e6, static_cast<double>(total) / 1e6);
    std::fflush(stderr);
    return true;
  }

 private:
  bool shown_ = false;
  bool drawn_ = false;
  // Holds a real time only once drawn_ is true, which is why Progress tests drawn_ first.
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
  // One object serves both the signal and the inverse filter; its line is cleared on whichever
  // return ends the run.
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
  // The inverse is written after the signal, so sharing FILE's name would replace the signal just
  // exported.
  if (options.inverseFile && (options.inverseFile->empty() || *options.inverseFile == "-" ||
                              *options.inverseFile == file)) {
    return UsageError(kCommand,
                      "--inverse: give a file name of its own (not empty, not -, not FILE)");
  }
  if (!options.seconds && options.markers) {
    return UsageError(kCommand,
                      "--markers: marker gaps belong to playing; add --seconds S to render them");
  }
  if (!options.seconds && options.phaseStepping) {
    return UsageError(kCommand,
                      "--phase-step/--phase-period: phase steps belong to playing; add "
                      "--seconds S to render them");
  }

  // Must come before SetUpGenerator and ReproducingCommand: both read options, and the samples and
  // the recorded command have to agree on the seed.
  if (options.describe && options.speedMode == kWhiteNoise && !options.seed) {
    // A described file names its seed, so that its command writes the same noise again.
    options.seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  // The start as every start makes it; one pass unless --seconds asks for what playing puts out.
  Generator g;
  ManualBars bars;
  command::SetUpGenerator(options, g, bars);
  // The plan is made from the selection SetUpGenerator filled in, and reaches the generator
  // through ApplyStart only once it reports no problem.
  const StartPlan plan = Plan(g.selection, command::StartInputsFor(options),
                              options.seconds ? StartPurpose::kPlay : StartPurpose::kOnePass);
  if (!plan.problem.empty()) {
    return UsageError(kCommand, StartProblemUsage(plan.problem, options));
  }
  ApplyStart(g, plan);
  // --quiet drops warnings and notes; errors are still printed.
  if (!options.quiet) {
    for (const StartWarning& w : plan.warnings) {
      std::fprintf(stderr, "%s: warning: %s\n", kCommand, FormatWarning(w.caption, w.text).c_str());
    }
    for (const std::string& line : AliasWarnings(options)) {
      std::fprintf(stderr, "%s: warning: %s\n", kCommand, line.c_str());
    }
    if (const std::optional<std::string> note = ChannelNote(options)) {
      std::fprintf(stderr, "%s: note: %s\n", kCommand, note->c_str());
    }
    if (const std::optional<std::string> note = DurationNote(options)) {
      std::fprintf(stderr, "%s: note: %s\n", kCommand, note->c_str());
    }
    if (const std::optional<std::string> note = LevelNote(options)) {
      std::fprintf(stderr, "%s: note: %s\n", kCommand, note->c_str());
    }
  }

  // Built after ApplyStart, so that it starts from the generator as the plan left it.
  SignalSource source(g, &bars, command::FileSourceOptionsFor(options));
  const int64_t frames = command::FileFramesFor(options, g.selection.format.sampleRate, source);
  if (frames <= 0) {
    // An empty file reported as written would be a lie: nothing in it to measure.
    const SpeedTraits* speed = FindSpeed(g.selection.speedMode);
    const std::string name = speed != nullptr ? std::string(speed->shortForm) : "this speed";
    std::fprintf(stderr, "%s: nothing to write: the signal of %s has no frames%s\n", kCommand,
                 name.c_str(), options.seconds ? " in the seconds asked for" : "");
    return 1;
  }

  // The same text describes both files; without --describe each export gets a null pointer
  // instead.
  const std::string comment = command::ReproducingCommand(options, file);
  const wavfile::ExportResult result =
      toStdout ? wavfile::StreamSignal(source, frames, STDOUT_FILENO, "standard output", &progress)
               : wavfile::ExportSignal(source, frames, file, &progress,
                                       options.describe ? &comment : nullptr);
  if (!result.ok()) {
    // A reader that went away has all it wanted: no word about it.
    if (toStdout && result.errorNumber == EPIPE) return 1;
    // An empty message on a failed result stands for a cancelled export.
    std::fprintf(stderr, "%s: %s\n", kCommand,
                 result.message.empty() ? "export cancelled" : result.message.c_str());
    return 1;
  }
  // Made from the selection, not from source, which the export above has already read. If this
  // fails the status is 1, though the signal's own file has been written.
  if (options.inverseFile) {
    // The sweep's inverse filter, once the sweep itself is in place.
    const wavfile::ExportResult inverse = wavfile::ExportSweepInverse(
        g.selection, *options.inverseFile, &progress, options.describe ? &comment : nullptr);
    if (!inverse.ok()) {
      std::fprintf(stderr, "%s: %s\n", kCommand,
                   inverse.message.empty() ? "export cancelled" : inverse.message.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace tessimar::cli
