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
#include "cli/UsageError.h"
#include "output/OfflineRun.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/SampleFormat.h"
#include "synth/SampleSink.h"
#include "synth/SignalBuilder.h"
#include "synth/StartPlan.h"
#include "wavfile/WavExport.h"

namespace tessimar::cli {
namespace {

constexpr const char kCommand[] = "tessimar export";

// A percentage on standard error, redrawn at most five times a second, for a terminal only.
class TerminalProgress final : public wavfile::ExportProgress {
 public:
  TerminalProgress() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~TerminalProgress() override {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool Progress(int64_t done, int64_t total) override {
    if (!shown_ || total <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(200) && done < total) return true;
    last_ = now;
    drawn_ = true;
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
          "Write a test signal to a 16-bit stereo 44100 Hz WAV file: one pass as Save As "
          "writes it, or with --seconds what playing would put out.",
          argc, argv, options, &file)) {
    return *status;
  }
  TerminalProgress progress;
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
  const auto write = [&](int64_t dataBytes, const std::function<bool(SampleSink&)>& produce) {
    return toStdout ? wavfile::StreamWaveFile(STDOUT_FILENO, "standard output", dataBytes, produce,
                                              &progress)
                    : wavfile::WriteWaveFile(file, dataBytes, produce, &progress);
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

  Generator g;
  ManualBars bars;
  SetUpGenerator(options, g, bars);
  const output::OfflineSettings start = StartSettings(options);
  auto printWarnings = [](const std::vector<StartWarning>& warnings) {
    for (const StartWarning& w : warnings) {
      std::fprintf(stderr, "%s: warning: %s\n", kCommand, FormatWarning(w.caption, w.text).c_str());
    }
  };

  wavfile::ExportResult result;
  if (!options.seconds) {
    // One pass as Save As writes it, after the checks a start makes.
    std::string usage;
    const StartCheck check = StartOnePass(options, g, usage);
    if (!usage.empty()) return UsageError(kCommand, usage);
    printWarnings(check.warnings);
    result = write(wavfile::ExpectedExportBytes(g), [&](SampleSink& sink) {
      PrepareSignal(g, &sink, &bars);
      return true;  // the writer's own state tells whether every write went through
    });
  } else {
    // What playing puts out: the output run itself, over the offline device.
    output::OfflineRun run(g, start, &bars);
    const auto frames = static_cast<int64_t>(std::llround(*options.seconds * kSampleRate));
    if (!run.Start(frames)) {
      if (!run.refusal().empty()) {
        return UsageError(kCommand, StartProblemUsage(run.refusal(), start));
      }
      std::fprintf(stderr, "%s: %s\n", kCommand, run.openError().c_str());
      return 1;
    }
    printWarnings(run.warnings());
    result =
        write(run.FramesFor() * kBytesPerFrame, [&](SampleSink& sink) { return run.Play(sink); });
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
