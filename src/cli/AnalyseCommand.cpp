// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/AnalyseCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "analyse/AnalysisResult.h"
#include "analyse/MultitoneAnalysis.h"
#include "analyse/PlayedLevels.h"
#include "analyse/QuietChannel.h"
#include "analyse/RecordingCheck.h"
#include "analyse/SweepAnalysis.h"
#include "analyse/ToneAnalysis.h"
#include "analyse/TwoToneAnalysis.h"
#include "cli/CommandOptions.h"
#include "cli/JsonText.h"
#include "cli/PictureOutput.h"
#include "cli/SignalReadAs.h"
#include "cli/TerminalText.h"
#include "cli/UsageError.h"
#include "command/SelectionFromOptions.h"
#include "module/ProgramModule.h"
#include "plot/ReportJob.h"
#include "synth/LevelUnits.h"
#include "synth/ManualFrequency.h"
#include "synth/MultitonePlan.h"
#include "synth/SampleGrid.h"
#include "synth/SampleRounder.h"
#include "synth/SpeedMode.h"
#include "synth/SweepSignal.h"
#include "synth/TwoToneSignal.h"
#include "wavfile/ReplaceFile.h"
#include "wavfile/WavReader.h"

namespace tessimar::cli {
namespace {

// Turns a recording and the description of what was played into figures. Analyse settles the
// options and the picture's target, reads the WAV headers, rebuilds the played signal from the
// export command stored in a file, and then runs the one analysis that fits the signal. The
// reading goes into an AnalysisResult, which Deliver draws when asked and then has printed as text
// or JSON. Failures leave early through Refuse or UsageError. summaryOut and pictureName are
// shared by the whole file and set per run, so two runs must not overlap.
constexpr const char kCommand[] = "tessimar analyse";
// The trailing blank belongs to the match: DescribedOptions cuts off exactly this length and
// expects the file word to start at the next character.
constexpr std::string_view kCommandPrefix = "tessimar export ";
constexpr std::string_view kInverseSuffix = "; inverse filter: ";

// Prints one line to standard error and returns the status, so that a caller can leave with
// "return Refuse(...)". The message is passed as an argument and not as the format, so a percent
// sign in a file name prints as it is.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kCommand, message.c_str());
  return kExitCannotWrite;
}

// Where the summary goes: standard output, or standard error when -o - sends the picture there.
std::FILE* summaryOut = stdout;
// The name the picture gives the recording and its reference instead of their paths; empty: the
// paths (RunAnalyseShownAs).
std::string pictureName;

// The picture -o asks for: where it goes, looked at before the recording is read, and its size.
struct PictureRequest {
  // While this is false, Deliver skips the drawing and the other fields are not looked at.
  bool wanted = false;
  bool toOutput = false;  // -o -: standard output
  std::string shown;      // the target's name in messages
  // Filled by FindFileTarget when -o names a file; it keeps its default value for standard output,
  // where WritePicture does not use it.
  wavfile::FileTarget target;
  int32_t width = 1200;
  int32_t height = 800;
};

// Draws the reading through the plot module (where Qt is loaded; the command loads it only for
// -o) and puts the PNG in place whole: through a temporary file beside the target, renamed over
// it, so that a failed write leaves no file. Empty on success, else the message.
std::string WritePicture(const PictureRequest& request, const analyse::AnalysisResult& result) {
#ifdef TESSIMAR_PLOT_MODULE
  // The module is looked up at this point, after the analysis, so a run without -o does not need
  // it to be present.
  const module::ModuleEntry entry =
      module::LoadProgramModule(TESSIMAR_PLOT_MODULE, TESSIMAR_REPORT_ENTRY);
  if (entry.address == nullptr) {
    return "cannot load the drawing module (" + entry.error + ")";
  }
  plot::ReportJob job;
  // The job borrows the reading by pointer, so the result must stay alive and unchanged until the
  // module's call returns.
  job.result = &result;
  job.width = request.width;
  job.height = request.height;
  plot::PlotResult png;
  // The entry point arrives as a bare address, and the cast is the only thing that gives it a
  // signature: the module's function must match TessimarRunReport exactly. A nonzero return means
  // that png must not be used.
  if (reinterpret_cast<TessimarRunReport>(entry.address)(&job, &png) != 0) {
    return "no picture was written";  // the module said why on the line before
  }
  // Both writers return 0 or a system error number, which is why system_category can turn either
  // one into text.
  const int err = request.toOutput ? WriteStandardOutput(png.png)
                                   : wavfile::ReplaceFileWith(request.target, png.png);
  if (err != 0) {
    return "cannot write " + request.shown + ": " + std::system_category().message(err);
  }
  return {};
#else
  (void)request;
  (void)result;
  return "this build has no drawing module (it was built without Qt): -o cannot draw";
#endif
}

// The end of a reading: its picture when asked for, then the summary (print). A picture that
// cannot be written is the command's failure: no summary, status 1.
template <typename Print>
int Deliver(const PictureRequest& picture, const analyse::AnalysisResult& result, Print print) {
  // The picture comes before the summary, so a failed picture returns before print has written
  // anything.
  if (picture.wanted) {
    if (std::string problem = WritePicture(picture, result); !problem.empty()) {
      return Refuse(problem);
    }
  }
  print();
  std::fflush(summaryOut);
  return kExitSuccess;
}

// The options of a described file's reproducing command, after "tessimar export FILE " (FILE one
// shell word, perhaps quoted) and before an inverse filter's own note. nullopt: no such command.
std::optional<std::string> DescribedOptions(const wavfile::WavFileInfo& w) {
  const std::optional<std::string> comment = w.Info("ICMT");
  // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
  // test: a comment that merely mentions the command further on is not taken for one.
  if (!comment || comment->rfind(kCommandPrefix, 0) != 0) return std::nullopt;
  std::string rest = comment->substr(kCommandPrefix.size());
  // Cuts the inverse filter's note before the file word is skipped, so the note is never parsed as
  // options: "FILE OPTIONS; inverse filter: NOTE" becomes "FILE OPTIONS".
  if (const std::size_t cut = rest.find(kInverseSuffix); cut != std::string::npos) {
    rest.resize(cut);
  }
  // Skip the file word: unquoted up to a blank, or '...' pieces joined by \' escapes.
  std::size_t i = 0;
  // Steps over one shell word without decoding it. For 'it'\''s.wav' the first quoted piece moves
  // i from 0 to 4, the escaped quote moves it to 6, and the second piece moves it to 13, where the
  // blank before the options stands.
  while (i < rest.size() && rest[i] != ' ') {
    if (rest[i] == '\'') {
      const std::size_t close = rest.find('\'', i + 1);
      // A quote that is not closed means the text is no complete command, so it counts as no
      // description at all.
      if (close == std::string::npos) return std::nullopt;
      i = close + 1;
    } else if (rest[i] == '\\' && i + 1 < rest.size()) {
      i += 2;
    } else {
      ++i;
    }
  }
  // The result keeps its leading blank, and it is an empty string when nothing follows the file
  // word. That is still a value, so callers must tell it apart from nullopt.
  return rest.substr(i);
}

// What the recording is read against.
struct Played {
  Generator g;
  ManualBars bars;
  // The first of the three to be filled: ParseCommandLine writes the options, and SetUpGenerator
  // then derives g and bars from them.
  CommandOptions options;
};

// The largest magnitude the recording's encoding holds, as read.
double ClipLevel(const wavfile::WavFormat& f) {
  // Float recordings count as full at 1.0; integer ones stop one step short of it on the positive
  // side.
  if (f.floatSamples) return 1.0;
  if (f.bitsPerSample == 8) return 127.0 / 128.0;
  // One step below full scale: for 16 bits it is 1 - 2^-15 = 0.99996948, for 24 bits 1 - 2^-23.
  return 1.0 - std::ldexp(1.0, -(f.bitsPerSample - 1));
}

// v with the given decimals; a value that rounds to zero is written "0", never "-0.000" (a
// delay a hair under zero frames is no delay).
std::string Fixed(double v, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  // The test looks at the rounded text and not at v. With 3 decimals, -0.0004 prints as "-0.000",
  // holds nothing but zeros and a point after the sign, and loses the sign; -0.0006 prints as
  // "-0.001" and keeps it.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) {
    return std::string(text + 1);
  }
  return text;
}

// The start of every --json object: the schema's version (raised when a field changes meaning),
// the recording and the reference.
constexpr int kAnalyseJsonSchema = 1;
// Leaves the object open: the caller appends fields that each start with a comma and writes the
// closing brace itself. Names go through JsonString for quoting, not through TerminalText, which
// the text output uses.
std::string JsonHead(const std::string& file, const std::string& reference) {
  return "{\"schemaVersion\":" + std::to_string(kAnalyseJsonSchema) +
         ",\"file\":" + JsonString(file) + ",\"reference\":" + JsonString(reference);
}

// Has special words for 2 and 3 only and adds "th" to the rest, which fits the harmonic orders
// passed here; an order such as 21 would need a case of its own.
std::string Ordinal(int k) {
  switch (k) {
    case 2: return "2nd";
    case 3: return "3rd";
    default: return std::to_string(k) + "th";
  }
}

// Writes a sweep's reading in one of two densities: the JSON carries the full curves and the
// impulse samples, while the text thins the curves and leaves the impulse out. p is what was
// played and r what was read, so the header lines come from p and the measured ones from r.
void PrintSweep(const std::string& file, const std::string& reference, int channel,
                const analyse::PlayedSweep& p, const analyse::SweepReading& r, bool json) {
  const double rate = p.shape.rate;
  if (json) {
    std::string out = JsonHead(file, reference);
    out += ",\"channel\":" + std::to_string(channel) + ",\"signal\":\"sync-sweep\"";
    out += ",\"sweep\":{\"f1\":" + Fixed(p.shape.f1, 3) + ",\"f2\":" + Fixed(p.shape.f2, 3) +
           ",\"rate\":" + Fixed(rate, 0) +
           ",\"sweepFrames\":" + std::to_string(p.shape.sweepFrames) +
           ",\"leadFrames\":" + std::to_string(p.shape.leadFrames) +
           ",\"L\":" + Fixed(p.shape.L, 6) + ",\"peak\":" + Fixed(p.peak, 9) + "}";
    // The seconds come from the fractional delay and not from the whole frames: 480.25 frames at
    // 48000 Hz give 0.0100052 s.
    out += ",\"delay\":{\"frames\":" + std::to_string(r.delayFrames) +
           ",\"fine\":" + Fixed(r.delayFine, 3) + ",\"seconds\":" + Fixed(r.delayFine / rate, 7) +
           "}";
    out += ",\"prominenceDb\":" + Fixed(r.prominenceDb, 2);
    out += ",\"gainAt1kDb\":" + Fixed(r.gainAt1kDb, 4);
    out += ",\"response\":[";
    for (std::size_t i = 0; i < r.response.size(); ++i) {
      const analyse::ResponsePoint& q = r.response[i];
      // The separator is chosen by the index, so the first point has no comma before it and an
      // empty response still gives a valid "[]".
      out += (i ? ",[" : "[") + Fixed(q.hz, 3) + "," + Fixed(q.db, 5) + "," + Fixed(q.degrees, 3) +
             "]";
    }
    out += "],\"harmonics\":{";
    for (int k = analyse::kFirstHarmonic; k <= analyse::kLastHarmonic; ++k) {
      // The lists are stored from the lowest order up, so order k sits at k - kFirstHarmonic. The
      // JSON key is the order itself and not this index.
      const auto& points = r.harmonics[static_cast<std::size_t>(k - analyse::kFirstHarmonic)];
      out += (k == analyse::kFirstHarmonic ? "\"" : ",\"") + std::to_string(k) + "\":[";
      for (std::size_t i = 0; i < points.size(); ++i) {
        out += (i ? ",[" : "[") + Fixed(points[i].hz, 3) + "," + Fixed(points[i].dbc, 3) + "]";
      }
      out += "]";
    }
    out += "},\"impulse\":{\"firstFrame\":" + std::to_string(r.impulseFirst) + ",\"samples\":[";
    for (std::size_t i = 0; i < r.impulse.size(); ++i) {
      char v[32];
      // Six significant digits instead of fixed decimals, so the small values in an impulse's tail
      // survive: 0.0000123456 is written as 1.23456e-05, a form JSON allows, where six fixed
      // decimals would leave 0.000012.
      std::snprintf(v, sizeof v, "%s%.6g", i ? "," : "", r.impulse[i]);
      out += v;
    }
    out += "]}}\n";
    std::fputs(out.c_str(), summaryOut);
    return;
  }
  std::fprintf(summaryOut, "file:       %s, channel %d\n", TerminalText(file).c_str(), channel);
  std::fprintf(summaryOut, "reference:  %s\n", TerminalText(reference).c_str());
  std::fprintf(summaryOut,
               "signal:     synchronized sweep %.3f .. %.3f Hz, %.3f s, lead-in %.3f s, %.0f Hz\n",
               p.shape.f1, p.shape.f2, static_cast<double>(p.shape.sweepFrames) / rate,
               static_cast<double>(p.shape.leadFrames) / rate, rate);
  std::fprintf(summaryOut, "delay:      %lld frames (%s), %s ms\n",
               static_cast<long long>(r.delayFrames), Fixed(r.delayFine, 3).c_str(),
               Fixed(1000.0 * r.delayFine / rate, 4).c_str());
  std::fprintf(summaryOut, "impulse:    %.1f dB above the rest of the deconvolution\n",
               r.prominenceDb);
  // The label follows the sweep's range: a sweep of 20 .. 20000 Hz contains 1000 Hz and says "1
  // kHz", one of 20 .. 500 Hz does not and says "F1".
  std::fprintf(summaryOut, "gain:       %+.3f dB at %s\n", r.gainAt1kDb,
               p.shape.f1 <= 1000.0 && p.shape.f2 >= 1000.0 ? "1 kHz" : "F1");
  std::fprintf(summaryOut, "response (every third of an octave; --json has 1/24 octave):\n");
  std::fprintf(summaryOut, "  %11s  %9s  %8s\n", "Hz", "dB", "degrees");
  // Points lie 1/24 octave apart, so every eighth gives the third of an octave the heading
  // promises (8/24 = 1/3). A change of the analysis grid has to be followed here.
  for (std::size_t i = 0; i < r.response.size(); i += 8) {
    const analyse::ResponsePoint& q = r.response[i];
    std::fprintf(summaryOut, "  %11.3f  %+9.3f  %+8.2f\n", q.hz, q.db, q.degrees);
  }
  std::fprintf(summaryOut,
               "harmonics (dBc, every third of an octave played; --json has 1/12 octave):\n");
  std::fprintf(summaryOut, "  %11s", "Hz");
  for (int k = analyse::kFirstHarmonic; k <= analyse::kLastHarmonic; ++k) {
    std::fprintf(summaryOut, "  %8s", Ordinal(k).c_str());
  }
  std::fprintf(summaryOut, "\n");
  const auto& second = r.harmonics[0];
  // The harmonic lists have 12 points per octave, so a step of 4 is a third of an octave. The 2nd
  // harmonic's list decides how many rows there are and which frequency each one shows.
  for (std::size_t i = 0; i < second.size(); i += 4) {
    std::fprintf(summaryOut, "  %11.3f", second[i].hz);
    for (int k = analyse::kFirstHarmonic; k <= analyse::kLastHarmonic; ++k) {
      const auto& points = r.harmonics[static_cast<std::size_t>(k - analyse::kFirstHarmonic)];
      // A row joins the lists by index, so point i must belong to the same played frequency in
      // each of them. A higher order's list may be shorter than the 2nd's; its column then shows
      // "-" instead of being read past its end.
      if (i < points.size()) {
        std::fprintf(summaryOut, "  %8.2f", points[i].dbc);
      } else {
        std::fprintf(summaryOut, "  %8s", "-");
      }
    }
    std::fprintf(summaryOut, "\n");
  }
}

// Prints a steady tone's reading. expectedHz is the frequency the reference asked for and r.hz the
// one found in the recording; both are given, so a clock difference between the two devices can be
// seen.
void PrintTone(const std::string& file, const std::string& reference, int channel,
               double expectedHz, double rate, const analyse::ToneReading& r, bool json) {
  if (json) {
    std::string out = JsonHead(file, reference);
    out += ",\"channel\":" + std::to_string(channel) + ",\"signal\":\"tone\"";
    out += ",\"expectedHz\":" + Fixed(expectedHz, 3);
    // The band's upper edge is capped at half the sampling rate, since a recording holds nothing
    // above that: at 32000 Hz the edge cannot exceed 16000. The text output below applies the same
    // cap, and the two must agree.
    out += ",\"hz\":" + Fixed(r.hz, 6) + ",\"levelDbfs\":" + Fixed(r.levelDbfs, 4) +
           ",\"rmsDbfs\":" + Fixed(r.rmsDbfs, 4) + ",\"thdDb\":" + Fixed(r.thdDb, 3) +
           ",\"thdPercent\":" + Fixed(r.thdPercent, 6) + ",\"thdnDb\":" + Fixed(r.thdnDb, 3) +
           ",\"thdnPercent\":" + Fixed(r.thdnPercent, 6) +
           ",\"aWeighted\":" + (r.aWeighted ? "true" : "false") + ",\"band\":[" +
           Fixed(analyse::kBandLowHz, 0) + "," +
           Fixed(std::min(analyse::kBandHighHz, 0.5 * rate), 0) + "]" +
           ",\"firstFrame\":" + std::to_string(r.firstFrame) +
           ",\"frames\":" + std::to_string(r.frames) + ",\"harmonics\":[";
    for (std::size_t i = 0; i < r.harmonics.size(); ++i) {
      const analyse::ToneHarmonic& h = r.harmonics[i];
      // The std::string in the middle is needed: both neighbours are plain character pointers, and
      // two pointers cannot be joined with +.
      out += (i ? ",{" : "{") + std::string("\"order\":") + std::to_string(h.order) +
             ",\"hz\":" + Fixed(h.hz, 3) + ",\"dbc\":" + Fixed(h.dbc, 3) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), summaryOut);
    return;
  }
  std::fprintf(summaryOut, "file:       %s, channel %d\n", TerminalText(file).c_str(), channel);
  std::fprintf(summaryOut, "reference:  %s\n", TerminalText(reference).c_str());
  // Frame counts are divided by the rate to give seconds: 96000 frames from frame 24000 at 48000
  // Hz read as 2.000 s from 0.500 s.
  std::fprintf(summaryOut, "signal:     steady tone of %.3f Hz, %.0f Hz; read %.3f s from %.3f s\n",
               expectedHz, rate, static_cast<double>(r.frames) / rate,
               static_cast<double>(r.firstFrame) / rate);
  std::fprintf(summaryOut, "frequency:  %.4f Hz\n", r.hz);
  std::fprintf(summaryOut, "level:      %.3f dBFS (the whole stretch %.3f dBFS)\n", r.levelDbfs,
               r.rmsDbfs);
  std::fprintf(summaryOut, "THD:        %.2f dB (%.5f %%)\n", r.thdDb, r.thdPercent);
  std::fprintf(summaryOut, "THD+N:      %.2f dB (%.5f %%), %.0f Hz .. %.0f Hz%s\n", r.thdnDb,
               r.thdnPercent, analyse::kBandLowHz, std::min(analyse::kBandHighHz, 0.5 * rate),
               r.aWeighted ? ", A-weighted" : "");
  std::fprintf(summaryOut, "harmonics:\n");
  for (const analyse::ToneHarmonic& h : r.harmonics) {
    std::fprintf(summaryOut, "  %-5s %11.3f Hz  %8.2f dBc\n", Ordinal(h.order).c_str(), h.hz,
                 h.dbc);
  }
}

// Prints a two-tone reading by either of two methods. speedName is what the JSON gives as the
// signal, and r.method decides which figures exist and what the IMD figure is a ratio to.
void PrintTwoTone(const std::string& file, const std::string& reference, int channel,
                  const std::string& speedName, double rate, const analyse::TwoToneReading& r,
                  bool json) {
  const bool sidebands = r.method == analyse::ImdMethod::kSidebands;
  if (json) {
    std::string out = JsonHead(file, reference);
    out += ",\"channel\":" + std::to_string(channel) + ",\"signal\":" + JsonString(speedName);
    out += std::string(",\"method\":") + (sidebands ? "\"sidebands\"" : "\"difference-tones\"");
    out += ",\"lowHz\":" + std::to_string(r.lowHz) + ",\"highHz\":" + std::to_string(r.highHz) +
           ",\"lowDbfs\":" + Fixed(r.lowDbfs, 4) + ",\"highDbfs\":" + Fixed(r.highDbfs, 4) +
           ",\"imdDb\":" + Fixed(r.imdDb, 3) + ",\"imdPercent\":" + Fixed(r.imdPercent, 6);
    // The d2 and d3 fields belong to the difference-tone method alone. With sidebands they are
    // left out, not written as zero, so a reader of the JSON should look at "method" first.
    if (!sidebands) {
      out += ",\"d2Db\":" + Fixed(r.d2Db, 3) + ",\"d2Percent\":" + Fixed(r.d2Percent, 6) +
             ",\"d3Db\":" + Fixed(r.d3Db, 3) + ",\"d3Percent\":" + Fixed(r.d3Percent, 6);
    }
    out += ",\"firstFrame\":" + std::to_string(r.firstFrame) +
           ",\"frames\":" + std::to_string(r.frames) + ",\"products\":[";
    for (std::size_t i = 0; i < r.products.size(); ++i) {
      const analyse::ImdProduct& p = r.products[i];
      out += (i ? ",{" : "{") + std::string("\"name\":") + JsonString(p.name) +
             ",\"order\":" + std::to_string(p.order) + ",\"hz\":" + std::to_string(p.hz) +
             ",\"db\":" + Fixed(p.db, 3) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), summaryOut);
    return;
  }
  std::fprintf(summaryOut, "file:       %s, channel %d\n", TerminalText(file).c_str(), channel);
  std::fprintf(summaryOut, "reference:  %s\n", TerminalText(reference).c_str());
  std::fprintf(
      summaryOut, "signal:     %s pair %lld Hz + %lld Hz, %.0f Hz; read %.0f s from %.3f s\n",
      speedName.c_str(), static_cast<long long>(r.lowHz), static_cast<long long>(r.highHz), rate,
      static_cast<double>(r.frames) / rate, static_cast<double>(r.firstFrame) / rate);
  std::fprintf(summaryOut, "tones:      %.3f dBFS and %.3f dBFS\n", r.lowDbfs, r.highDbfs);
  // The two methods refer their figure to different levels, the upper tone or the sum of both
  // tones, so the line names the reference: the percentages of the two are not directly
  // comparable.
  if (sidebands) {
    std::fprintf(summaryOut,
                 "IMD:        %.2f dB (%.5f %%), sidebands fh +- n fl, n = 1 .. 4, over fh\n",
                 r.imdDb, r.imdPercent);
  } else {
    std::fprintf(summaryOut, "IMD:        %.2f dB (%.5f %%), difference tones over A1 + A2\n",
                 r.imdDb, r.imdPercent);
    std::fprintf(summaryOut, "d2:         %.2f dB (%.5f %%)\n", r.d2Db, r.d2Percent);
    std::fprintf(summaryOut, "d3:         %.2f dB (%.5f %%)\n", r.d3Db, r.d3Percent);
  }
  std::fprintf(summaryOut, "products:\n");
  for (const analyse::ImdProduct& p : r.products) {
    std::fprintf(summaryOut, "  %-7s %8lld Hz  %8.2f dB\n", p.name.c_str(),
                 static_cast<long long>(p.hz), p.db);
  }
}

// Prints the multitone's reading, one entry per tone. In the JSON, "band" and "betweenDb" appear
// at two levels: at the top they cover the whole measured range, inside a tone they cover that
// tone's own band.
void PrintMultitone(const std::string& file, const std::string& reference, int channel, double rate,
                    const analyse::MultitoneReading& r, bool json) {
  if (json) {
    std::string out = JsonHead(file, reference);
    out += ",\"channel\":" + std::to_string(channel) + ",\"signal\":\"measurement-multitone\"";
    out += ",\"blockFrames\":" + std::to_string(r.blockFrames) +
           ",\"blocks\":" + std::to_string(r.blocks) +
           ",\"firstFrame\":" + std::to_string(r.firstFrame) + ",\"band\":[" +
           Fixed(analyse::kBandLowHz, 0) + "," +
           Fixed(std::min(analyse::kBandHighHz, 0.5 * rate), 0) + "]" +
           ",\"betweenDb\":" + Fixed(r.betweenDb, 3) +
           ",\"betweenPercent\":" + Fixed(r.betweenPercent, 6) + ",\"tones\":[";
    for (std::size_t i = 0; i < r.tones.size(); ++i) {
      const analyse::MultitoneTone& t = r.tones[i];
      // Both the level played and the level read are written beside their difference in dB, so a
      // reader can check the response without the reference file.
      out += (i ? ",{" : "{") + std::string("\"hz\":") + Fixed(t.hz, 4) +
             ",\"playedDbfs\":" + Fixed(t.playedDbfs, 4) + ",\"dbfs\":" + Fixed(t.dbfs, 4) +
             ",\"db\":" + Fixed(t.db, 5) + ",\"band\":[" + Fixed(t.bandLowHz, 3) + "," +
             Fixed(t.bandHighHz, 3) + "],\"betweenDb\":" + Fixed(t.betweenDb, 3) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), summaryOut);
    return;
  }
  std::fprintf(summaryOut, "file:       %s, channel %d\n", TerminalText(file).c_str(), channel);
  std::fprintf(summaryOut, "reference:  %s\n", TerminalText(reference).c_str());
  std::fprintf(summaryOut,
               "signal:     measurement multitone, %zu tones in blocks of %lld frames, %.0f Hz; "
               "read %lld blocks from %.3f s\n",
               r.tones.size(), static_cast<long long>(r.blockFrames), rate,
               static_cast<long long>(r.blocks), static_cast<double>(r.firstFrame) / rate);
  std::fprintf(summaryOut,
               "between the tones: %.2f dB (%.5f %%) of the tones' power, %.0f Hz .. %.0f Hz\n",
               r.betweenDb, r.betweenPercent, analyse::kBandLowHz,
               std::min(analyse::kBandHighHz, 0.5 * rate));
  std::fprintf(summaryOut, "  %11s  %10s  %9s  %24s  %9s\n", "Hz", "dBFS", "dB", "band (Hz)",
               "between");
  for (const analyse::MultitoneTone& t : r.tones) {
    // The dB column goes through Fixed and not a plain %f, so a deviation of -0.00001 dB shows as
    // 0.0000 without a minus sign.
    std::fprintf(summaryOut, "  %11.3f  %10.3f  %9s  %11.1f .. %9.1f  %9.2f\n", t.hz, t.dbfs,
                 Fixed(t.db, 4).c_str(), t.bandLowHz, t.bandHighHz, t.betweenDb);
  }
}

// A level in dB for the text, "silent" for digital silence.
std::string LevelText(double db, const char* unit) {
  // Digital silence has no finite level, since the logarithm of zero is minus infinity. The test
  // also catches NaN, which would read as "silent" too.
  if (!std::isfinite(db)) return "silent";
  char text[48];
  std::snprintf(text, sizeof text, "%.2f %s", db, unit);
  return text;
}

// The same for JSON: null for digital silence.
std::string JsonLevel(double db) { return std::isfinite(db) ? Fixed(db, 3) : "null"; }

// What ties the recording's dBFS to volts (--calibration): the RMS voltage at the input that
// the recording reads as a full-scale sine (0 dBFS). A described file keeps its levels in dBFS
// and no calibration, and the input's may differ from the output's, so it is given here.
struct Calibration {
  double volts = 0.0;  // 0: none; noise is then given in dBFS only
};

// An RMS level in dBFS (a full-scale sine at 0 dBFS) in volts, dBu and dBV.
double Volts(const Calibration& c, double dbfs) { return c.volts * std::pow(10.0, dbfs / 20.0); }
// The logarithm turns the product of voltage and level into a sum, so the calibration is one
// constant added to the dBFS figure. With 1.228 V at full scale that constant is about +4.0 dB, so
// -80 dBFS reads as about -76 dBu. Needs c.volts above 0, which the callers test first.
double Dbu(const Calibration& c, double dbfs) {
  return dbfs + 20.0 * std::log10(c.volts / static_cast<double>(kDbuVolts));
}
// The same sum against the dBV reference of 1 V: 1.228 V adds about 1.78 dB, so -80 dBFS reads as
// about -78.22 dBV. The same condition on c.volts holds.
double Dbv(const Calibration& c, double dbfs) {
  return dbfs + 20.0 * std::log10(c.volts / static_cast<double>(kDbvVolts));
}

// Gives the dBFS figures in any case and adds volts, dBu and dBV for the band and the weighted
// level when a calibration was given. The peak stays in dBFS only.
std::string NoiseJson(const analyse::NoiseReading& n, const Calibration& c) {
  std::string out = "{\"bandDbfs\":" + JsonLevel(n.bandDbfs) +
                    ",\"weightedDbfs\":" + JsonLevel(n.weightedDbfs) +
                    ",\"peakDbfs\":" + JsonLevel(n.peakDbfs);
  if (c.volts > 0.0) {
    // The key is also the start of the field names, so "band" gives bandVolts, bandDbu and
    // bandDbv; renaming a key renames three JSON fields.
    for (const auto& [key, dbfs] : {std::pair{"band", n.bandDbfs}, {"weighted", n.weightedDbfs}}) {
      const bool silent = !std::isfinite(dbfs);
      char volts[40];
      std::snprintf(volts, sizeof volts, "%.6g", silent ? 0.0 : Volts(c, dbfs));
      // For silence the level is passed on unconverted, still not finite, so that JsonLevel writes
      // null; the volts need their own test because they are formatted by snprintf.
      out += std::string(",\"") + key + "Volts\":" + (silent ? "null" : volts) + ",\"" + key +
             "Dbu\":" + JsonLevel(silent ? dbfs : Dbu(c, dbfs)) + ",\"" + key +
             "Dbv\":" + JsonLevel(silent ? dbfs : Dbv(c, dbfs));
    }
  }
  return out + "}";
}

// The field is written as null without a calibration, so a reader finds it in the JSON either way.
// It starts with its own comma and must follow another field.
std::string CalibrationJson(const Calibration& c) {
  if (c.volts <= 0.0) return ",\"calibration\":null";
  char volts[40];
  std::snprintf(volts, sizeof volts, "%.6g", c.volts);
  return std::string(",\"calibration\":{\"volts\":") + volts + "}";
}

// A calibrated level for the text: "91.65 uV (-78.54 dBu, -80.76 dBV)", "silent" for digital
// silence.
std::string VoltsText(const Calibration& c, double dbfs) {
  if (!std::isfinite(dbfs)) return "silent";
  const double v = Volts(c, dbfs);
  // Picks the unit so that the number stays readable: 0.0123 V is below 1 and at least 0.001, so
  // it is multiplied by 1000 and shown as 12.3 mV. unit repeats the same limits and has to change
  // together with scale.
  const double scale = v >= 1.0 ? 1.0 : (v >= 1e-3 ? 1e3 : 1e6);
  const char* unit = v >= 1.0 ? "V" : (v >= 1e-3 ? "mV" : "uV");
  char text[96];
  std::snprintf(text, sizeof text, "%.4g %s (%.2f dBu, %.2f dBV)", v * scale, unit, Dbu(c, dbfs),
                Dbv(c, dbfs));
  return text;
}

// Writes one line, or two with a calibration; the second is indented to stand under the first
// one's values.
void PrintNoiseLine(const analyse::NoiseReading& n, double rate, const Calibration& c) {
  std::fprintf(summaryOut, "noise:      %s in %.0f Hz .. %.0f Hz, %s A-weighted, peak %s\n",
               LevelText(n.bandDbfs, "dBFS").c_str(), analyse::kBandLowHz,
               std::min(analyse::kBandHighHz, 0.5 * rate),
               LevelText(n.weightedDbfs, "dBFS").c_str(), LevelText(n.peakDbfs, "dBFS").c_str());
  if (c.volts > 0.0) {
    std::fprintf(summaryOut, "            %s, %s A-weighted (--calibration %.6g V)\n",
                 VoltsText(c, n.bandDbfs).c_str(), VoltsText(c, n.weightedDbfs).c_str(), c.volts);
  }
}

// Serves both readings of a silent channel. A null crosstalk means that neither channel played
// anything, and driven is then not read; otherwise driven is the channel that carried the tone.
// The noise figures are printed in both cases.
void PrintQuiet(const std::string& file, const std::string& reference, int channel, double rate,
                const analyse::NoiseReading& noise, const analyse::CrosstalkReading* crosstalk,
                int driven, const Calibration& calibration, bool json) {
  if (json) {
    std::string out = JsonHead(file, reference);
    out += ",\"channel\":" + std::to_string(channel);
    out += std::string(",\"signal\":") + (crosstalk != nullptr ? "\"crosstalk\"" : "\"noise\"");
    out += ",\"band\":[" + Fixed(analyse::kBandLowHz, 0) + "," +
           Fixed(std::min(analyse::kBandHighHz, 0.5 * rate), 0) + "]";
    out += CalibrationJson(calibration);
    out += ",\"noise\":" + NoiseJson(noise, calibration);
    if (crosstalk != nullptr) {
      // The crosstalk level goes through JsonLevel because no trace of the tone at all is possible
      // and becomes null; the driven channel's level is written as a plain number.
      out += ",\"crosstalk\":{\"drivenChannel\":" + std::to_string(driven) +
             ",\"hz\":" + Fixed(crosstalk->hz, 6) +
             ",\"drivenDbfs\":" + Fixed(crosstalk->drivenDbfs, 4) +
             ",\"db\":" + JsonLevel(crosstalk->crosstalkDb) +
             ",\"degrees\":" + Fixed(crosstalk->degrees, 3) + "}";
    }
    out += "}\n";
    std::fputs(out.c_str(), summaryOut);
    return;
  }
  std::fprintf(summaryOut, "file:       %s, channel %d\n", TerminalText(file).c_str(), channel);
  std::fprintf(summaryOut, "reference:  %s\n", TerminalText(reference).c_str());
  if (crosstalk != nullptr) {
    std::fprintf(summaryOut,
                 "signal:     a steady tone on channel %d, nothing on channel %d, %.0f Hz\n",
                 driven, channel, rate);
    std::fprintf(summaryOut,
                 "crosstalk:  %s at %.4f Hz (channel %d at %.3f dBFS), phase %+.2f degrees\n",
                 LevelText(crosstalk->crosstalkDb, "dB").c_str(), crosstalk->hz, driven,
                 crosstalk->drivenDbfs, crosstalk->degrees);
  } else {
    std::fprintf(summaryOut, "signal:     nothing on either channel, %.0f Hz\n", rate);
  }
  PrintNoiseLine(noise, rate, calibration);
}

// Runs the command from arguments to exit status. The checks go from cheap to costly: options and
// picture target, then the file headers, then the description and the rates, and only then the
// samples and the analysis. The order within the signal branches at the end matters as well, since
// the steady tone is what remains when none of the others has returned.
int Analyse(int argc, char** argv) {
  // Set again for each run, because an earlier run with -o - leaves it pointing at standard error.
  summaryOut = stdout;
  CLI::App app{
      "Read a recording of a Tessimar signal: the synchronized sweep's frequency response, "
      "2nd to 5th harmonics, impulse response and delay; a steady tone's level, frequency, "
      "THD, THD+N and harmonics; the two-tone pairs' intermodulation; the measurement "
      "multitone's response at each tone and the products between them; a silent channel's noise "
      "and a tone's crosstalk into it. What was "
      "played comes from --reference (a file written by "
      "`tessimar export --describe`, the signal or its inverse filter) or from the recording's "
      "own description.",
      kCommand};
  std::string file;
  std::optional<std::string> referenceFile;
  int channel = 1;
  bool json = false;
  bool aWeighting = false;
  std::optional<std::string> calibrationText;
  app.add_option("RECORDED", file, "the recording (.wav)")->required()->type_name("");
  app.add_option("--reference", referenceFile, "the described file the played signal was made from")
      ->type_name("FILE");
  // This range only bounds the option; whether the recording has that channel is checked once its
  // header is known, and whether the reference plays on it after that.
  app.add_option("--channel", channel, "the recording's channel to read (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1, 64));
  app.add_flag("--a-weighting", aWeighting, "weigh a tone's THD+N residual by the A curve");
  app.add_option("--calibration", calibrationText,
                 "the RMS voltage at the input that the recording reads as a full-scale sine, "
                 "e.g. 1.228V, 775mV or +4dBu: noise is then also given in dBu, dBV and volts")
      ->type_name("VOLTS");
  app.add_flag("--json", json, "print the figures as JSON");
  std::optional<std::string> output;
  std::string size = "1200x800";
  CLI::Option* outputOption =
      app.add_option(
             "-o,--output", output,
             "also draw the reading as a PNG picture (its plots and figures); - writes it to "
             "standard output, and the summary to standard error")
          ->type_name("OUT.png");
  app.add_option("--size", size, "the picture's width and height in pixels (default 1200x800)")
      ->type_name("WxH")
      ->needs(outputOption);
  // A value here is a final exit status, so the run ends; nullopt means that the arguments were
  // taken and the work goes on.
  if (const std::optional<int> done = ParseArguments(app, argc, argv, kCommand)) return *done;

  PictureRequest picture;
  // Runs with or without -o: the default text "1200x800" goes through the same parser as a given
  // size.
  if (!ParsePictureSize(size, picture.width, picture.height)) {
    return UsageError(kCommand, PictureSizeProblem(size));
  }
  if (output) {
    picture.wanted = true;
    picture.toOutput = *output == "-";
    picture.shown = picture.toOutput ? std::string("standard output") : TerminalText(*output);
    // PNG bytes would garble a terminal, so this is refused before any file is read.
    if (picture.toOutput && ::isatty(STDOUT_FILENO) == 1) {
      return UsageError(kCommand,
                        "-o -: standard output is a terminal; send it to a file or a program "
                        "(-o - > picture.png), or give -o OUT.png");
    }
    if (!picture.toOutput) {
      // Looked at before anything is read: links followed, a directory or a device refused, and
      // never the recording or the reference.
      picture.target = wavfile::FindFileTarget(*output);
      // A reason given by the lookup is preferred, since it covers refusals that a system error
      // text would not explain; the system's text is used when there is none.
      if (picture.target.error != 0) {
        return Refuse("cannot write " + picture.shown + ": " +
                      (picture.target.reason.empty()
                           ? std::system_category().message(picture.target.error)
                           : picture.target.reason));
      }
      // The pointer is null when no --reference was given, and the test below skips it.
      for (const std::string* input : {&file, referenceFile ? &*referenceFile : nullptr}) {
        struct stat st;
        // Compares device and inode instead of the names, so "a.wav", "./a.wav" and a link to it
        // count as one file. This needs a target that exists, hence the test of existed before its
        // st is used.
        if (input != nullptr && picture.target.existed && ::stat(input->c_str(), &st) == 0 &&
            st.st_dev == picture.target.st.st_dev && st.st_ino == picture.target.st.st_ino) {
          return UsageError(kCommand, "-o " + picture.shown + " is the file " +
                                          TerminalText(*input) +
                                          ": choose another name for the picture");
        }
      }
    } else {
      // Standard output now carries the PNG alone; a summary line among its bytes would spoil the
      // picture.
      summaryOut = stderr;
    }
  }

  Calibration calibration;
  if (calibrationText) {
    const std::optional<long double> volts = ParseCalibration(*calibrationText);
    // Leaves volts at 0 only when the option is absent: text that cannot be parsed ends the run
    // instead of quietly giving figures without a calibration.
    if (!volts) {
      return UsageError(kCommand, "--calibration: \"" + TerminalText(*calibrationText) +
                                      "\" is not a voltage: give the RMS voltage the input reads "
                                      "as a full-scale sine, e.g. 1.228V, 775mV or +4dBu");
    }
    calibration.volts = static_cast<double>(*volts);
  }

  wavfile::WavFileInfo rec;
  // The problem text doubles as the success flag: empty means the file was read. The samples
  // follow in a separate step further down, once the description has been accepted.
  if (std::string problem = wavfile::ReadWavFile(file, rec); !problem.empty()) {
    return Refuse(TerminalText(file) + ": " + problem);
  }
  if (channel > rec.format.channels) {
    return UsageError(kCommand, "--channel " + std::to_string(channel) + ": " + TerminalText(file) +
                                    " has " + std::to_string(rec.format.channels) + " channel(s)");
  }
  wavfile::WavFileInfo refInfo;
  // Without --reference the recording describes itself, so messages about the description name the
  // recording.
  const std::string refName = referenceFile ? *referenceFile : file;
  if (referenceFile) {
    if (std::string problem = wavfile::ReadWavFile(*referenceFile, refInfo); !problem.empty()) {
      return Refuse(TerminalText(*referenceFile) + ": " + problem);
    }
  }
  // A given reference wins even if the recording carries a description of its own.
  const wavfile::WavFileInfo& described = referenceFile ? refInfo : rec;
  const std::optional<std::string> line = DescribedOptions(described);
  if (!line) {
    return Refuse(TerminalText(refName) +
                  (referenceFile
                       ? ": not a described Tessimar file (no `tessimar export` command in it); "
                         "give the file `tessimar export --describe` wrote"
                       : ": the recording does not say what was played; give --reference FILE, "
                         "the file `tessimar export --describe` wrote"));
  }

  Played played;
  // Rebuilds the played signal in a fixed order: the options are parsed from the stored line, the
  // generator is set up from them, the start is planned, and the plan is applied. The selection is
  // used only after that last step.
  if (std::string problem = ParseCommandLine(*line, played.options); !problem.empty()) {
    return Refuse(TerminalText(refName) + ": its description cannot be read: " + problem);
  }
  command::SetUpGenerator(played.options, played.g, played.bars);
  // A description with a length in seconds is planned as timed play, one without it as a single
  // pass.
  const StartPlan plan =
      Plan(played.g.selection, command::StartInputsFor(played.options),
           played.options.seconds ? StartPurpose::kPlay : StartPurpose::kOnePass);
  if (!plan.problem.empty()) {
    return Refuse(TerminalText(refName) + ": its signal cannot be started: " + plan.problem);
  }
  ApplyStart(played.g, plan);
  const Selection& s = played.g.selection;
  const int32_t rate = s.format.sampleRate;
  // The description and the file's own header must agree; if they do not, the file was probably
  // converted after export, and frequencies derived from its description would not be those of its
  // samples.
  if (referenceFile && refInfo.format.sampleRate != static_cast<uint32_t>(rate)) {
    return Refuse(TerminalText(refName) + ": its rate (" +
                  std::to_string(refInfo.format.sampleRate) +
                  " Hz) is not the one its description gives (" + std::to_string(rate) + " Hz)");
  }
  // The analyses take a single rate for both the recording and the reference, and nothing here
  // resamples. At 44100 Hz against 48000 Hz the frame counts of a sweep or a multitone block would
  // no longer fit.
  if (rec.format.sampleRate != static_cast<uint32_t>(rate)) {
    return Refuse(TerminalText(file) + ": recorded at " + std::to_string(rec.format.sampleRate) +
                  " Hz, while the reference played at " + std::to_string(rate) +
                  " Hz; record at the reference's rate");
  }
  // The option accepts up to 64 and a recording may have more than two channels, but the reference
  // is described for left and right only.
  if (channel > 2) {
    return Refuse("the reference plays nothing on channel " + std::to_string(channel));
  }
  const bool right = channel == 2;
  const SignalReadAs as = SignalReadAsOf(s, channel);
  // Binds by position, so these names must follow the order of the members of SignalReadAs; a
  // member added or moved there has to be matched here. They refer into as, which lives to the end
  // of the function.
  const auto& [speedName, sweep, tone, twoTone, multitone, gain, otherGain, quiet] = as;
  if (as.unread()) {
    return Refuse(TerminalText(refName) + ": it plays " + speedName +
                  "; tessimar analyse reads the synchronized sweep (sync-sweep), steady tones "
                  "(no-sweep, harmonics), the two-tone pairs (smpte, din, ccif), the "
                  "measurement multitone and a channel left silent");
  }
  // A silent channel is read for noise or for a tone's leakage into it; with another kind of
  // signal on the other channel neither reading would apply.
  if (as.crosstalkUnread()) {
    return Refuse("the reference plays nothing on channel " + std::to_string(channel) + " and a " +
                  speedName + " on the other; only a steady tone's crosstalk is read");
  }

  std::vector<float> interleaved;
  if (std::string problem = wavfile::ReadWavSamples(file, rec, 0, rec.frames, interleaved);
      !problem.empty()) {
    return Refuse(TerminalText(file) + ": " + problem);
  }
  // Copies one channel out of the interleaved samples. c counts from 1: in a stereo file, channel
  // 2 and i = 3 take sample 3 * 2 + 1 = 7. The caller makes sure that c does not exceed the
  // channel count, or the index would run into the next frame.
  auto channelOf = [&](int c) {
    std::vector<double> v(static_cast<std::size_t>(rec.frames));
    const std::size_t stride = rec.format.channels;
    for (std::size_t i = 0; i < v.size(); ++i) {
      v[i] = interleaved[i * stride + static_cast<std::size_t>(c - 1)];
    }
    return v;
  };
  const std::vector<double> x = channelOf(channel);
  // The lowest frequency played, for the clipping check: a quiet channel's is the band's.
  const double toneHz = s.f1 + s.f1Millis / 1000.0;
  TwoTonePair pair;
  // The third choice also catches whatever is neither kSmpte nor kDin, so a new two-tone mode
  // needs a case of its own here and in the choice of method below.
  if (twoTone) {
    pair = EffectivePair(s, s.speedMode == kSmpte ? kSmptePair
                            : s.speedMode == kDin ? kDinPair
                                                  : kCcifPair);
  }
  MultitoneDesign design;
  if (multitone) {
    design = DesignMultitone(s.multitone, rate);
    // The design is tested before its bins are used, as the lowest frequency below is taken from
    // the first of them.
    if (!design.error.empty()) {
      return Refuse(TerminalText(refName) + ": its multitone cannot be made: " + design.error);
    }
  }
  // Starts as the steady tone's frequency and is replaced for the other kinds. The silent channel
  // is tested first because its own content, not the signal on the other channel, sets the limit.
  double lowestHz = toneHz;
  if (quiet) {
    lowestHz = analyse::kBandLowHz;
  } else if (sweep) {
    lowestHz = SweepShapeOf(s, rate, true).f1;
  } else if (twoTone) {
    lowestHz = static_cast<double>(pair.lowHz);
  } else if (multitone) {
    // A bin number becomes a frequency through the block length: bin 40 of 96000 frames at 48000
    // Hz is 40 * 48000 / 96000 = 20 Hz. front() counts as the lowest, so the bins must be in
    // ascending order.
    lowestHz = static_cast<double>(design.bins.front()) * rate / static_cast<double>(design.frames);
  }
  // Rejects an unusable recording before any analysis runs. The quiet flag goes along because a
  // channel meant to be silent cannot be judged like one that should carry a signal.
  if (std::string problem =
          analyse::RecordingProblem(x, ClipLevel(rec.format), rate, lowestHz, quiet);
      !problem.empty()) {
    return Refuse(TerminalText(file) + ": " + problem);
  }

  // What the picture draws: the reading below, with the names as the summary shows them.
  analyse::AnalysisResult result;
  // These names are for the picture; the print functions below are given file and refName, so the
  // summary shows the paths even when pictureName is set.
  result.file = pictureName.empty() ? TerminalText(file) : pictureName;
  result.reference = pictureName.empty() ? TerminalText(refName) : pictureName;
  result.channel = channel;
  result.rate = rate;

  if (quiet) {
    const int driven = right ? 1 : 2;
    result.calibrationVolts = calibration.volts;
    // An exact comparison with zero: with no gain on the other channel either, there is no tone to
    // look for and only the noise is read.
    if (otherGain == 0.0L) {
      result.signal = analyse::AnalysedSignal::kNoise;
      result.noise = analyse::AnalyseNoise(x, rate);
      // The lambda captures by reference, which works because Deliver calls it before it returns.
      return Deliver(picture, result, [&] {
        PrintQuiet(file, refName, channel, rate, result.noise, nullptr, 0, calibration, json);
      });
    }
    // A mono recording read as channel 1 ends here: its driven channel would be 2, and channelOf
    // must not be asked for it.
    if (rec.format.channels < driven) {
      return Refuse(TerminalText(file) + ": the crosstalk needs the driven channel " +
                    std::to_string(driven) + ", which the recording lacks");
    }
    const std::vector<double> other = channelOf(driven);
    // The driven channel gets the check as a normal signal, with the tone's frequency and without
    // the quiet flag, since crosstalk is a ratio to its level.
    if (std::string problem = analyse::RecordingProblem(other, ClipLevel(rec.format), rate, toneHz);
        !problem.empty()) {
      return Refuse(TerminalText(file) + ": channel " + std::to_string(driven) + ": " + problem);
    }
    analyse::CrosstalkReading crosstalk;
    analyse::NoiseReading noise;
    if (std::string problem =
            analyse::AnalyseCrosstalk(x, other, rate, s.f1 + s.f1Millis / 1000.0, crosstalk, noise);
        !problem.empty()) {
      return Refuse(TerminalText(file) + ": " + problem);
    }
    result.signal = analyse::AnalysedSignal::kCrosstalk;
    result.noise = noise;
    result.crosstalk = crosstalk;
    result.drivenChannel = driven;
    return Deliver(picture, result, [&] {
      PrintQuiet(file, refName, channel, rate, noise, &crosstalk, driven, calibration, json);
    });
  }
  // channelOf reads this vector, so it must not be called from here on; x is a copy and stays
  // valid.
  interleaved = {};

  if (sweep) {
    const analyse::PlayedSweep p = analyse::SweepAsPlayed(s, rate, gain, right);
    analyse::SweepReading reading;
    if (std::string problem = analyse::AnalyseSweep(x, p, reading); !problem.empty()) {
      return Refuse(TerminalText(file) + ": " + problem);
    }
    result.signal = analyse::AnalysedSignal::kSweep;
    result.sweep = p;
    // reading is moved from and not used again; the print lambda therefore takes the copy in
    // result.
    result.sweepReading = std::move(reading);
    return Deliver(picture, result,
                   [&] { PrintSweep(file, refName, channel, p, result.sweepReading, json); });
  }
  if (twoTone) {
    analyse::TwoToneReading reading;
    // CCIF is read by its difference tones, and the two pairs that remain, SMPTE and DIN, by the
    // sidebands around the upper tone.
    const analyse::ImdMethod method = s.speedMode == kCcif ? analyse::ImdMethod::kDifferenceTones
                                                           : analyse::ImdMethod::kSidebands;
    if (std::string problem =
            analyse::AnalyseTwoTone(x, rate, pair.lowHz, pair.highHz, method, reading);
        !problem.empty()) {
      return Refuse(TerminalText(file) + ": " + problem);
    }
    result.signal = analyse::AnalysedSignal::kTwoTone;
    result.pairName = speedName;
    result.twoTone = std::move(reading);
    return Deliver(picture, result, [&] {
      PrintTwoTone(file, refName, channel, speedName, rate, result.twoTone, json);
    });
  }
  if (multitone) {
    // The amplitudes each tone was played with, for the chosen channel; the analysis compares the
    // recording's tones against them, so they come from the same design as the bins.
    const std::vector<double> played =
        analyse::MultitoneAmplitudes(s, design, analyse::PeakAsRead(s, gain), right);
    analyse::MultitoneReading reading;
    if (std::string problem =
            analyse::AnalyseMultitone(x, rate, design.bins, design.frames, played, reading);
        !problem.empty()) {
      return Refuse(TerminalText(file) + ": " + problem);
    }
    result.signal = analyse::AnalysedSignal::kMultitone;
    result.multitone = std::move(reading);
    return Deliver(picture, result,
                   [&] { PrintMultitone(file, refName, channel, rate, result.multitone, json); });
  }
  // Only a steady tone gets this far, since unreadable signals were refused and the other kinds
  // have returned. The frequency is kept as whole hertz plus thousandths: 997 and 500 give 997.5
  // Hz.
  const double expectedHz = s.f1 + s.f1Millis / 1000.0;
  analyse::ToneReading reading;
  // The one analysis that receives aWeighting; the flag has no effect on the other kinds of
  // signal.
  if (std::string problem = analyse::AnalyseTone(x, rate, expectedHz, aWeighting, reading);
      !problem.empty()) {
    return Refuse(TerminalText(file) + ": " + problem);
  }
  result.signal = analyse::AnalysedSignal::kTone;
  result.expectedHz = expectedHz;
  result.tone = std::move(reading);
  return Deliver(picture, result,
                 [&] { PrintTone(file, refName, channel, expectedHz, rate, result.tone, json); });
}

}  // namespace

// Turns a failed allocation into an ordinary refusal. The buffers of Analyse are released while
// the stack unwinds, before Refuse builds its message. Other exceptions pass through.
int RunAnalyse(int argc, char** argv) {
  try {
    return Analyse(argc, argv);
  } catch (const std::bad_alloc&) {
    return Refuse("not enough memory to read the recording");
  }
}

// Lends pictureName to a single run and empties it afterwards, so that a later plain RunAnalyse
// shows the paths again. An empty shownAs behaves like RunAnalyse.
int RunAnalyseShownAs(int argc, char** argv, const std::string& shownAs) {
  pictureName = shownAs;
  const int status = RunAnalyse(argc, argv);
  pictureName.clear();
  return status;
}

}  // namespace tessimar::cli
