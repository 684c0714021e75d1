// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DisplayCheck.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tessimar::app {

namespace {

// Closes the socket on every path.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// A Unix-domain stream socket at `path` accepts a connection. `abstractName` puts the path in
// Linux's abstract namespace (leading NUL), where X servers also listen.
bool UnixSocketAnswers(const std::string& path, bool abstractName) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::size_t offset = abstractName ? 1 : 0;
  if (path.empty() || path.size() + offset >= sizeof(addr.sun_path)) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                          (abstractName ? 0 : 1));
  Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return false;
  return ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), len) == 0;
}

// A TCP connection to host:port opens within about two seconds (X over the network or an
// ssh-forwarded display such as "localhost:10").
bool TcpAnswers(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
    Socket s(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (s.fd() < 0) continue;
    if (::connect(s.fd(), a->ai_addr, a->ai_addrlen) == 0) {
      ok = true;
      break;
    }
    if (errno != EINPROGRESS) continue;
    pollfd p{s.fd(), POLLOUT, 0};
    if (::poll(&p, 1, 2000) != 1) continue;
    int err = 0;
    socklen_t errLen = sizeof(err);
    ok = ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
  }
  ::freeaddrinfo(found);
  return ok;
}

// DISPLAY is "[host]:number[.screen]"; an empty host or "unix" is the local socket.
bool X11Answers(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  // An optional "protocol/" prefix: "unix/anything:0" is the local socket, "tcp/host:0" TCP.
  bool local = host.empty() || host == "unix";
  if (const std::size_t slash = host.find('/'); slash != std::string::npos) {
    const std::string protocol = host.substr(0, slash);
    if (protocol == "unix") local = true;
    host = host.substr(slash + 1);
  }
  if (local) {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return UnixSocketAnswers(path, true) || UnixSocketAnswers(path, false);
  }
  const int n = std::atoi(number.c_str());
  return n >= 0 && n < 59535 && TcpAnswers(host, 6000 + n);
}

bool WaylandAnswers() {
  std::string name = Env("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  if (name.front() == '/') return UnixSocketAnswers(name, false);
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (runtime.empty()) return false;
  return UnixSocketAnswers(runtime + "/" + name, false);
}

// The value after Qt's option `name` ("-platform" or "--platform" followed by the value), or
// nothing when the option is not there.
std::string OptionValue(int argc, const char* const* argv, const std::string& name) {
  std::string value;
  for (int i = 1; argv != nullptr && i + 1 < argc; ++i) {
    if (argv[i] == nullptr || argv[i + 1] == nullptr) break;
    const std::string arg = argv[i];
    if (arg == "-" + name || arg == "--" + name) value = argv[i + 1];
  }
  return value;
}

// The platform names Qt will try, in order: the ";"-separated entries of the -platform option or
// of QT_QPA_PLATFORM, each cut at its first ":" (where the plugin's options begin).
std::vector<std::string> PlatformsToTry(const std::string& option) {
  std::vector<std::string> names;
  const std::string list = option.empty() ? Env("QT_QPA_PLATFORM") : option;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    entry = entry.substr(0, entry.find(':'));
    if (!entry.empty()) names.push_back(entry);
    start = end + 1;
  }
  return names;
}

std::string X11Problem(const std::string& display) {
  if (display.empty()) return "DISPLAY is not set";
  return "cannot connect to X display \"" + display + "\"";
}

std::string WaylandProblem() {
  const std::string name = Env("WAYLAND_DISPLAY");
  if (name.empty()) return "WAYLAND_DISPLAY is not set";
  return "cannot connect to Wayland display \"" + name + "\"";
}

}  // namespace

std::string NoDisplayReason(int argc, const char* const* argv) {
  std::vector<std::string> platforms = PlatformsToTry(OptionValue(argc, argv, "platform"));
  // Nothing named: Qt picks X11, or Wayland in a Wayland session; either will do.
  const bool qtChooses = platforms.empty();
  if (qtChooses) platforms = {"xcb", "wayland"};
  const std::string displayOption = OptionValue(argc, argv, "display");
  const std::string display = displayOption.empty() ? Env("DISPLAY") : displayOption;
  std::string problems;
  for (const std::string& p : platforms) {
    std::string problem;
    if (p == "xcb") {
      if (!display.empty() && X11Answers(display)) return {};
      problem = X11Problem(display);
    } else if (p == "wayland" || p.rfind("wayland-", 0) == 0) {
      if (WaylandAnswers()) return {};
      // Without a Wayland session in sight, say only what X11 lacks.
      if (qtChooses && Env("WAYLAND_DISPLAY").empty()) continue;
      problem = WaylandProblem();
    } else {
      // offscreen, minimal, vnc, eglfs, linuxfb ...: no display server to look for.
      return {};
    }
    if (problems.find(problem) != std::string::npos) continue;
    problems += (problems.empty() ? "" : ", ") + problem;
  }
  return "tessimar: no display to open the window on (" + problems +
         "); 'tessimar export' and 'tessimar play' work without one";
}

}  // namespace tessimar::app
