// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeasureCommand.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analyse/RealTransforms.h"
#include "analyse/RecordingCheck.h"
#include "audio/SoundModule.h"
#include "cli/AnalyseCommand.h"
#include "cli/CloseMatch.h"
#include "cli/CommandOptions.h"
#include "cli/DevicesCommand.h"
#include "cli/JsonText.h"
#include "cli/SignalReadAs.h"
#include "cli/SignalScope.h"
#include "cli/TerminalText.h"
#include "cli/UsageError.h"
#include "command/ReproducingCommand.h"
#include "command/SelectionFromOptions.h"
#include "output/OutputFormat.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/SignalSource.h"
#include "synth/SpeedMode.h"
#include "synth/StartPlan.h"
#include "wavfile/SignalDescription.h"
#include "wavfile/WavExport.h"
#include "wavfile/WavWriter.h"

namespace tessimar::cli {
namespace {

// Plays a test signal while recording an input, finds the delay between the two, and has the
// analysis read the recording. RunMeasure fills a MeasureOptions, and Measure plans the signal,
// checks that it can be read, renders it whole into memory, plays and records it, and writes the
// recording as a WAV file that names its signal. The analysis runs inside this process with
// standard output and error turned into files of a TakeFolder, so that its text can be changed and
// joined with the take's own figures. The signal handler and Measure share g_stop and g_signal,
// which are cleared before the devices are chosen.
constexpr const char kCommand[] = "tessimar measure";
// The file word of the recording's description: the recording is read against the signal that
// `tessimar export` of its options writes, which this take played.
constexpr const char kReferenceWord[] = "reference.wav";

// Measure tests this between its steps, and playRecord gets its address so that a signal can end a
// running take.
std::atomic<bool> g_stop{false};
// Which signal came, for the exit status; 0 while none has. A volatile sig_atomic_t is a type a
// handler may write.
volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int signal) {
  g_signal = signal;
  g_stop.store(true, std::memory_order_relaxed);  // lock-free: safe in a handler
}

// A private folder for the take's files, removed with everything in it on every way out.
class TakeFolder {
 public:
  TakeFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X in place and makes
    // the folder for this user only.
    std::string pattern =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tessimar-measure-XXXXXX";
    // path_ stays empty on failure; ok() reports that, and the destructor then has nothing to
    // remove.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TakeFolder() {
    if (path_.empty()) return;
    // The form of remove_all that takes an error_code reports a failed removal there instead of
    // throwing, since an exception leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Two copies would share one path, and the first to go would remove the folder under the other.
  TakeFolder(const TakeFolder&) = delete;
  TakeFolder& operator=(const TakeFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Returns the status so that a caller can print the reason and leave in one statement.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kCommand, message.c_str());
  return kExitCannotWrite;
}

// The shell's convention for a program ended by a signal: 130 for SIGINT (2), 143 for SIGTERM
// (15). SIGINT stands in when the take was stopped but no number was stored.
int Stopped() { return 128 + (g_signal != 0 ? static_cast<int>(g_signal) : SIGINT); }

// What measure reads, decided from the plan before anything plays (the same signals as
// `tessimar analyse`).
struct Readable {
  bool ok = false;
  bool quietBoth = false;  // nothing plays on either channel: the noise, no delay to find
  // Set whenever ok is false; Measure shows it as a usage error.
  std::string problem;
};

Readable CheckReadable(const Selection& s, int channel) {
  Readable r;
  // channel is 1-based here, as --channel gives it, and the message below repeats it that way.
  const SignalReadAs as = SignalReadAsOf(s, channel);
  if (as.unread()) {
    r.problem = "--speed " + as.speedName +
                ": measure reads the synchronized sweep (sync-sweep), steady tones (no-sweep, "
                "harmonics), the two-tone pairs (smpte, din, ccif), the measurement multitone and "
                "a channel left silent";
    return r;
  }
  if (as.crosstalkUnread()) {
    r.problem = "--channel " + std::to_string(channel) + ": nothing plays on it and a " +
                as.speedName + " on the other; only a steady tone's crosstalk is read";
    return r;
  }
  r.ok = true;
  // Exactly zero on both channels, not merely quiet: any other gain plays something, and Measure
  // then looks for its delay.
  r.quietBoth = as.gain == 0.0L && as.otherGain == 0.0L;
  return r;
}

// One channel (0-based) of interleaved frames in encoding, as a reader reads them (full scale 1).
std::vector<double> ChannelOf(const unsigned char* bytes, int64_t frames, SampleEncoding e,
                              int32_t channels, int32_t channel) {
  std::vector<double> out(static_cast<std::size_t>(frames));
  const int32_t size = BytesPerSample(e);
  for (int64_t i = 0; i < frames; ++i) {
    // Frame 3 of the second of two channels is sample 3 * 2 + 1 = 7, which for 24-bit samples
    // starts at byte 21.
    const unsigned char* p = bytes + (i * channels + channel) * size;
    double v = 0.0;
    switch (e) {
      // The bytes are little-endian, low byte first. The cast to int16_t brings the sign back: 00
      // 80 is 0x8000, read as -32768, which gives -1.0.
      case SampleEncoding::kS16: v = static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0; break;
      case SampleEncoding::kS24: {
        int32_t n = p[0] | (p[1] << 8) | (p[2] << 16);
        // Extends the sign of a 24-bit value held in 32 bits: 0xFFFFFF is 16777215, less 16777216
        // gives -1.
        if ((n & 0x800000) != 0) n -= 0x1000000;
        v = n / 8388608.0;
        break;
      }
      case SampleEncoding::kF32: {
        float f = 0.0f;
        // Copied because p need not be aligned for a float.
        std::memcpy(&f, p, sizeof f);
        v = f;
        break;
      }
    }
    out[static_cast<std::size_t>(i)] = v;
  }
  return out;
}

// The plain sum of squares. Measure compares it with 0 to see whether a channel played anything,
// and divides it by the sample count for the RMS.
double Energy(const std::vector<double>& x) {
  double e = 0.0;
  for (double v : x) e += v * v;
  return e;
}

// The lag (frames, >= 0) at which played best matches recorded: the largest magnitude of their
// cross-correlation, so an inverting path is found as well. Plain FFT correlation over a length
// that holds both without wrapping.
int64_t DelayOf(const std::vector<double>& recorded, const std::vector<double>& played) {
  const std::size_t n = analyse::PowerOfTwoAtLeast(recorded.size() + played.size());
  analyse::RealTransforms t(n);
  std::vector<std::complex<double>> x = t.Forward(recorded);
  const std::vector<std::complex<double>> y = t.Forward(played);
  // Multiplying by the conjugate turns the product into a correlation instead of a convolution:
  // c[k] then sums recorded[i + k] * played[i], which is large where the recording repeats the
  // signal k frames late.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] *= std::conj(y[i]);
  // Only the lags inside the recording are asked for. Negative lags, the recording ahead of the
  // signal, land at the end of the transform and are left out.
  const std::vector<double> c = t.Backward(x, recorded.size());
  std::size_t best = 0;
  for (std::size_t i = 1; i < c.size(); ++i) {
    // The strict comparison keeps the earliest of equal peaks; an empty recording gives 0.
    if (std::abs(c[i]) > std::abs(c[best])) best = i;
  }
  return static_cast<int64_t>(best);
}

// The whole of a file (empty when it cannot be read).
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // find matches an empty string at every position, so the loop would not end.
  if (from.empty()) return;
  // The search goes on after the inserted text, so a replacement that contains from is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Runs `tessimar analyse` on the take with its standard output and error into files, so that
// measure can put its own figures with them.
struct Reading {
  // Counts as a failure until the analysis has returned its own status, so the early return below
  // needs no other mark.
  int status = 1;
  std::string out;
  std::string err;
};

// shownAs (when not empty) names the recording on the picture instead of its private path.
Reading AnalyseTake(const TakeFolder& folder, std::vector<std::string> args,
                    const std::string& shownAs = std::string()) {
  Reading r;
  const std::string outPath = folder.File("analyse.out");
  const std::string errPath = folder.File("analyse.err");
  // Text still in the stdio buffers belongs to the real streams; unflushed, it would end up in the
  // capture files once the descriptors change.
  std::fflush(stdout);
  std::fflush(stderr);
  // Copies of the real descriptors, put back after the analysis has run.
  const int savedOut = ::dup(STDOUT_FILENO);
  const int savedErr = ::dup(STDERR_FILENO);
  const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Checked before either stream is redirected, so a failure here only has to close what was
  // opened.
  if (savedOut < 0 || savedErr < 0 || outFd < 0 || errFd < 0) {
    for (int fd : {savedOut, savedErr, outFd, errFd}) {
      if (fd >= 0) ::close(fd);
    }
    r.err =
        std::string(kCommand) + ": cannot make the take's files: " + std::strerror(errno) + "\n";
    return r;
  }
  ::dup2(outFd, STDOUT_FILENO);
  ::dup2(errFd, STDERR_FILENO);
  ::close(outFd);
  ::close(errFd);
  // The pointers lead into args, which is this function's own copy and is not changed while they
  // are in use. The closing null pointer follows main's convention and is not counted in the size
  // passed on.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  r.status = RunAnalyseShownAs(static_cast<int>(args.size()), argv.data(), shownAs);
  // Flushed while the descriptors still lead to the files: later, the analysis' buffered text
  // would go to the terminal and be missing from the files.
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

// The input id that text stands for ("" the default), or nullopt after saying why.
std::optional<std::string> ChooseInput(const audio::SoundBackEnds& sound, const std::string& text) {
  // The default input is not looked up in the list.
  if (text.empty()) return std::string();
  std::string problem;
  const std::vector<audio::InputDeviceInfo> inputs = sound.listInputDevices(&problem);
  // Searched before problem is looked at, so an input that was found is used even if listing the
  // devices reported trouble.
  const std::optional<audio::InputDeviceInfo> found = sound.findInputDevice(inputs, text);
  if (found) return found->id;
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", kCommand, problem.c_str());
    return std::nullopt;
  }
  // Both ids and names may be typed, so both are offered to CloseMatch.
  std::vector<std::string> known;
  for (const audio::InputDeviceInfo& d : inputs) {
    known.push_back(d.id);
    known.push_back(d.name);
  }
  std::string meant = CloseMatch(text, known);
  meant = meant.empty() ? "\"tessimar devices --inputs\" lists them"
                        : "did you mean \"" + meant + "\"?";
  std::fprintf(stderr, "%s: no input device named \"%s\" (%s)\n", kCommand,
               TerminalText(text).c_str(), meant.c_str());
  return std::nullopt;
}

struct MeasureOptions {
  // The signal and the output device, with the same options type that the other commands use.
  CommandOptions signal;
  // An id or a name as typed; empty for the default input.
  std::string input;
  // Without a value the recording goes into the TakeFolder and is removed with it.
  std::optional<std::string> recording;
  std::optional<std::string> picture;
  // 1-based; RunMeasure limits it to 1 or 2, and Measure subtracts 1 to use it as an index.
  int channel = 1;
  bool json = false;
  bool aWeighting = false;
};

// Takes m by non-const reference because it may fill in options.seconds. The later plan, the
// rendering and the recording's comment all use that value, so the step that sets it has to come
// first.
int Measure(MeasureOptions& m) {
  CommandOptions& options = m.signal;
  // The recording is written and then opened again by name for the analysis, so it needs a real
  // file; standard output carries the figures.
  if (m.recording && (m.recording->empty() || *m.recording == "-")) {
    return UsageError(kCommand, "--recording: give a file name (not empty, not -)");
  }

  TakeFolder folder;
  if (!folder.ok()) {
    return Refuse(std::string("cannot make a folder for the take: ") + std::strerror(errno));
  }
  // -o goes to the analysis: asked before anything plays whether it draws.
  if (m.picture &&
      AnalyseTake(folder, {"analyse", "--help"}).out.find("\n  -o") == std::string::npos) {
    // An option's entry in the help starts on a new line after two blanks, so a sentence that only
    // mentions -o does not match the search.
    return UsageError(kCommand, "-o: this build's \"tessimar analyse\" draws no picture");
  }

  // The signal as `tessimar export` of the same options writes it: one pass, or --seconds of it.
  // The two-tone pairs and the multitone are read in whole blocks from their steady part (a
  // synchronized sweep, looped as well, is read from its one pass):
  // without --seconds it plays at least three blocks and 2 s, in whole seconds, so that the
  // recording's description says so as well.
  if (!options.seconds) {
    // A trial generator, used only to learn the signal's mode and block length. The real one is
    // set up afresh below, once the duration is settled.
    Generator probe;
    ManualBars probeBars;
    command::SetUpGenerator(options, probe, probeBars);
    const StartPlan onePass =
        Plan(probe.selection, command::StartInputsFor(options), StartPurpose::kOnePass);
    // A plan with a problem is passed over here; options.seconds then stays unset, and the plan
    // made below reports the problem.
    if (onePass.problem.empty()) {
      ApplyStart(probe, onePass);
      SourceOptions once;
      once.onePass = true;
      SignalSource pass(probe, &probeBars, once);
      const SpeedMode mode = probe.selection.speedMode;
      const bool blocks =
          mode == kSmpte || mode == kDin || mode == kCcif || mode == kMeasurementMultitone;
      if (blocks && pass.looped() && pass.blockFrames() > 0) {
        const int32_t probeRate = probe.selection.format.sampleRate;
        // At 48000 Hz a block of 65536 frames needs 2 passes to reach 2 s, raised to 3; these last
        // 4.096 s, so 5 s are played. A block of 4800 frames needs 20 passes, exactly 2 s.
        const double count = std::max(3.0, std::ceil(2.0 * probeRate / pass.blockFrames()));
        options.seconds = std::ceil(count * static_cast<double>(pass.blockFrames()) / probeRate);
        if (!options.quiet) {
          std::fprintf(stderr, "%s: note: a looped signal: %.0f s of it (give --seconds S)\n",
                       kCommand, static_cast<double>(*options.seconds));
        }
      }
    }
  }
  Generator g;
  ManualBars bars;
  command::SetUpGenerator(options, g, bars);
  // The purpose follows options.seconds as it stands now, so a duration filled in above is planned
  // as timed playing and not as one pass.
  const StartPlan plan = Plan(g.selection, command::StartInputsFor(options),
                              options.seconds ? StartPurpose::kPlay : StartPurpose::kOnePass);
  if (!plan.problem.empty()) return UsageError(kCommand, StartProblemUsage(plan.problem, options));
  ApplyStart(g, plan);
  // Asked of the selection after ApplyStart, and before any device is opened, so a signal that
  // cannot be read costs no take.
  const Readable readable = CheckReadable(g.selection, m.channel);
  if (!readable.ok) return UsageError(kCommand, readable.problem);
  if (!options.quiet) {
    for (const StartWarning& w : plan.warnings) {
      std::fprintf(stderr, "%s: warning: %s\n", kCommand, FormatWarning(w.caption, w.text).c_str());
    }
    for (const std::string& line : AliasWarnings(options)) {
      std::fprintf(stderr, "%s: warning: %s\n", kCommand, line.c_str());
    }
  }
  SignalSource source(g, &bars, command::FileSourceOptionsFor(options));
  int64_t frames = command::FileFramesFor(options, g.selection.format.sampleRate, source);
  if (frames <= 0) return Refuse("nothing to play: the signal has no frames");
  const int32_t bytesPerFrame = source.bytesPerFrame();
  // The whole signal is held in memory, because playRecord gets it as one block and DelayOf later
  // compares the recording with the same samples.
  std::vector<unsigned char> block(static_cast<std::size_t>(frames * bytesPerFrame));
  for (int64_t done = 0; done < frames;) {
    // Render may give fewer frames than asked for, so the loop goes on from where it stopped.
    const int64_t n = source.Render(frames - done, block.data() + done * bytesPerFrame, nullptr);
    if (n <= 0) {
      // The source ended early: frames is cut to what was rendered, so the unfilled rest of the
      // block is neither played nor correlated.
      frames = done;
      break;
    }
    done += n;
  }
  const SignalFormat format = g.selection.format;
  const int32_t rate = format.sampleRate;

  SignalScope signals(&OnSignal);
  g_stop.store(false);
  g_signal = 0;
  const audio::SoundBackEnds* sound = LoadSoundOutput(kCommand);
  if (sound == nullptr) return 1;
  const std::optional<std::string> outputId =
      ChooseOutputDevice(*sound, kCommand, options.device, rate);
  // An empty id is a valid answer, the default device; only a missing one ends the command. The
  // input below is treated the same way.
  if (!outputId) return 1;
  const std::optional<std::string> inputId = ChooseInput(*sound, m.input);
  if (!inputId) return 1;
  if (g_stop.load()) return Stopped();

  audio::PlayRecordRequest request;
  request.outputId = *outputId;
  request.inputId = *inputId;
  request.format = output::OutputFormatFor(format);
  // The request holds pointers to block and g_stop, so both have to stay in place until playRecord
  // returns.
  request.block = block.data();
  request.frames = frames;
  // The recording comes back as interleaved stereo; the division by 2 and the index 2 * i + c
  // below depend on it.
  request.inputChannels = 2;
  request.stop = &g_stop;
  if (!options.quiet) {
    std::fprintf(stderr, "%s: playing %.3f s and recording\n", kCommand,
                 static_cast<double>(frames) / rate);
  }
  audio::PlayRecordResult take = sound->playRecord(request);
  // Tested before ok(), so that a take ended by a signal gives the signal's exit status and not a
  // device problem.
  if (take.outcome == audio::PlayRecordResult::Outcome::kStopped || g_stop.load()) return Stopped();
  if (!take.ok()) return Refuse(take.problem + "; no figure is read");

  // Which channel of what played gives the delay: the one read, else the other one.
  const auto recFrames = static_cast<int64_t>(take.recording.size() / 2);
  // c is 0-based, like the channel ChannelOf takes, so the two results can be compared directly.
  auto recordedChannel = [&](int32_t c) {
    std::vector<double> v(static_cast<std::size_t>(recFrames));
    for (int64_t i = 0; i < recFrames; ++i) {
      v[static_cast<std::size_t>(i)] = take.recording[static_cast<std::size_t>(2 * i + c)];
    }
    return v;
  };
  // Stays without a value when nothing plays on either channel; the JSON then has nulls and the
  // text says that no delay was read.
  std::optional<int64_t> delay;
  if (!readable.quietBoth) {
    const int32_t read = m.channel - 1;
    std::vector<double> played = ChannelOf(block.data(), frames, format.encoding, 2, read);
    int32_t used = read;
    // With a tone on channel 1 only and --channel 2, the channel read has nothing to correlate;
    // channel 1 of both the signal and the recording then gives the delay.
    if (Energy(played) == 0.0) {
      used = 1 - read;
      played = ChannelOf(block.data(), frames, format.encoding, 2, used);
    }
    const std::vector<double> recorded = recordedChannel(used);
    const double rms =
        recorded.empty() ? 0.0 : std::sqrt(Energy(recorded) / static_cast<double>(recorded.size()));
    // The factor sqrt(2) puts a full-scale sine, RMS 0.7071, at 0 dB. The test is a negated
    // "greater than" so that silence, whose logarithm is minus infinity, and a value that is not a
    // number are refused as well.
    if (!(20.0 * std::log10(rms * std::sqrt(2.0)) > analyse::kSilentRmsDb)) {
      return Refuse(
          "the input recorded silence while the signal played: nothing reaches it from "
          "the output (is the loopback connected, the input unmuted?); no figure is "
          "read");
    }
    // Both arguments come from the same channel, the one in used.
    delay = DelayOf(recorded, played);
  }
  if (g_stop.load()) return Stopped();

  // The recording as a described file: float samples hold whatever the input gave, and its
  // comment names the signal played, which `tessimar analyse` reads it against.
  const std::string recPath = m.recording ? *m.recording : folder.File("take.wav");
  // Only the encoding changes; the rest, the sample rate included, is that of the signal played.
  SignalFormat recFormat = format;
  recFormat.encoding = SampleEncoding::kF32;
  wavfile::SignalDescription description;
  // options includes any duration filled in above, so the command in the comment describes the
  // signal as it was really played.
  description.comment = command::ReproducingCommand(options, kReferenceWord);
  const auto dataBytes = static_cast<int64_t>(take.recording.size() * sizeof(float));
  const wavfile::ExportResult written = wavfile::WriteWaveFile(
      recPath, dataBytes,
      [&](wavfile::WavWriter& w) {
        return w.Write(reinterpret_cast<const unsigned char*>(take.recording.data()),
                       static_cast<std::size_t>(dataBytes));
      },
      nullptr, &description, recFormat);
  if (!written.ok()) {
    return Refuse(written.message.empty() ? "the recording could not be written" : written.message);
  }

  // The first word takes the place of argv[0]; the channel stays 1-based, as the option expects.
  std::vector<std::string> args{"analyse", recPath, "--channel", std::to_string(m.channel)};
  if (m.json) args.emplace_back("--json");
  if (m.aWeighting) args.emplace_back("--a-weighting");
  // One calibration for the loopback: the output's levels and the input's reading alike.
  if (options.calibrationText) {
    args.emplace_back("--calibration");
    args.push_back(*options.calibrationText);
  }
  if (m.picture) {
    args.emplace_back("-o");
    args.push_back(*m.picture);
  }
  // The take's own file is the analysis' private business: named as the take.
  const std::string shown = m.recording ? *m.recording : std::string("(the take, not kept)");
  Reading reading = AnalyseTake(folder, args, m.recording ? std::string() : shown);
  if (!m.recording) {
    // The folder is gone once Measure returns, so its path would mean nothing to the user.
    ReplaceAll(reading.out, recPath, shown);
    ReplaceAll(reading.err, recPath, shown);
  }
  ReplaceAll(reading.err, "tessimar analyse: ", std::string(kCommand) + ": ");
  // Shown on success too, since the analysis may have written warnings. If it failed, its status
  // is passed on and nothing goes to standard output.
  std::fputs(reading.err.c_str(), stderr);
  if (reading.status != kExitSuccess) return reading.status;

  // The path's own latency: the block's place less the silence played before it.
  const double latencyMs =
      delay ? 1000.0 * static_cast<double>(*delay - take.leadFrames) / rate : 0.0;
  if (m.json) {
    // Opens the outer object and leaves it open: the text ends in "}," after the take's own
    // object, ready for the analysis' fields.
    std::string head = "{\"measure\":{\"output\":" + JsonString(*outputId) +
                       ",\"outputBackEnd\":" + JsonString(take.outputBackEnd) +
                       ",\"input\":" + JsonString(*inputId) +
                       ",\"inputBackEnd\":" + JsonString(take.inputBackEnd) +
                       ",\"playedFrames\":" + std::to_string(frames) +
                       ",\"recordedFrames\":" + std::to_string(recFrames);
    // The delay counts from the start of the recording and so includes the silence played first:
    // 7200 frames with a lead of 4800 at 48000 Hz give 0.15 s of delay but 50 ms of latency.
    if (delay) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.7f", static_cast<double>(*delay) / rate);
      char latency[32];
      std::snprintf(latency, sizeof latency, "%.4f", latencyMs);
      head += ",\"delayFrames\":" + std::to_string(*delay) + ",\"delaySeconds\":" + seconds +
              ",\"latencyMs\":" + latency;
    } else {
      head += ",\"delayFrames\":null,\"delaySeconds\":null,\"latencyMs\":null";
    }
    head += ",\"leadFrames\":" + std::to_string(take.leadFrames);
    head +=
        ",\"recording\":" + (m.recording ? JsonString(*m.recording) : std::string("null")) + "},";
    std::string& out = reading.out;
    // Replacing the opening brace of the analysis' object merges the two: {"a":1} becomes
    // {"measure":{...},"a":1}. Output that does not start with a brace is passed on unchanged.
    if (!out.empty() && out[0] == '{') out.replace(0, 1, head);
    std::fputs(out.c_str(), stdout);
    return kExitSuccess;
  }
  std::printf("played:     %s (%s), %.3f s\n",
              outputId->empty() ? "the default output" : TerminalText(*outputId).c_str(),
              take.outputBackEnd.c_str(), static_cast<double>(frames) / rate);
  std::printf("recorded:   %s (%s)\n",
              inputId->empty() ? "the default input" : TerminalText(*inputId).c_str(),
              take.inputBackEnd.c_str());
  if (delay) {
    std::printf(
        "take:       the signal at frame %lld of the recording (%.3f s), after %.3f s of silence "
        "played first: a path latency of about %.1f ms, give or take the input's %.0f ms pieces "
        "(by cross-correlation)\n",
        static_cast<long long>(*delay), static_cast<double>(*delay) / rate,
        static_cast<double>(take.leadFrames) / rate, latencyMs, 1000.0 * take.inputLatencySeconds);
  } else {
    std::printf("take:       no delay read (nothing played)\n");
  }
  // The analysis' own lines follow the take's, so the reader sees what was played before the
  // figures.
  std::fputs(reading.out.c_str(), stdout);
  return kExitSuccess;
}

}  // namespace

int RunMeasure(int argc, char** argv) {
  MeasureOptions m;
  CLI::App app{
      "Play a test signal once on the default sound output or --device while recording the "
      "default input or --input, find the delay between them from the signal itself, and read "
      "the recording as \"tessimar analyse\" does: the synchronized sweep's response, harmonics "
      "and delay; a steady tone's level, THD and THD+N (give --seconds); the two-tone pairs' "
      "IMD; the measurement multitone; a silent channel's noise and a tone's crosstalk. A take "
      "with a gap (an overrun or an underrun), a silent recording or a failing device gives no "
      "figure.",
      kCommand};
  // Both calls fill the same CommandOptions: the signal's options first, then those for playing
  // it.
  AddCommandOptions(app, m.signal);
  AddPlayOptions(app, m.signal);
  app.add_option("--input", m.input,
                 "the input to record: an id or a name that \"tessimar devices --inputs\" lists, "
                 "a sink's monitor for a loopback inside the sound server (default: the system's "
                 "default input)")
      ->type_name("ID|NAME");
  app.add_option("--recording", m.recording,
                 "also keep the recording as a described WAV file (32-bit float), which "
                 "\"tessimar analyse\" reads again later")
      ->type_name("FILE");
  app.add_option("--channel", m.channel, "the recording's channel to read (default 1)")
      ->type_name("N")
      ->check(CLI::Range(1, 2));
  app.add_flag("--a-weighting", m.aWeighting, "weigh a tone's THD+N residual by the A curve");
  app.add_option("-o", m.picture, "also draw the reading into a PNG picture")->type_name("OUT.png");
  app.add_flag("--json", m.json, "print the figures as JSON, the take's under \"measure\"");
  if (const std::optional<int> status = ParseArguments(app, argc, argv, kCommand)) return *status;
  // Runs after parsing, when the options are all known, and before Measure reads them; an empty
  // text means there is nothing to object to.
  if (std::string problem = FinishCommandOptions(m.signal); !problem.empty()) {
    return UsageError(kCommand, problem);
  }
  if (m.signal.describe) {
    return UsageError(kCommand,
                      "--describe: describes an exported file; give --recording FILE "
                      "to keep the take as a described file");
  }
  // The rendered signal, the recording and the transforms are all held in memory, so a long
  // --seconds can exhaust it. The exception unwinds Measure, which removes the take's folder on
  // the way.
  try {
    return Measure(m);
  } catch (const std::bad_alloc&) {
    return Refuse("not enough memory for the take");
  }
}

}  // namespace tessimar::cli
