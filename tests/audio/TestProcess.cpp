// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Runs child programs in two ways: RunProcess blocks until the child ends or its time bound passes
// and reports how it went, while Child keeps one in the background until Stop or the destructor
// ends it. Both start through Spawn and reap the pid themselves, so that pid must not be waited
// for elsewhere. ReadBytes and WaveData load files from disk, such as those the programs leave
// behind.
extern char** environ;

namespace tessimar::audio::test {
namespace {

using Clock = std::chrono::steady_clock;

// A negative descriptor means /dev/null. The variables are set after the fork, so this process's
// own environment stays as it was; dup2 clears close-on-exec, so descriptors opened with O_CLOEXEC
// reach the program only as its standard streams.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& env, int outFd, int errFd) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(outFd >= 0 ? outFd : devNull, STDOUT_FILENO);
    ::dup2(errFd >= 0 ? errFd : devNull, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execvp needs the terminating null; when it fails the child ends with 127, which the caller
    // sees as an ordinary exit status.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Exit statuses end at 255, so the offset keeps the two apart: exit 9 gives 9, death by SIGKILL
// (9) gives 1009.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 1000 + WTERMSIG(raw);
  return -1;
}

}  // namespace

Outcome RunProcess(const std::vector<std::string>& argv, const Environment& env,
                   int32_t timeoutMillis, int afterMillis, int signal, int continueAfterMillis) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto start = Clock::now();
  const pid_t pid = Spawn(argv, env, -1, pipeFds[1]);
  ::close(pipeFds[1]);
  Outcome outcome;
  // A delay that was not asked for counts as already served, so the loop tests one flag.
  bool signalled = afterMillis < 0;
  bool continued = continueAfterMillis < 0;
  bool open = true;
  for (;;) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (!signalled && elapsed >= afterMillis) {
      ::kill(pid, signal);
      signalled = true;
    }
    if (signalled && !continued && elapsed >= continueAfterMillis) {
      ::kill(pid, SIGCONT);
      continued = true;
    }
    if (elapsed >= timeoutMillis) {
      ::kill(pid, SIGKILL);
      break;
    }
    // Stderr is at its end, so poll would return at once from here on; WNOHANG keeps the time
    // bound working should the child live on.
    if (!open) {
      int raw = 0;
      rusage usage{};
      const pid_t done = ::wait4(pid, &raw, WNOHANG, &usage);
      if (done == pid) {
        outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        outcome.status = StatusOf(raw);
        outcome.cpuSeconds =
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        ::close(pipeFds[0]);
        return outcome;
      }
      ::usleep(1000);
      continue;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    // While a signal is due the poll wakes every millisecond to send it on time; otherwise 20 ms
    // is enough for the timeout.
    const int wait = signalled && continued ? 20 : 1;
    if (::poll(&p, 1, wait) > 0) {
      char buffer[4096];
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) {
        outcome.errText.append(buffer, static_cast<std::size_t>(n));
      } else {
        open = false;  // the child closed stderr: it is exiting
      }
    }
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  ::close(pipeFds[0]);
  outcome.status = -1;
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return outcome;
}

Child::Child(const std::vector<std::string>& argv, const Environment& env,
             const std::string& stdoutPath) {
  int out = -1;
  if (!stdoutPath.empty()) {
    out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot create " + stdoutPath);
  }
  pid_ = Spawn(argv, env, out, -1);
  if (out >= 0) ::close(out);
}

// Allows 200 x 5 ms, about a second, for SIGTERM to work. Clearing pid_ after reaping makes a
// repeated call do nothing, since the number may by then belong to another process.
void Child::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    ::usleep(5000);
  }
  ::kill(pid_, SIGKILL);
  int raw = 0;
  ::waitpid(pid_, &raw, 0);
  pid_ = -1;
}

Child::~Child() { Stop(); }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size > 0 ? size : 0));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<uint8_t> WaveData(const std::string& path) {
  const std::vector<uint8_t> b = ReadBytes(path);
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint32_t n = b[pos + 4] | (b[pos + 5] << 8) | (b[pos + 6] << 16) |
                       (static_cast<uint32_t>(b[pos + 7]) << 24);
    if (std::memcmp(&b[pos], "data", 4) == 0) {
      // A chunk size larger than the file is cut to the bytes present.
      const std::size_t end = std::min<std::size_t>(b.size(), pos + 8 + n);
      return {b.begin() + static_cast<std::ptrdiff_t>(pos + 8),
              b.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    // Chunks are padded to even length: n = 5 advances 8 + 5 + 1 = 14 bytes.
    pos += 8 + n + (n & 1);
  }
  return {};
}

std::string MakeTempFolder() {
  char pattern[] = "/tmp/tessimar-play-XXXXXX";
  const char* dir = ::mkdtemp(pattern);
  if (dir == nullptr) throw std::runtime_error("mkdtemp failed");
  return dir;
}

}  // namespace tessimar::audio::test
