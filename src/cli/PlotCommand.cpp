// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PlotCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "buildinfo/BuildInfo.h"
#include "cli/CommandOptions.h"
#include "cli/PictureOutput.h"
#include "cli/StandardInputFile.h"
#include "cli/TerminalText.h"
#include "cli/UsageError.h"
#include "module/ProgramModule.h"
#include "plot/PlotJob.h"
#include "wavfile/ReplaceFile.h"
#include "wavfile/WavReader.h"

namespace tessimar::cli {
namespace {

constexpr const char kCommand[] = "tessimar plot";
// Samples of the file converted at a time (1 MiB of floats), whatever its channel count.
constexpr int64_t kSamplesPerRead = int64_t{1} << 18;
// Channels drawn: the waveform panel has a lane for each of the first four.
constexpr int32_t kChannelsDrawn = 4;

// Describes the format for the picture's title, for example "16-bit PCM, 2 channels, 44100 Hz".
std::string FormatText(const wavfile::WavFormat& f) {
  std::string bits = std::to_string(f.validBits) + "-bit " + (f.floatSamples ? "float" : "PCM");
  return bits + ", " + std::to_string(f.channels) +
         (f.channels == 1 ? " channel, " : " channels, ") + std::to_string(f.sampleRate) + " Hz";
}

// Seconds as typed for --from and --to: decimal digits with at most one decimal point ("2",
// "2.5", ".5"), nothing else (no sign, exponent, hexadecimal, "inf" or "nan"). Empty on success
// (seconds set), else the message.
std::string ParseSeconds(const char* name, const std::string& text, double& seconds) {
  const bool shown = text.size() <= 24 && std::all_of(text.begin(), text.end(),
                                                      [](char c) { return c > ' ' && c < 127; });
  const std::string quoted = shown ? " \"" + text + "\"" : std::string();
  std::size_t digits = 0;
  std::size_t points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      digits = 0;
      break;
    }
  }
  if (!text.empty() && text[0] == '-') {
    return std::string(name) + quoted + ": seconds from the file's start cannot be negative";
  }
  if (digits == 0 || points > 1) {
    return std::string(name) + quoted +
           ": seconds from the file's start, in decimal digits with an optional decimal point "
           "(such as 2.5)";
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) {
    return std::string(name) + quoted + ": too many seconds for any WAV file";
  }
  return {};
}

// The stretch's frames, read from the file a bounded number of samples at a time; counts the
// samples of every channel that are not finite, each frame once (the envelope reads the
// stretch from its start to its end; windows read again are not counted again).
class FileFrames final : public plot::PlotSource {
 public:
  // shown: the file's name in messages.
  FileFrames(const std::string& path, const std::string& shown, const wavfile::WavFileInfo& info,
             int64_t first, int32_t channelsRead)
      : path_(path), shown_(shown), info_(info), first_(first), channelsRead_(channelsRead) {}

  std::string Read(int64_t first, int64_t frames, std::vector<float>& out) override {
    const int32_t channels = info_.format.channels;
    const int64_t framesPerRead = std::max<int64_t>(1, kSamplesPerRead / channels);
    out.resize(static_cast<std::size_t>(frames * channelsRead_));
    for (int64_t done = 0; done < frames;) {
      const int64_t n = std::min(framesPerRead, frames - done);
      const int64_t at = first + done;
      if (std::string error = wavfile::ReadWavSamples(path_, info_, first_ + at, n, all_);
          !error.empty()) {
        return shown_ + ": " + error;
      }
      if (all_.size() != static_cast<std::size_t>(n * channels)) {
        return shown_ + ": shorter than when its chunks were read";
      }
      if (at <= counted_ && counted_ < at + n) {
        const auto from = static_cast<std::size_t>((counted_ - at) * channels);
        notFinite_ += std::count_if(all_.begin() + static_cast<std::ptrdiff_t>(from), all_.end(),
                                    [](float v) { return !std::isfinite(v); });
        counted_ = at + n;
      }
      float* o = out.data() + done * channelsRead_;
      for (int64_t i = 0; i < n; ++i) {
        for (int32_t c = 0; c < channelsRead_; ++c) {
          o[i * channelsRead_ + c] = all_[static_cast<std::size_t>(i * channels + c)];
        }
      }
      done += n;
    }
    return {};
  }

  int64_t notFinite() const { return notFinite_; }

 private:
  const std::string path_;
  const std::string shown_;
  const wavfile::WavFileInfo& info_;
  const int64_t first_;  // the stretch's first frame in the file
  const int32_t channelsRead_;
  std::vector<float> all_;  // the last read, every channel
  int64_t counted_ = 0;     // frames of the stretch counted, from its start
  int64_t notFinite_ = 0;
};

// What a described file's reproducing command names as its signal: the word after --speed
// (the export names its test signals there too); empty for any other file.
std::string SignalWord(const wavfile::WavFileInfo& info) {
  const std::optional<std::string> comment = info.Info("ICMT");
  constexpr std::string_view kExport = "tessimar export ";
  constexpr std::string_view kSpeed = " --speed ";
  if (!comment || comment->rfind(kExport, 0) != 0) return {};
  const std::size_t at = comment->find(kSpeed);
  if (at == std::string::npos) return {};
  const std::size_t from = at + kSpeed.size();
  return comment->substr(from, comment->find(' ', from) - from);
}

// Noise with equal power per octave: its per-bin spectrum falls 3 dB an octave, its power in
// fractional-octave bands is flat. (White noise reads flat per bin and keeps the per-bin view.)
bool IsPinkNoise(const std::string& signal) {
  return signal == "pink" || signal == "periodic-pink" || signal == "band-pink";
}

// The --smooth words and the octaves of their bands; "auto" is decided by the file.
struct SmoothChoice {
  const char* word;
  double octaves;
};
constexpr SmoothChoice kSmoothChoices[] = {
    {"none", 0.0}, {"third-octave", 1.0 / 3.0}, {"octave", 1.0}};

// The signal's own block: the file's one forward loop when it is a power of two of frames
// (the periodic test signals' blocks), else 0.
int64_t SignalBlock(const wavfile::WavFileInfo& info) {
  if (info.loops.size() != 1 || info.loops[0].type != 0) return 0;
  const wavfile::WavLoop& loop = info.loops[0];
  if (loop.endFrame < loop.startFrame) return 0;
  const uint64_t frames = uint64_t{loop.endFrame} - loop.startFrame + 1;
  if (!std::has_single_bit(frames) || static_cast<int64_t>(frames) > info.frames) return 0;
  return static_cast<int64_t>(frames);
}

// The same file, also through links or another hard link: the same device and inode.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int DrawFile(int argc, char** argv);

}  // namespace

// Too little memory anywhere (Qt's images, the reads) ends the command with a message, never an
// abort.
int RunPlot(int argc, char** argv) {
  try {
    return DrawFile(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: not enough memory to draw the picture\n", kCommand);
    return kExitCannotWrite;
  }
}

namespace {

int DrawFile(int argc, char** argv) {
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
  std::optional<std::string> fromText;
  std::optional<std::string> toText;
  std::string smooth = "auto";
  app.add_option("FILE", file, "the .wav file to draw; - reads it from standard input")
      ->required()
      ->type_name("FILE");
  app.add_option("-o,--output", output, "the .png file to write; - writes it to standard output")
      ->required()
      ->type_name("OUT.png");
  app.add_option("--size", size, "the picture's width and height in pixels (default 1200x800)")
      ->type_name("WxH");
  app.add_option("--from", fromText, "start of the stretch drawn, in seconds from the file's start")
      ->type_name("SECONDS");
  app.add_option("--to", toText, "end of the stretch drawn, in seconds (default: the file's end)")
      ->type_name("SECONDS");
  app.add_option("--smooth", smooth,
                 "the average spectrum per bin (none) or as the power in bands a third of an "
                 "octave or an octave wide (third-octave, octave), in which pink noise reads flat; "
                 "auto (default): third-octave for a described file of pink noise, else none")
      ->type_name("auto|none|third-octave|octave");
  if (const std::optional<int> status = ParseArguments(app, argc, argv, kCommand)) return *status;

  int32_t width = 0;
  int32_t height = 0;
  if (!ParsePictureSize(size, width, height)) {
    return UsageError(kCommand, PictureSizeProblem(size));
  }
  std::optional<double> from;
  std::optional<double> to;
  for (auto [name, text, value] :
       {std::tuple{"--from", &fromText, &from}, std::tuple{"--to", &toText, &to}}) {
    if (!*text) continue;
    double seconds = 0.0;
    if (std::string problem = ParseSeconds(name, **text, seconds); !problem.empty()) {
      return UsageError(kCommand, problem);
    }
    *value = seconds;
  }
  if (from && to && *to <= *from) return UsageError(kCommand, "--to must lie after --from");
  std::optional<double> smoothOctaves;
  if (smooth != "auto") {
    for (const SmoothChoice& choice : kSmoothChoices) {
      if (smooth == choice.word) smoothOctaves = choice.octaves;
    }
    if (!smoothOctaves) {
      return UsageError(kCommand, "--smooth \"" + TerminalText(smooth) +
                                      "\": one of auto, none, third-octave, octave");
    }
  }
  const bool fromInput = file == "-";
  const bool toOutput = output == "-";
  if (toOutput && ::isatty(STDOUT_FILENO) == 1) {
    return UsageError(kCommand,
                      "-o -: standard output is a terminal; send it to a file or a program "
                      "(-o - | display, -o - > picture.png), or give -o OUT.png");
  }
  if (fromInput && ::isatty(STDIN_FILENO) == 1) {
    return UsageError(kCommand,
                      "FILE -: standard input is a terminal; send the WAV file in (< FILE.wav, or "
                      "from a program through a pipe)");
  }
  // The file's name as messages show it.
  const std::string shown = fromInput ? std::string("standard input") : TerminalText(file);

  // Where the picture goes, looked at before anything is drawn: links followed, a directory or a
  // device refused, and never the file drawn.
  wavfile::FileTarget target;
  if (!toOutput) target = wavfile::FindFileTarget(output);
  if (target.error != 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kCommand, TerminalText(output).c_str(),
                 target.reason.empty() ? std::system_category().message(target.error).c_str()
                                       : target.reason.c_str());
    return kExitCannotWrite;
  }
  struct stat input;
  if (!toOutput && !fromInput && target.existed && ::stat(file.c_str(), &input) == 0 &&
      SameFile(input, target.st)) {
    return UsageError(kCommand, "-o " + TerminalText(output) + " is the file being drawn (" +
                                    TerminalText(file) + "): choose another name for the picture");
  }

  // Standard input is copied into a temporary file: the reader reads where the chunks lie.
  StandardInputFile standardInput;
  if (fromInput) {
    if (const std::string error = standardInput.Copy(); !error.empty()) {
      std::fprintf(stderr, "%s: %s\n", kCommand, error.c_str());
      return kExitCannotWrite;
    }
  }
  const std::string path = fromInput ? standardInput.path() : file;
  wavfile::WavFileInfo info;
  if (const std::string error = wavfile::ReadWavFile(path, info); !error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", kCommand, shown.c_str(), error.c_str());
    return kExitCannotWrite;
  }
  const wavfile::WavFormat& f = info.format;
  const double rate = f.sampleRate;  // 1 .. 4294967295 (the reader refuses 0)
  const double seconds = static_cast<double>(info.frames) / rate;
  if (info.frames == 0) {
    std::fprintf(stderr, "%s: %s: no samples to draw\n", kCommand, shown.c_str());
    return kExitCannotWrite;
  }
  // Compared as seconds first, so that a value past the file's end never becomes a frame
  // number out of range.
  int64_t first = 0;
  if (from) first = *from < seconds ? std::llround(*from * rate) : info.frames;
  int64_t end = info.frames;
  if (to && *to < seconds) end = std::min<int64_t>(info.frames, std::llround(*to * rate));
  if (first >= info.frames || end <= first) {
    char text[160];
    // Milliseconds, or three digits of a file shorter than that (a header claiming a very high
    // rate).
    std::snprintf(text, sizeof text,
                  seconds >= 0.001 ? "--from/--to select nothing of a file %.3f s long"
                                   : "--from/--to select nothing of a file %.3g s long",
                  seconds);
    return UsageError(kCommand, text);
  }

  const int32_t channelsRead = std::min<int32_t>(f.channels, kChannelsDrawn);
  FileFrames frames(path, shown, info, first, channelsRead);
  plot::PlotJob job;
  job.width = width;
  job.height = height;
  job.title = (fromInput ? std::string("standard input")
                         : std::filesystem::path(file).filename().string()) +
              "   " + FormatText(f);
  job.sampleRate = rate;
  job.channels = f.channels;
  job.channelsRead = channelsRead;
  job.fromSeconds = static_cast<double>(first) / rate;
  job.frames = end - first;
  job.source = &frames;
  for (const wavfile::WavCuePoint& c : info.cues) {
    job.cues.push_back(plot::PlotCue{static_cast<double>(c.frame) / rate, c.label});
  }
  // A described file says which signal it is: the spectra then analyse windows of its block,
  // and pink noise is shown in bands unless --smooth says otherwise.
  job.blockFrames = SignalBlock(info);
  job.smoothOctaves = smoothOctaves                   ? *smoothOctaves
                      : IsPinkNoise(SignalWord(info)) ? 1.0 / 3.0
                                                      : 0.0;

#ifdef TESSIMAR_PLOT_MODULE
  const module::ModuleEntry entry =
      module::LoadProgramModule(TESSIMAR_PLOT_MODULE, TESSIMAR_PLOT_ENTRY);
  if (entry.address == nullptr) {
    std::fprintf(stderr, "%s: cannot load the drawing module (%s)\n", kCommand,
                 entry.error.c_str());
    return kExitCannotWrite;
  }
  plot::PlotResult result;
  if (const int status = reinterpret_cast<TessimarRunPlot>(entry.address)(&job, &result);
      status != 0) {
    return kExitCannotWrite;
  }
  if (frames.notFinite() > 0) {
    std::fprintf(stderr,
                 "%s: warning: %s: %lld samples are not finite (NaN or infinite): orange "
                 "columns in their channel's lane of the waveform panel, silence in the spectra\n",
                 kCommand, shown.c_str(), static_cast<long long>(frames.notFinite()));
  }
  if (toOutput) {
    if (const int err = WriteStandardOutput(result.png); err != 0) {
      std::fprintf(stderr, "%s: cannot write standard output: %s\n", kCommand,
                   std::system_category().message(err).c_str());
      return kExitCannotWrite;
    }
    return kExitSuccess;
  }
  if (const int err = wavfile::ReplaceFileWith(target, result.png); err != 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kCommand, TerminalText(output).c_str(),
                 std::system_category().message(err).c_str());
    return kExitCannotWrite;
  }
  return kExitSuccess;
#else
  std::fprintf(stderr, "%s: this build has no drawing module (it was built without Qt)\n",
               kCommand);
  return kExitCannotWrite;
#endif
}

}  // namespace

}  // namespace tessimar::cli
