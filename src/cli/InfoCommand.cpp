// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InfoCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/CommandOptions.h"
#include "cli/JsonText.h"
#include "cli/StandardInputFile.h"
#include "cli/TerminalText.h"
#include "cli/UsageError.h"
#include "wavfile/WavReader.h"

namespace tessimar::cli {
namespace {

// Reads a WAV file's description of itself and prints it as aligned text or as one JSON object.
// RunInfo parses the command line, turns standard input into a file when asked, lets ReadWavFile
// fill a WavFileInfo, and hands that to PrintText or PrintJson, which do not change it. Both
// printers take times from Seconds and the reproducing command from Command, so the two forms
// agree. They differ in how they write labels and the file name: TerminalText for the terminal,
// JsonString for JSON.
constexpr const char kCommand[] = "tessimar info";
constexpr std::string_view kCommandPrefix = "tessimar export ";
// The version of --json's layout, its first field.
constexpr int kInfoJsonSchema = 1;

// The reproducing command of a described file: its ICMT when that is a `tessimar export` line.
std::string Command(const wavfile::WavFileInfo& w) {
  // The prefix has to stand at position 0 and ends in a blank, so a comment that merely mentions
  // the command, or names a longer word, does not count. An empty result means "no command":
  // PrintText then leaves ICMT among the INFO texts and PrintJson writes null.
  const std::optional<std::string> comment = w.Info("ICMT");
  if (!comment || comment->rfind(kCommandPrefix, 0) != 0) return {};
  return *comment;
}

// The numbers are the loop types of a WAV file's smpl chunk; a value past 2 is still shown, as
// "other", rather than refused.
const char* LoopType(uint32_t type) {
  switch (type) {
    case 0: return "forward";
    case 1: return "alternating";
    case 2: return "backward";
    default: return "other";
  }
}

double Seconds(int64_t frames, uint32_t rate) {
  // A rate of 0 would make the division infinite or not a number, and JSON can write neither.
  // Otherwise 22050 frames at 44100 Hz give 0.5.
  return rate == 0 ? 0.0 : static_cast<double>(frames) / rate;
}

std::string Number(double v) {
  // Fixed notation has no exponent, so its length depends on the value: the largest int64_t frame
  // count at 1 Hz takes 19 digits, a point and 6 decimals, which fits.
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

void PrintText(const std::string& file, const wavfile::WavFileInfo& w) {
  const wavfile::WavFormat& f = w.format;
  // Everything that comes from the file, or names it, is shown through TerminalText: a label
  // or a file name can hold escape sequences.
  std::printf("file:     %s\n", TerminalText(file).c_str());
  std::printf("format:   %s, %u channel%s, %u Hz, %u bits\n", f.floatSamples ? "float" : "PCM",
              f.channels, f.channels == 1 ? "" : "s", f.sampleRate, f.bitsPerSample);
  if (w.rf64) std::printf("layout:   RF64 (64-bit sizes, in its ds64 chunk)\n");
  std::printf("length:   %lld frames, %.3f s\n", static_cast<long long>(w.frames),
              Seconds(w.frames, f.sampleRate));
  const std::string command = Command(w);
  for (const auto& [id, text] : w.info) {
    // Without a command the ICMT text is printed here like any other, so it appears once either
    // way.
    if (id == "ICMT" && !command.empty()) continue;  // shown as the command below
    std::printf("%s:     %s\n", id.c_str(), TerminalText(text).c_str());
  }
  std::printf("cues:     %zu\n", w.cues.size());
  for (const wavfile::WavCuePoint& c : w.cues) {
    std::printf("  %4u  %10.3f s  frame %9u  %s\n", c.id, Seconds(c.frame, f.sampleRate), c.frame,
                TerminalText(c.label).c_str());
  }
  if (w.loops.empty()) std::printf("loop:     none\n");
  for (const wavfile::WavLoop& l : w.loops) {
    // endFrame is the last frame played, hence the + 1: frames 0..47999 at 48000 Hz are 1.000 s.
    // Widening to int64_t before subtracting keeps an end before its start from wrapping round in
    // 32 bits. A play count of 0 means the loop does not end.
    std::printf("loop:     %s, frames %u..%u (%.3f s), %s\n", LoopType(l.type), l.startFrame,
                l.endFrame, Seconds(int64_t{l.endFrame} - l.startFrame + 1, f.sampleRate),
                l.playCount == 0 ? "forever" : (std::to_string(l.playCount) + " times").c_str());
  }
  if (!command.empty()) std::printf("command:  %s\n", TerminalText(command).c_str());
}

// The frequency a cue's label names ("533.484 Hz", "marker 2052 Hz") as a JSON number, written
// as the label has it; "null" for a label that names none ("impulse 1", "block start").
std::string CueFrequency(std::string_view label) {
  constexpr std::string_view kUnit = " Hz";
  // The label must be longer than the unit, so " Hz" alone gives null.
  if (label.size() <= kUnit.size() || label.substr(label.size() - kUnit.size()) != kUnit) {
    return "null";
  }
  label.remove_suffix(kUnit.size());
  // With no blank left, rfind gives npos and adding 1 wraps to 0, which takes the whole label:
  // "533.484" stays as it is, while "marker 2052" gives "2052".
  const std::string_view number = label.substr(label.rfind(' ') + 1);
  // Digits with at most one decimal point between digits: a JSON number as it stands.
  const std::size_t point = number.find('.');
  // The result is written into the JSON without quotes, so it has to be a valid number. "0.5" and
  // "2052" pass; "1.2.3", ".5", "5." and "-5" do not, nor does "007", because JSON allows a
  // leading zero only before the point. When there is no point, the second search starts at npos
  // and finds nothing.
  const bool digits = !number.empty() && number.front() != '.' && number.back() != '.' &&
                      number.find('.', point == std::string_view::npos ? point : point + 1) ==
                          std::string_view::npos &&
                      number.find_first_not_of("0123456789.") == std::string_view::npos &&
                      (number.size() == 1 || number.front() != '0' || number[1] == '.');
  return digits ? std::string(number) : std::string("null");
}

void PrintJson(const std::string& file, const wavfile::WavFileInfo& w) {
  const wavfile::WavFormat& f = w.format;
  // The object is built whole and written with one fputs, which stops at a NUL byte; JsonString
  // escapes control characters, so a NUL in a label cannot cut the output short.
  std::string out = "{";
  // Raised when a field changes its meaning or goes; new fields leave it as it is.
  out += "\"schemaVersion\":" + std::to_string(kInfoJsonSchema);
  out += ",\"file\":" + JsonString(file);
  out += ",\"format\":{\"tag\":" + std::to_string(f.formatTag) +
         ",\"channels\":" + std::to_string(f.channels) +
         ",\"sampleRate\":" + std::to_string(f.sampleRate) +
         ",\"bitsPerSample\":" + std::to_string(f.bitsPerSample) +
         ",\"blockAlign\":" + std::to_string(f.blockAlign) +
         ",\"float\":" + (f.floatSamples ? "true" : "false") + "}";
  out += ",\"container\":" + std::string(w.rf64 ? "\"RF64\"" : "\"RIFF\"");
  out += ",\"frames\":" + std::to_string(w.frames);
  out += ",\"seconds\":" + Number(Seconds(w.frames, f.sampleRate));
  out += ",\"dataOffset\":" + std::to_string(w.dataOffset);
  out += ",\"dataBytes\":" + std::to_string(w.dataBytes);
  out += ",\"info\":{";
  for (std::size_t i = 0; i < w.info.size(); ++i) {
    // The comma goes before every entry but the first, so an empty list leaves a plain {} and no
    // comma trails. The cues and loops below do the same.
    out += (i == 0 ? "" : ",") + JsonString(w.info[i].first) + ":" + JsonString(w.info[i].second);
  }
  out += "},\"cues\":[";
  for (std::size_t i = 0; i < w.cues.size(); ++i) {
    const wavfile::WavCuePoint& c = w.cues[i];
    out += (i == 0 ? "{" : ",{");
    out += "\"id\":" + std::to_string(c.id) + ",\"frame\":" + std::to_string(c.frame) +
           ",\"seconds\":" + Number(Seconds(c.frame, f.sampleRate)) +
           ",\"label\":" + JsonString(c.label) + ",\"frequencyHz\":" + CueFrequency(c.label) + "}";
  }
  out += "],\"loops\":[";
  for (std::size_t i = 0; i < w.loops.size(); ++i) {
    const wavfile::WavLoop& l = w.loops[i];
    out += (i == 0 ? "{" : ",{");
    // playCount stays a number here, 0 included, where the text form says "forever".
    out += "\"type\":" + JsonString(LoopType(l.type)) +
           ",\"startFrame\":" + std::to_string(l.startFrame) +
           ",\"endFrame\":" + std::to_string(l.endFrame) +
           ",\"playCount\":" + std::to_string(l.playCount) + "}";
  }
  const std::string command = Command(w);
  out += "],\"command\":" + (command.empty() ? std::string("null") : JsonString(command)) + "}\n";
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int RunInfo(int argc, char** argv) {
  CLI::App app{
      "Show what a PCM or float WAV file says about itself: format, length, INFO texts, cues, "
      "loops and, for a described Tessimar file, the command that reproduces it.",
      kCommand};
  std::string file;
  bool json = false;
  app.add_option("FILE", file, "the .wav file to read, or - for standard input")->required();
  app.add_flag("--json", json,
               "one JSON object instead of text: schemaVersion (1), file, format, container "
               "(RIFF or RF64), frames, "
               "seconds, dataOffset, dataBytes, info, cues (id, frame, seconds, label, "
               "frequencyHz: the label's frequency or null), loops and command");
  if (const std::optional<int> status = ParseArguments(app, argc, argv, kCommand)) return *status;
  // Declared outside the if because ReadWavFile below still needs the copy that input.path()
  // names.
  StandardInputFile input;
  if (file == "-") {
    if (const std::string error = input.Copy(); !error.empty()) {
      std::fprintf(stderr, "%s: %s\n", kCommand, error.c_str());
      return kExitCannotWrite;
    }
  }
  wavfile::WavFileInfo w;
  // Only the path that is read changes for standard input; file keeps "-", which the messages and
  // both printers show.
  if (const std::string error = wavfile::ReadWavFile(file == "-" ? input.path() : file, w);
      !error.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", kCommand, TerminalText(file).c_str(), error.c_str());
    // The same status serves for a file that cannot be read or is damaged.
    return kExitCannotWrite;
  }
  if (json) {
    PrintJson(file, w);
  } else {
    PrintText(file, w);
  }
  return kExitSuccess;
}

}  // namespace tessimar::cli
