// SPDX-License-Identifier: GPL-3.0-or-later
// The check made before the window's QApplication: against real listening sockets (an X server's
// abstract-namespace socket, a Wayland socket in the runtime folder, X over TCP) and against
// displays that nothing answers.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/wait.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/DisplayCheck.h"

namespace tessimar::app {
namespace {

// A listening socket that is closed with the object.
class Listener {
 public:
  // Unix socket at `path`; in the abstract namespace when `abstractName`.
  Listener(const std::string& path, bool abstractName) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // An abstract name starts after a leading zero byte, which the zeroed addr already holds at
    // sun_path[0].
    const std::size_t offset = abstractName ? 1 : 0;
    std::memcpy(addr.sun_path + offset, path.data(), path.size());
    // The kernel takes every counted byte as part of an abstract name, so its length must be
    // exact; a file path counts its closing zero instead. With a 19-character path both come to
    // offsetof + 20.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                            (abstractName ? 0 : 1));
    // A failure at any step is only recorded here; tests assert ok() before relying on the
    // listener.
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
          ::listen(fd_, 4) == 0;
    // Only a file-system socket leaves a file to unlink; an abstract name goes when its socket is
    // closed.
    if (!abstractName) path_ = path;
  }
  // TCP on 127.0.0.1:port.
  explicit Listener(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets bind succeed while connections of an earlier run on this port are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
          ::listen(fd_, 4) == 0;
  }
  // Unlinking matters to the fixture too: a Listener local to a test goes before TearDown, whose
  // rmdir needs an empty folder.
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // A copy would close the same descriptor twice.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  bool ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::string path_;
};

// Sets or clears the display variables for one case and puts them back afterwards.
class DisplayCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty string, so that
      // TearDown can restore either.
      saved_[Slot(name)] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(name);
    }
    // The process id keeps parallel test processes out of each other's folder.
    runtime_ = std::string("/tmp/tessimar-display-") + std::to_string(::getpid());
    std::string cmd = "mkdir -p -m 0700 " + runtime_;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  // rmdir removes only an empty folder, so a test that puts files in runtime_ has to delete them
  // itself.
  void TearDown() override {
    for (const char* name : kNames) {
      const auto& v = saved_[Slot(name)];
      if (v)
        ::setenv(name, v->c_str(), 1);
      else
        ::unsetenv(name);
    }
    ::rmdir(runtime_.c_str());
  }

  static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                           "XDG_RUNTIME_DIR"};
  // Gives the index shared by kNames and saved_. Pass only names from kNames: any other falls
  // through to slot 0, which belongs to DISPLAY.
  static std::size_t Slot(const char* name) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (std::strcmp(kNames[i], name) == 0) return i;
    }
    return 0;
  }
  // A display number that nothing on this machine listens at: derived from the process id, so
  // parallel test processes do not meet.
  static int FreeDisplayNumber() { return 500 + static_cast<int>(::getpid() % 20000); }

  std::optional<std::string> saved_[std::size(kNames)];
  std::string runtime_;
};

TEST_F(DisplayCheckTest, NothingSetIsOneLineNamingTheVariablesAndTheHeadlessCommands) {
  const std::string reason = NoDisplayReason();
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(reason.find('\n'), std::string::npos);
  EXPECT_NE(reason.find("no display"), std::string::npos) << reason;
  EXPECT_NE(reason.find("DISPLAY is not set"), std::string::npos) << reason;
  EXPECT_NE(reason.find("tessimar export"), std::string::npos) << reason;
  EXPECT_NE(reason.find("tessimar play"), std::string::npos) << reason;
}

TEST_F(DisplayCheckTest, PlatformsThatNeedNoServerPass) {
  // Covers a plain name, a name with options after a colon, and a list whose first entry needs no
  // server. SetUp has cleared DISPLAY and WAYLAND_DISPLAY, so the platform alone decides.
  for (const char* platform : {"offscreen", "minimal", "vnc:size=800x600", "offscreen;xcb"}) {
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    EXPECT_EQ(NoDisplayReason(), "") << platform;
  }
}

TEST_F(DisplayCheckTest, X11DisplayCountsOnlyWhenSomethingAnswers) {
  const int n = FreeDisplayNumber();
  const std::string display = std::string(":").append(std::to_string(n));
  ::setenv("DISPLAY", display.c_str(), 1);
  // Asked before the Listener exists, so the display is well formed but unanswered.
  const std::string silent = NoDisplayReason();
  EXPECT_NE(silent.find("cannot connect to X display \"" + display + "\""), std::string::npos)
      << silent;

  // X servers on Linux listen in the abstract namespace as well as in /tmp/.X11-unix.
  Listener server("/tmp/.X11-unix/X" + std::to_string(n), true);
  ASSERT_TRUE(server.ok());
  // With display 500 these give ":500.0", "unix:500.0" and "unix/host:500.0"; all must lead to the
  // same local socket, with the screen suffix left out of its name.
  for (const char* form : {"", "unix", "unix/host"}) {
    const std::string d = std::string(form) + display + ".0";
    ::setenv("DISPLAY", d.c_str(), 1);
    EXPECT_EQ(NoDisplayReason(), "") << d;
  }
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // DISPLAY still holds the last form from the loop.
  EXPECT_EQ(NoDisplayReason(), "");
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  EXPECT_NE(NoDisplayReason(), "") << "an X server does not help a Wayland-only choice";
  ::setenv("QT_QPA_PLATFORM", "wayland;xcb", 1);
  // One reachable platform in the list is enough, even when it is not the first.
  EXPECT_EQ(NoDisplayReason(), "");
}

TEST_F(DisplayCheckTest, MalformedDisplayIsNoDisplay) {
  // In turn: no colon, no number, a number that is not numeric, and a host without a number.
  for (const char* d : {"nocolon", ":", ":x", "host:"}) {
    ::setenv("DISPLAY", d, 1);
    EXPECT_NE(NoDisplayReason(), "") << d;
  }
}

TEST_F(DisplayCheckTest, X11OverTcp) {
  // X over TCP listens at port 6000 plus the display number; 1000 to 5999 here gives ports 7000 to
  // 11999.
  const int n = 1000 + static_cast<int>(::getpid() % 5000);
  const std::string display = "127.0.0.1:" + std::to_string(n);
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(NoDisplayReason(), "");
  Listener server(6000 + n);
  ASSERT_TRUE(server.ok());
  EXPECT_EQ(NoDisplayReason(), "");
}

TEST_F(DisplayCheckTest, WaylandSocketInTheRuntimeFolder) {
  ::setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  // The bare socket name is looked up in XDG_RUNTIME_DIR, which SetUp points at runtime_.
  const std::string silent = NoDisplayReason();
  EXPECT_NE(silent.find("cannot connect to Wayland display \"wayland-test\""), std::string::npos)
      << silent;
  Listener compositor(runtime_ + "/wayland-test", false);
  ASSERT_TRUE(compositor.ok());
  // Neither DISPLAY nor QT_QPA_PLATFORM is set at this point, so the Wayland socket alone is
  // enough.
  EXPECT_EQ(NoDisplayReason(), "");
  ::setenv("QT_QPA_PLATFORM", "wayland", 1);
  EXPECT_EQ(NoDisplayReason(), "");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  EXPECT_NE(NoDisplayReason(), "") << "a compositor does not help an X11-only choice";
}

TEST_F(DisplayCheckTest, CommandLineOptionsOverTheEnvironment) {
  const int n = FreeDisplayNumber();
  const std::string display = std::string(":").append(std::to_string(n));
  Listener server("/tmp/.X11-unix/X" + std::to_string(n), true);
  ASSERT_TRUE(server.ok());
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  {
    // The count leaves out the closing nullptr. DISPLAY is unset, so xcb from the environment
    // would fail and only the option can make this pass.
    const char* argv[] = {"tessimar", "-platform", "offscreen", nullptr};
    EXPECT_EQ(NoDisplayReason(3, argv), "");
  }
  {
    // DISPLAY is still unset, so the server can be found only through the option.
    const char* argv[] = {"tessimar", "-display", display.c_str(), nullptr};
    EXPECT_EQ(NoDisplayReason(3, argv), "") << "-display names the X server";
  }
  ::setenv("DISPLAY", display.c_str(), 1);
  {
    // DISPLAY now names the answering server and the environment says xcb, so this would pass if
    // the option, here with two dashes, were ignored.
    const char* argv[] = {"tessimar", "--platform", "wayland", nullptr};
    EXPECT_NE(NoDisplayReason(3, argv), "") << "-platform replaces QT_QPA_PLATFORM";
  }
  {
    const std::string silent = std::string(":").append(std::to_string(n + 1));
    // All four entries are counted and no nullptr follows, so looking for the value of -platform
    // must not read past the array. DISPLAY still answers, while -display names a number without a
    // listener.
    const char* argv[] = {"tessimar", "-display", silent.c_str(), "-platform"};  // no value
    EXPECT_NE(NoDisplayReason(4, argv), "");
  }
}

// The program itself, started as a user without a display starts it.
TEST_F(DisplayCheckTest, ProgramWithoutADisplayPrintsOneLineAndExitsWithOne) {
  const std::string out = runtime_ + "/stdout.txt";
  const std::string err = runtime_ + "/stderr.txt";
  // The quotes keep a program path with spaces whole, and separate files show which stream the
  // message went to.
  const std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '") +
                          TESSIMAR_EXE + "' >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // A file that cannot be opened reads as an empty string.
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string errText = slurp(err);
  EXPECT_EQ(slurp(out), "");
  // Must stop the test here: on an empty string size() - 1 below would wrap round.
  ASSERT_FALSE(errText.empty());
  // The first newline must also be the last character: for "ab\n" both sides are 2. A second line
  // or a missing newline makes them differ.
  EXPECT_EQ(errText.find('\n'), errText.size() - 1) << "one line: " << errText;
  EXPECT_NE(errText.find("no display"), std::string::npos) << errText;
  EXPECT_NE(errText.find("tessimar export"), std::string::npos) << errText;
  ::unlink(out.c_str());
  ::unlink(err.c_str());
}

}  // namespace
}  // namespace tessimar::app
