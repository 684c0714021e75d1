// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test body run in a child process (for a file-size limit, another user, a limit of its own),
// whose findings come back to the parent as text through a pipe.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace tessimar::testing {

inline std::string ReadAll(int fd) {
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  return text;
}

struct ChildReport {
  int status = -1;   // the child's wait status: exited with 0 once the whole text was sent
  std::string text;  // what body returned
};

// Runs body() -> std::string in a child process and returns what it said. The pipe is read
// before the child is waited for, so a long text cannot block it.
template <class Body>
ChildReport ReportFromChild(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  if (pid == 0) {
    ::close(fds[0]);
    const std::string text = body();
    const bool sent =
        ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  ChildReport report;
  report.text = ReadAll(fds[0]);
  ::close(fds[0]);
  ::waitpid(pid, &report.status, 0);
  return report;
}

}  // namespace tessimar::testing
