// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundServer.h"

#include <signal.h>
#include <stdlib.h>

#include <fstream>

namespace tessimar::audio::test {
namespace {

// Appended, not "+": GCC 12 at -O2 sees a false bounds fault in the sum of a literal and a name.
std::string Script(const char* name) {
  std::string path = SOUND_SCRIPT_DIR;
  path += '/';
  path += name;
  return path;
}

// Runs the start script and takes its VAR=value lines into this process's environment;
// returns the PIPEWIRE_ALSA_PLUGIN line's value when there is one.
bool StartScript(const std::string& command, const std::string& envFile, std::string& plugin) {
  // The script's standard output goes to envFile, and a non-zero exit returns before the file is
  // read, so a failed start changes no variable here.
  if (std::system((command + " > '" + envFile + "'").c_str()) != 0) return false;
  std::ifstream env(envFile);
  std::string line;
  while (std::getline(env, line)) {
    // Split at the first '=', so a value may hold more of them: "A=b=c" gives the name "A" and the
    // value "b=c". Lines without '=' are skipped.
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    // Handed back instead of exported, because the constructor writes this path into the ALSA
    // configuration.
    if (name == "PIPEWIRE_ALSA_PLUGIN") {
      plugin = value;
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  return true;
}

}  // namespace

// Sets variables of the whole process, which programs started afterwards inherit; the destructor
// doesn't put them back. A failed start is kept in problem_, not thrown.
SoundServer::SoundServer(ServerKind kind, AlsaRoute route)
    : kind_(kind), folder_(MakeTempFolder()) {
  std::string plugin;
  const std::string env = folder_ + "/env";
  const std::string conf = folder_ + "/asound.conf";
  switch (kind_) {
    case ServerKind::kPulseDefault:
    case ServerKind::kPulseTuned:
      if (!StartScript("sh '" + Script("pulse_sink.sh") + "' start '" + folder_ + "/server' " +
                           (kind_ == ServerKind::kPulseDefault ? "default" : "tuned"),
                       env, plugin)) {
        problem_ = "the PulseAudio server did not start";
      }
      break;
    case ServerKind::kPipeWire:
      if (!StartScript("sh '" + Script("pipewire_server.sh") + "' start '" + folder_ + "/server'",
                       env, plugin)) {
        problem_ = "PipeWire did not start";
      }
      break;
    case ServerKind::kFileDevice: {
      // No server answers here: a private runtime folder, and no PULSE_SERVER.
      const std::string runtime = folder_ + "/runtime";
      std::system(("mkdir -m 700 -p '" + runtime + "'").c_str());
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      ::setenv("HOME", folder_.c_str(), 1);
      ::unsetenv("PULSE_SERVER");
      // ALSA_CONFIG_PATH replaces ALSA's standard configuration, so even the "null" slave has to
      // be defined here. The file plugin writes the raw samples to capturePath() on their way to
      // it.
      std::ofstream(conf) << "pcm.null { type null }\npcm.!default { type file slave.pcm "
                             "\"null\" file \""
                          << capturePath() << "\" format \"raw\" }\n";
      ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
      // Leaves before the route is looked at, which would otherwise overwrite conf.
      return;
    }
  }
  if (route == AlsaRoute::kPipeWirePlugin) {
    if (plugin.empty()) {
      problem_ = "pipewire-alsa could not be unpacked (apt-get download pipewire-alsa)";
    }
    // Naming the library by its path lets ALSA load a plugin that isn't installed in its own
    // plugin folder.
    std::ofstream(conf) << "pcm_type.pipewire { lib \"" << plugin
                        << "\" }\npcm.!default { type pipewire }\n";
  } else {
    std::ofstream(conf) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  }
  ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
}

SoundServer::~SoundServer() {
  Thaw();  // a stopped server would not see the stop script's SIGTERM
  if (kind_ == ServerKind::kPulseDefault || kind_ == ServerKind::kPulseTuned) {
    std::system(("sh '" + Script("pulse_sink.sh") + "' stop '" + folder_ + "/server'").c_str());
  } else if (kind_ == ServerKind::kPipeWire) {
    std::system(
        ("sh '" + Script("pipewire_server.sh") + "' stop '" + folder_ + "/server'").c_str());
  }
  // Comes last, since the pid files and the folder given to the stop script lie inside.
  std::system(("rm -rf '" + folder_ + "'").c_str());
}

// Gives -1 when the file can't be opened and 0 when it holds no number, so callers must test for a
// positive value.
int SoundServer::Pid(const std::string& name) const {
  std::ifstream in(folder_ + "/server/" + name + ".pid");
  int pid = -1;
  in >> pid;
  return pid;
}

void SoundServer::SignalAll(int signal) {
  for (const char* name : {"pulse", "pipewire-pulse", "pipewire"}) {
    // The test matters: kill() with 0 would signal this process's own group, and with -1 every
    // process it may signal. Names without a pid file drop out here, so one list serves each kind
    // of server.
    if (const int pid = Pid(name); pid > 0) ::kill(pid, signal);
  }
}

void SoundServer::Kill() { SignalAll(SIGKILL); }
void SoundServer::Freeze() { SignalAll(SIGSTOP); }
// SIGCONT does nothing to a server that is already running, so the destructor can call this
// unconditionally.
void SoundServer::Thaw() { SignalAll(SIGCONT); }

// Read from the environment at each call: "unix:/tmp/a/native" gives "/tmp/a/native", and an unset
// variable gives an empty path.
std::string SoundServer::socketPath() const {
  const char* server = std::getenv("PULSE_SERVER");
  std::string path = server != nullptr ? server : "";
  if (path.starts_with("unix:")) path.erase(0, 5);
  return path;
}

bool SoundServer::Suspend(bool suspended) const {
  // Chosen whole, not summed: GCC 12 at -O2 sees a false bounds fault in such a sum.
  const char* command = suspended ? "pactl suspend-sink testsink 1 >/dev/null 2>&1"
                                  : "pactl suspend-sink testsink 0 >/dev/null 2>&1";
  return std::system(command) == 0;
}

// The fixed format makes a frame 4 bytes (2 channels of 2 bytes), so one second is 44100 * 4 =
// 176400 bytes; the tests' frame arithmetic relies on it.
Child SoundServer::Record(const std::string& path) const {
  return Child({"parec", "-d", "testsink.monitor", "--raw", "--format=s16le", "--channels=2",
                "--rate=44100", "--latency-msec=10"},
               {}, path);
}

}  // namespace tessimar::audio::test
