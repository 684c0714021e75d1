// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Child processes for the tests that drive `tessimar play`, `tessimar export`, the PulseAudio
// server and parec: started with extra environment, waited for with a bound, killed by pid.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessimar::audio::test {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  int status = -1;          // exit status; 1000 + signal when killed by one; -1 timed out
  std::string errText;      // everything written to standard error
  double seconds = 0.0;     // wall time from start to exit
  double cpuSeconds = 0.0;  // user + system time of the child
};

// Runs argv with env added to this process's environment; stdout goes to /dev/null.
// afterMillis >= 0 sends signal to the child that many milliseconds after the start;
// continueAfterMillis >= 0 then sends SIGCONT that many milliseconds after the start (a child
// stopped with SIGSTOP for a while).
Outcome RunProcess(const std::vector<std::string>& argv, const Environment& env = {},
                   int32_t timeoutMillis = 60000, int afterMillis = -1, int signal = 0,
                   int continueAfterMillis = -1);

// A background child (parec, the sound server): stdout into stdoutPath ("" for /dev/null).
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Environment& env,
        const std::string& stdoutPath);
  ~Child();  // SIGTERM, then SIGKILL after a bound, and reaps it
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  void Stop();

 private:
  pid_t pid_ = -1;
};

// The whole file; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// The data chunk of a RIFF/WAVE file; empty when there is none.
std::vector<uint8_t> WaveData(const std::string& path);
std::string MakeTempFolder();

}  // namespace tessimar::audio::test
