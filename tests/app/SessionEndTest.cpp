// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's window (offscreen platform, a private HOME per run) ended by the signals a
// session's end or a terminal sends: each ends it as Exit does, with status 0 and both settings
// files written as the window held them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::map<std::string, std::string> ReadValues(const fs::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Whether the process has its own handler for `number` (the window installs it while it is
// made, before its event loop runs).
bool Catches(pid_t pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return ((mask >> (number - 1)) & 1ULL) != 0;
    }
  }
  return false;
}

class SessionEndTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessimar-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    fs::create_directories(home_ / "runtime");
    fs::permissions(home_ / "runtime", fs::perms::owner_all);
    fs::create_directories(Folder());
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path Folder() const { return home_ / ".config" / "Quillmoor"; }

  fs::path home_;
};

TEST_P(SessionEndTest, SignalEndsTheWindowAsExitDoesAndSaves) {
  const int number = GetParam();
  {
    // Left by an older version: no waveform or lock keys; a duration the window holds to 3600.
    std::ofstream conf(Folder() / "Tessimar.conf");
    conf << "[General]\nFrequencyRange=4\nUserF1=123\nUserF2=4567\nSweepSeconds=99999\n";
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(TESSIMAR_EXE, TESSIMAR_EXE, static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!Catches(pid, number) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(Catches(pid, number)) << "the window never took signal " << number;
  ASSERT_EQ(kill(pid, number), 0);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the window did not end after signal " << number;
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const auto values = ReadValues(Folder() / "Tessimar.conf");
  EXPECT_EQ(values.at("SweepSeconds"), "3600");  // the window's value, not the file's
  EXPECT_EQ(values.at("FrequencyRange"), "4");
  EXPECT_EQ(values.at("UserF1"), "123");
  EXPECT_EQ(values.at("UserF2"), "4567");
  EXPECT_EQ(values.at("Waveform"), "0");
  EXPECT_EQ(values.at("LockFrequencies"), "1");
  EXPECT_EQ(values.at("SweepSpeed"), "0");
  // The persisted controls' file, named after the executable.
  const auto controls = ReadValues(Folder() / (fs::path(TESSIMAR_EXE).stem().string() + ".conf"));
  EXPECT_EQ(controls.count("PhaseStepped"), 1U);
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
