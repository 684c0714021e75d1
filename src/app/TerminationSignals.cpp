// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessimar::app {

namespace {

// Carries a signal from handler context to the event loop. The handler writes the number as one
// byte into a socket pair, and the notifier wakes Drain, which emits Received for each byte read.
// The ends are process-wide because a plain handler gets no object; they must be open before the
// handlers are installed.
constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The socket pair's ends: [0] read on the GUI thread, [1] written by the handler. -1 when no
// watcher lives.
int g_ends[2] = {-1, -1};

void OnSignal(int number) {
  const int saved = errno;  // the interrupted code may be reading errno
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(g_ends[1], &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  // This instance keeps a null notifier_, by which its destructor knows to leave the other
  // watcher's handlers and sockets alone.
  if (g_ends[0] != -1) return;  // another watcher lives
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_ends) != 0) {
    g_ends[0] = g_ends[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(g_ends[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  watching_ = true;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (::sigaction(kSignals[i], &action, &previous_[i]) != 0) watching_ = false;
  }
}

TerminationSignals::~TerminationSignals() {
  if (notifier_ == nullptr) return;
  // Handlers go back first, so none installed here can write to a closed descriptor.
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  delete notifier_;
  ::close(g_ends[0]);
  ::close(g_ends[1]);
  g_ends[0] = g_ends[1] = -1;
}

void TerminationSignals::Drain() {
  // The socket is non-blocking, so the loop ends once it is empty.
  unsigned char byte = 0;
  while (::read(g_ends[0], &byte, 1) == 1) emit Received(byte);
}

}  // namespace tessimar::app
