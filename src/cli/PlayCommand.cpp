// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PlayCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandOptions.h"
#include "cli/DevicesCommand.h"
#include "cli/SignalScope.h"
#include "cli/UsageError.h"
#include "command/SelectionFromOptions.h"
#include "output/OutputRun.h"
#include "output/ThreadPriority.h"
#include "synth/Captions.h"
#include "synth/Generator.h"
#include "synth/ManualFrequency.h"
#include "synth/SignalFormat.h"
#include "synth/SpeedMode.h"

namespace tessimar::cli {
namespace {

constexpr const char kCommand[] = "tessimar play";

// Woken by device reports (any thread) and by the signal handler; both only write to it.
int g_wakeFd = -1;
volatile std::sig_atomic_t g_signal = 0;
// Set while the main thread is inside the sound libraries before the run starts (the device
// list, the open): they may wait on a sound server that does not answer, for a bounded while
// in this program's own waits and without a bound inside PortAudio's probing of ALSA plugins.
// Nothing is playing yet, so a signal then ends the process from the handler at once.
volatile std::sig_atomic_t g_exitAtSignal = 0;
// The terminal's settings before RawKeys changed them, for the handler to put back.
termios g_savedTerminal{};
volatile std::sig_atomic_t g_terminalChanged = 0;

void OnSignal(int signal) {
  if (g_exitAtSignal != 0) {
    if (g_terminalChanged != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    ::_exit(128 + signal);  // async-signal-safe; a thread stuck in a library is not waited for
  }
  g_signal = signal;
  const uint64_t one = 1;
  const ssize_t n = ::write(g_wakeFd, &one, sizeof one);
  static_cast<void>(n);  // a full counter still wakes the reader
}

void Wake() {
  const uint64_t one = 1;
  const ssize_t n = ::write(g_wakeFd, &one, sizeof one);
  static_cast<void>(n);
}

void DrainWake() {
  uint64_t count = 0;
  while (::read(g_wakeFd, &count, sizeof count) > 0) {
  }
}

std::string ForTerminal(std::string_view text) { return ShownLineBreaks(text, "\n"); }

// Standard input, when it is a terminal, without line buffering or echo (Ctrl-C still
// interrupts), so that Page Up and Page Down arrive as they are pressed.
class RawKeys {
 public:
  RawKeys() {
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    g_savedTerminal = saved_;
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    g_terminalChanged = active_ ? 1 : 0;
  }
  ~RawKeys() {
    g_terminalChanged = 0;
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawKeys(const RawKeys&) = delete;
  RawKeys& operator=(const RawKeys&) = delete;

  bool active() const { return active_; }

  // Reads what is waiting; returns +1 for Page Up, -1 for Page Down (the last one read), 0 else.
  int ReadNudge() {
    char bytes[64];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    int nudge = 0;
    for (ssize_t i = 0; i < n; ++i) {
      // Page Up is ESC [ 5 ~, Page Down ESC [ 6 ~; a sequence split across reads is dropped.
      pending_ = (pending_ + bytes[i]).substr(pending_.size() + 1 > 4 ? 1 : 0);
      if (pending_ == "\033[5~") nudge = 1;
      if (pending_ == "\033[6~") nudge = -1;
    }
    return nudge;
  }

 private:
  termios saved_{};
  bool active_ = false;
  std::string pending_;
};

class PlayOwner final : public output::OutputOwner {
 public:
  explicit PlayOwner(const CommandOptions& options) : options_(options) {}

  StartInputs ReadStartInputs() override { return command::StartInputsFor(options_); }
  bool SaveSettings() override { return true; }  // the command line never writes settings

  void RunStarted() override {}
  void RunStopped() override {
    closed = true;
    shownFrequency_.clear();
  }
  void SettingsLocked() override {}
  // One plain line per step as it starts to sound ("1000 Hz"), and "marker: 2052 Hz" for a
  // marker gap; the gap stands for its step, so that step's own line is not repeated after it.
  void NowPlaying(std::string_view text, bool visible) override {
    if (!visible || text == shownFrequency_) return;
    shownFrequency_ = text;
    if (!options_.quiet) std::fprintf(stderr, "%s\n", ForTerminal(text).c_str());
  }
  void MarkerPassed(std::string_view text) override {
    if (text == kMarkerIdleCaption) return;
    // The window's two-line label is "Last at:", a line break, then the frequency.
    const std::size_t lineBreak = text.find_first_of("\r\n");
    const std::string_view hz =
        lineBreak == std::string_view::npos ? text : text.substr(lineBreak + 1);
    shownFrequency_ = hz;
    if (!options_.quiet) std::fprintf(stderr, "marker: %s\n", std::string(hz).c_str());
  }
  void PlanWarning(std::string_view caption, std::string_view text) override {
    if (options_.quiet) return;
    std::fprintf(stderr, "%s: warning: %s\n", kCommand, FormatWarning(caption, text).c_str());
  }
  void StartRefused(std::string_view text) override { refused = text; }
  void OpenFailed(std::string_view text) override { openError = text; }
  void RunFailed(std::string_view text) override { failure = text; }
  // "Slow - loop" pauses within its own signal here: the device stays open through the pause.
  void ArmRestart(bool) override {}
  void WaitForDevice(int32_t maxMillis) override {
    pollfd p{g_wakeFd, POLLIN, 0};
    if (::poll(&p, 1, maxMillis) > 0) DrainWake();
  }
  void LimitReached() override { limitReached = true; }

  // What the main loop looks at after each dispatch.
  bool closed = false;
  bool limitReached = false;
  std::optional<std::string> refused;
  std::optional<std::string> openError;
  std::optional<std::string> failure;

 private:
  const CommandOptions& options_;
  std::string shownFrequency_;
};

// g_exitAtSignal for a scope, or until End.
class ExitAtSignal {
 public:
  ExitAtSignal() { g_exitAtSignal = 1; }
  ~ExitAtSignal() { End(); }
  ExitAtSignal(const ExitAtSignal&) = delete;
  ExitAtSignal& operator=(const ExitAtSignal&) = delete;
  void End() { g_exitAtSignal = 0; }
};

class WakeFd {
 public:
  WakeFd() { g_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~WakeFd() {
    if (g_wakeFd >= 0) ::close(g_wakeFd);
    g_wakeFd = -1;
  }
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  bool ok() const { return g_wakeFd >= 0; }
};

int Play(const CommandOptions& options) {
  Generator g;
  ManualBars bars;
  command::SetUpGenerator(options, g, bars);
  PlayOwner owner(options);

  WakeFd wake;
  if (!wake.ok()) {
    std::fprintf(stderr, "%s: cannot create an event descriptor: %s\n", kCommand,
                 std::strerror(errno));
    return 1;
  }
  SignalScope signals(&OnSignal);
  g_signal = 0;
  RawKeys keys;
  ExitAtSignal exitAtSignal;

  const audio::SoundBackEnds* sound = LoadSoundOutput(kCommand);
  if (sound == nullptr) return 1;
  const std::optional<std::string> deviceId =
      ChooseOutputDevice(*sound, kCommand, options.device, options.format.sampleRate);
  if (!deviceId) return 1;
  // A SoundOutput, whose reports wake the main loop.
  const std::unique_ptr<output::OutputDevice> device = sound->makeSoundOutput(&Wake);
  // One stream from start to end: the signal's own clock for the phase steps, and "Slow - loop"
  // pausing within it, so that what plays is what `export --seconds` writes.
  SourceOptions source;
  source.pauseInStream = true;
  source.phaseStepping = command::PhaseSteppingFor(options);
  output::OutputRun run(g, owner, *device, &bars, source);
  run.SetDeviceId(*deviceId);
  // The refills run on this thread. At a low real-time priority, where the system allows it, a
  // machine with every core busy delays them by under 10 ms instead of up to 90 ms, which short
  // steps cannot wait. The device's own threads set their scheduling themselves.
  static_cast<void>(output::RaiseCurrentThreadPriority());
  // Frames to play in all, -1 without --seconds.
  const int64_t limit =
      options.seconds ? FramesAtRate(g.selection.format.sampleRate, *options.seconds) : -1;
  run.SetPlayLimit(limit);
  run.Toggle();
  exitAtSignal.End();  // the run has started (or failed): signals stop it cleanly from here on
  if (owner.refused) return UsageError(kCommand, StartProblemUsage(*owner.refused, options));
  if (owner.openError) {
    std::fprintf(stderr, "%s: %s\n", kCommand, ForTerminal(*owner.openError).c_str());
    return 1;
  }
  if (!options.quiet) {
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

  int status = 0;
  for (;;) {
    const bool more = run.DispatchReports();
    if (g_signal != 0) {
      run.StopOutput();
      status = 128 + g_signal;
      break;
    }
    if (owner.failure) break;
    if (owner.limitReached) {
      run.StopOutput();
      break;
    }
    if (owner.closed && !run.deviceOpen()) break;  // ended by itself

    pollfd fds[2] = {{g_wakeFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // More reports waiting: only a look at the keys and the wake-up before handling them.
    const int n = ::poll(fds, keys.active() ? 2 : 1, more ? 0 : 200);
    if (n > 0 && (fds[0].revents & POLLIN) != 0) DrainWake();
    if (n > 0 && keys.active() && (fds[1].revents & POLLIN) != 0) {
      const int nudge = keys.ReadNudge();
      if (nudge != 0 && g.selection.speedMode == kManual) run.Nudge(nudge > 0);
    }
  }

  if (run.underruns() > 0) {
    std::fprintf(stderr, "%s: %lld underruns (gaps in the sound)\n", kCommand,
                 static_cast<long long>(run.underruns()));
  }
  // The device's own stand-stills (a sound server held up for a moment): a gap that is not the
  // program's, however fast it refilled. One past a second has failed the run instead.
  if (run.standStills() > 0) {
    std::fprintf(stderr, "%s: %lld %s where the sound device stood still, %.2f s in all\n",
                 kCommand, static_cast<long long>(run.standStills()),
                 run.standStills() == 1 ? "gap" : "gaps", run.standStillSeconds());
  }
  if (owner.failure) {
    std::fprintf(stderr, "%s: %s\n", kCommand, ForTerminal(*owner.failure).c_str());
    return 1;
  }
  if (owner.openError) {
    std::fprintf(stderr, "%s: %s\n", kCommand, ForTerminal(*owner.openError).c_str());
    return 1;
  }
  return status;
}

}  // namespace

int RunPlay(int argc, char** argv) {
  CommandOptions options;
  if (const std::optional<int> status = ParseSubcommand(
          kCommand,
          "Play a test signal on the default sound output or --device (stereo in the --rate and "
          "--format, 44100 Hz 16-bit by default) "
          "until it "
          "ends by itself, until --seconds S have played, or until Ctrl-C. In Manual, Page Up "
          "and Page Down move the tone by one step.",
          argc, argv, options, nullptr)) {
    return *status;
  }
  if (options.describe) {
    return UsageError(kCommand, "--describe: describes an exported file; play writes none");
  }
  return Play(options);
}

}  // namespace tessimar::cli
