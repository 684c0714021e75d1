/*
 * Turns a command line into a drawn picture in stages, each of which can end the run with an exit
 * status. The arguments are parsed and checked first, then the WAV header is read, then the times
 * in seconds become a range of frames, and only that range is loaded as floats. The result is
 * gathered in a PlotJob and handed to a drawing module loaded at run time, whose return value
 * becomes the exit status. A build without that module still does all the checks and then reports
 * that it cannot draw.
 */
#include "cli/PlotCommand.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "buildinfo/BuildInfo.h"
#include "cli/CommandOptions.h"
#include "cli/UsageError.h"
#include "module/ProgramModule.h"
#include "plot/PlotJob.h"
#include "wavfile/WavReader.h"

namespace tessimar::cli {
namespace {

constexpr const char kCommand[] = "tessimar plot";
constexpr int32_t kSmallest = 320;  // px, either side
constexpr int32_t kLargest = 8192;  // px, either side
// Frames read at most (about 512 MiB of floats): a longer stretch is refused with a hint to
// --from/--to rather than exhausting memory.
constexpr int64_t kMostSamples = int64_t{1} << 27;

// "1200x800" into width and height; false when it is not two whole numbers with an x between.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  }
  // At most five digits a side keeps std::stoi within int range, so it cannot throw on a long
  // number.
  if (x > 5 || text.size() - x - 1 > 5) return false;
  width = std::stoi(text.substr(0, x));
  height = std::stoi(text.substr(x + 1));
  return true;
}

// Describes the format for the picture's title, for example "16-bit PCM, 2 channels, 44100 Hz".
std::string FormatText(const wavfile::WavFormat& f) {
  std::string bits = std::to_string(f.validBits) + "-bit " + (f.floatSamples ? "float" : "PCM");
  return bits + ", " + std::to_string(f.channels) +
         (f.channels == 1 ? " channel, " : " channels, ") + std::to_string(f.sampleRate) + " Hz";
}

}  // namespace

int RunPlot(int argc, char** argv) {
  CLI::App app{
      "Draw a PNG of a WAV file (PCM 8 to 32 bits or float): the waveform envelope over time, a "
      "spectrogram and the average spectrum, with the cue labels of a described file. Needs no "
      "display.",
      kCommand};
  app.set_version_flag("--version",
                       std::string(buildinfo::kProductName) + " " + buildinfo::kFileVersion);
  std::string file;
  std::string output;
  std::string size = "1200x800";
  std::optional<double> from;
  std::optional<double> to;
  app.add_option("FILE", file, "the .wav file to draw")->required()->type_name("FILE");
  app.add_option("-o,--output", output, "the .png file to write")->required()->type_name("OUT.png");
  app.add_option("--size", size, "the picture's width and height in pixels (default 1200x800)")
      ->type_name("WxH");
  app.add_option("--from", from, "start of the stretch drawn, in seconds from the file's start")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--to", to, "end of the stretch drawn, in seconds (default: the file's end)")
      ->type_name("SECONDS")
      ->check(CLI::NonNegativeNumber);
  // A value here means the run is already over, and it is the exit status to return; only an empty
  // optional goes on to the checks below.
  if (const std::optional<int> status = ParseArguments(app, argc, argv, kCommand)) return *status;

  plot::PlotJob job;
  if (!ParseSize(size, job.width, job.height) || job.width < kSmallest || job.height < kSmallest ||
      job.width > kLargest || job.height > kLargest) {
    return UsageError(kCommand, "--size \"" + size + "\": WxH in pixels, each " +
                                    std::to_string(kSmallest) + " to " + std::to_string(kLargest));
  }
  // Equal times are refused too. With just one of the two given, the check has to wait for the
  // file's length.
  if (from && to && *to <= *from) return UsageError(kCommand, "--to must lie after --from");

  wavfile::WavFileInfo info;
  if (const std::string error = wavfile::ReadWavFile(file, info); !error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", kCommand, file.c_str(), error.c_str());
    return kExitCannotWrite;
  }
  const wavfile::WavFormat& f = info.format;
  const double seconds = static_cast<double>(info.frames) / f.sampleRate;
  // Times are rounded to the nearest frame: 0.5 s at 44100 Hz is frame 22050.
  const int64_t first = from ? static_cast<int64_t>(std::llround(*from * f.sampleRate)) : 0;
  // The end is exclusive and cut to the file's length, so a --to past the end draws up to the last
  // frame.
  const int64_t end =
      to ? std::min<int64_t>(info.frames, std::llround(*to * f.sampleRate)) : info.frames;
  // Tested before the range, so that an empty file is reported as such and not blamed on
  // --from/--to.
  if (info.frames == 0) {
    std::fprintf(stderr, "%s: %s: no samples to draw\n", kCommand, file.c_str());
    return kExitCannotWrite;
  }
  // Catches a start at or past the end, and a stretch so short that both ends round to the same
  // frame, such as 0 to 0.00001 s at 44100 Hz.
  if (first >= info.frames || end <= first) {
    char text[160];
    std::snprintf(text, sizeof text, "--from/--to select nothing of a file %.3f s long", seconds);
    return UsageError(kCommand, text);
  }
  // The limit counts samples over all channels, so a stereo stretch may hold 67108864 frames,
  // about 23 minutes at 48000 Hz.
  if ((end - first) * f.channels > kMostSamples) {
    return UsageError(kCommand,
                      "the stretch is too long to draw at once; choose part of it "
                      "with --from and --to");
  }
  std::vector<float> samples;
  if (const std::string error = wavfile::ReadWavSamples(file, info, first, end - first, samples);
      !error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", kCommand, file.c_str(), error.c_str());
    return kExitCannotWrite;
  }

  job.title = std::filesystem::path(file).filename().string() + "   " + FormatText(f);
  job.output = output;
  job.sampleRate = static_cast<int32_t>(f.sampleRate);
  job.channels = f.channels;
  // Taken from the rounded frame, not from the option, so that the time matches the first sample
  // handed over.
  job.fromSeconds = static_cast<double>(first) / f.sampleRate;
  // The job only borrows the samples; the vector must stay alive and unresized until the module's
  // entry returns.
  job.samples = samples.data();
  job.frames = end - first;
  // Cue times count from the file's start, like fromSeconds, and cues outside the chosen stretch
  // are passed on as well.
  for (const wavfile::WavCuePoint& c : info.cues) {
    job.cues.push_back(plot::PlotCue{static_cast<double>(c.frame) / f.sampleRate, c.label});
  }

#ifdef TESSIMAR_PLOT_MODULE
  const module::ModuleEntry entry =
      module::LoadProgramModule(TESSIMAR_PLOT_MODULE, TESSIMAR_PLOT_ENTRY);
  if (entry.address == nullptr) {
    std::fprintf(stderr, "%s: cannot load the drawing module (%s)\n", kCommand,
                 entry.error.c_str());
    return kExitCannotWrite;
  }
  // The cast must name the exact signature the module exports, since nothing checks it at run
  // time.
  return reinterpret_cast<TessimarRunPlot>(entry.address)(&job);
#else
  std::fprintf(stderr, "%s: this build has no drawing module (it was built without Qt)\n",
               kCommand);
  return kExitCannotWrite;
#endif
}

}  // namespace tessimar::cli
