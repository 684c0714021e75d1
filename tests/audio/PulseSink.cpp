// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseSink.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tessimar::audio::test {

// Starts a sound server through a shell script, then loads the NAME=value lines the script printed
// into this process's environment and points ALSA at the server. Signals go to the pid read afresh
// from the server's folder, so that folder must outlive the server.
PulseSink::PulseSink(const std::string& script, const std::string& kind)
    : script_(script), folder_(MakeTempFolder()) {
  const std::string envFile = folder_ + "/env";
  const std::string command =
      "sh '" + script_ + "' start '" + folder_ + "/pulse' " + kind + " > '" + envFile + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("pulse server did not start");
  std::ifstream env(envFile);
  std::string line;
  while (std::getline(env, line)) {
    // Splits at the first equals sign, so a value may contain more of them; a line without one is
    // skipped.
    const auto eq = line.find('=');
    if (eq != std::string::npos) {
      ::setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
    }
  }
  const std::string conf = folder_ + "/asound.conf";
  std::ofstream(conf) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
  ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
}

PulseSink::~PulseSink() {
  // A server still stopped by SIGSTOP would not act on a catchable signal such as SIGTERM, so it
  // is resumed first.
  Freeze(false);
  const std::string stop = "sh '" + script_ + "' stop '" + folder_ + "/pulse'";
  std::system(stop.c_str());
  std::system(("rm -rf '" + folder_ + "'").c_str());
}

int PulseSink::serverPid() const {
  std::ifstream in(folder_ + "/pulse/pulse.pid");
  // Stays -1 if the file cannot be opened. Callers signal only a pid above 0, since kill() takes 0
  // as the caller's process group and -1 as every process it may signal.
  int pid = -1;
  in >> pid;
  return pid;
}

void PulseSink::Kill() {
  const int pid = serverPid();
  if (pid > 0) ::kill(pid, SIGKILL);
}

void PulseSink::Freeze(bool frozen) {
  const int pid = serverPid();
  if (pid > 0) ::kill(pid, frozen ? SIGSTOP : SIGCONT);
}

Child PulseSink::Record(const std::string& path, const std::string& format, int rate) const {
  return Child({"parec", "-d", "testsink.monitor", "--raw", "--format=" + format, "--channels=2",
                "--rate=" + std::to_string(rate), "--latency-msec=10"},
               {}, path);
}

}  // namespace tessimar::audio::test
